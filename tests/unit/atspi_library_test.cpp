// libsystemd loaded at run time (ui/atspi/sdbus_library.h): not with the
// program but at the first call; tables registered in the library's own
// format, and a method of one answered over a private connection; calls that
// cannot be made (a function the library lacks, no library at all) failing
// as such, quietly, so that the bridge does not open.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/atspi_peer.h"
#include "ui/atspi/bridge.h"
#include "ui/atspi/sdbus_library.h"

namespace {

constexpr char kLibrary[] = "libsystemd.so.0";

// The library's own object of that name, where the library is loaded.
const void* LoadedLibrarySymbol(const char* name) {
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  const void* found = dlsym(library, name);
  dlclose(library);
  return found;
}

int Greet(sd_bus_message* m, void* userdata, sd_bus_error*) {
  ++*static_cast<int*>(userdata);
  const char* name = nullptr;
  const int r = sd_bus_message_read(m, "s", &name);
  if (r < 0) return r;
  return sd_bus_reply_method_return(m, "s", (std::string("hello, ") + name).c_str());
}

const sd_bus_vtable kGreeter[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_NAMES("Greet", "s", SD_BUS_PARAM(name), "s", SD_BUS_PARAM(greeting), Greet, 0),
    SD_BUS_VTABLE_END};

// One string from the reply to a call of `member` on the client end.
std::string CallForString(tests::AtspiPeer& peer, const char* path, const char* iface, const char* member,
                          const char* argument) {
  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_method_call(peer.client, &m, nullptr, path, iface, member) < 0) return "(no call)";
  if (argument != nullptr && sd_bus_message_append(m, "s", argument) < 0) {
    sd_bus_message_unref(m);
    return "(no argument)";
  }
  sd_bus_message* reply = peer.Call(m);
  if (reply == nullptr) return "(no reply)";
  const char* text = nullptr;
  std::string out = sd_bus_message_read(reply, "s", &text) >= 0 && text != nullptr ? text : "(not a string)";
  sd_bus_message_unref(reply);
  return out;
}

TEST(AtspiLibrary, TablesAreRegisteredInTheLibrarysOwnFormatAndAnswered) {
  tests::AtspiPeer peer;  // the library is loaded from here on
  const void* own = LoadedLibrarySymbol("sd_bus_object_vtable_format");
  ASSERT_NE(own, nullptr);
  ASSERT_NE(own, &sd_bus_object_vtable_format) << "the program's stand-in is not the library's object";
  ASSERT_EQ(kGreeter[0].x.start.vtable_format_reference, &sd_bus_object_vtable_format);

  // What the library is given: the same table but for the format it names.
  const sd_bus_vtable* registered = ui::atspi::sdbus::LibraryTable(kGreeter);
  ASSERT_NE(registered, nullptr);
  ASSERT_NE(registered, kGreeter);
  EXPECT_EQ(registered[0].x.start.vtable_format_reference, own);
  EXPECT_EQ(registered[0].x.start.element_size, kGreeter[0].x.start.element_size);
  EXPECT_EQ(registered[0].x.start.features, kGreeter[0].x.start.features);
  // The entries after the first as they are.
  EXPECT_EQ(registered[1].type, kGreeter[1].type);
  EXPECT_EQ(registered[1].x.method.member, kGreeter[1].x.method.member);
  EXPECT_EQ(registered[1].x.method.handler, kGreeter[1].x.method.handler);
  EXPECT_EQ(registered[1].x.method.names, kGreeter[1].x.method.names);
  EXPECT_EQ(registered[2].type, _SD_BUS_VTABLE_END);
  EXPECT_EQ(ui::atspi::sdbus::LibraryTable(kGreeter), registered) << "one copy, kept";
  EXPECT_EQ(ui::atspi::sdbus::LibraryTable(registered), registered) << "a table in the library's format as it is";

  int greeted = 0;
  sd_bus_slot* slot = nullptr;
  ASSERT_GE(sd_bus_add_object_vtable(peer.server, &slot, "/test/greeter", "test.Greeter", kGreeter, &greeted), 0);
  EXPECT_EQ(CallForString(peer, "/test/greeter", "test.Greeter", "Greet", "peer"), "hello, peer");
  EXPECT_EQ(greeted, 1);
  // The names the first entry says the table carries.
  const std::string xml =
      CallForString(peer, "/test/greeter", "org.freedesktop.DBus.Introspectable", "Introspect", nullptr);
  EXPECT_NE(xml.find("name=\"greeting\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("name=\"name\""), std::string::npos) << xml;
  sd_bus_slot_unref(slot);
}

// Forwarders of names the library does not have, one of each kind of result.
int MissingInt(sd_bus** ret) {
  *ret = nullptr;
  return 1;
}
const char* MissingPointer(sd_bus_message*) { return "called"; }
void MissingVoid(sd_bus_error* e) { e->name = "called"; }

TEST(AtspiLibrary, AFunctionTheLibraryLacksFailsAsACallThatCouldNotBeMade) {
  using ui::atspi::sdbus::Forward;
  ASSERT_NE(ui::atspi::sdbus::Symbol("sd_bus_new"), nullptr) << "the library is there";
  EXPECT_EQ(ui::atspi::sdbus::Symbol("tryout_lacks_this"), nullptr);

  int somewhere = 0;
  auto* const untouched = reinterpret_cast<sd_bus*>(&somewhere);  // any address but null
  sd_bus* bus = untouched;
  EXPECT_EQ(Forward<MissingInt>("tryout_lacks_this", &bus), -ENOSYS);
  EXPECT_EQ(bus, untouched);
  EXPECT_EQ(Forward<MissingPointer>("tryout_lacks_that", nullptr), nullptr);
  sd_bus_error error{};
  Forward<MissingVoid>("tryout_lacks_either", &error);
  EXPECT_EQ(error.name, nullptr);
}

// In a process of its own (a death test re-runs the binary for it): the
// library is not among the program's, and comes with the first call.
TEST(AtspiLibraryDeathTest, LoadedAtTheFirstCallNotWithTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD) != nullptr) std::_Exit(2);
        sd_bus* bus = nullptr;
        if (sd_bus_new(&bus) < 0 || bus == nullptr) std::_Exit(3);
        if (dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD) == nullptr) std::_Exit(4);
        sd_bus_unref(bus);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Where this process would load the library from, asked of a throwaway
// process (this one must not load it); empty if it cannot be found.
std::string LibraryPath() {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    link_map* map = nullptr;
    if (library != nullptr && dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
      const std::size_t n = std::strlen(map->l_name);
      if (write(fds[1], map->l_name, n) != static_cast<ssize_t>(n)) _exit(1);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string path;
  char buffer[256];
  for (ssize_t n = 0; child > 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;) path.append(buffer, n);
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return path;
}

// A mount namespace of this process's own (as root, or in a user namespace
// of its own).
bool OwnMountNamespace() {
  if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool MountNamespacesCanBeHad() {
  const pid_t child = fork();
  if (child == 0) _exit(OwnMountNamespace() ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class FakeHost : public ui::atspi::IAtspiHost {
 public:
  std::optional<ui::atspi::TAtspiWindow> WindowOf(ui::TRoot&) override { return std::nullopt; }
};

// A machine without the library: the process's view of it replaced by an
// empty file. Every kind of call fails as one that could not be made, the
// bridge does not open, and nothing is said. Ends the process: 0, or which
// check failed.
[[noreturn]] void WithoutTheLibrary() {
  const std::string path = LibraryPath();
  if (path.empty()) std::_Exit(2);
  if (!OwnMountNamespace() || mount("/dev/null", path.c_str(), nullptr, MS_BIND, nullptr) != 0) std::_Exit(3);
  sd_bus* bus = nullptr;
  sd_bus_message* m = nullptr;
  sd_bus_error error{};
  const std::vector<std::function<bool()>> checks = {
      [] { return ui::atspi::sdbus::Symbol("sd_bus_new") == nullptr; },
      [&] { return sd_bus_new(&bus) == -ENOSYS && bus == nullptr; },
      [&] { return sd_bus_open_user(&bus) == -ENOSYS && bus == nullptr; },
      [] { return sd_bus_message_append(nullptr, "s", "text") == -ENOSYS; },
      [] {
        const char* text = nullptr;
        return sd_bus_message_read(nullptr, "s", &text) == -ENOSYS && text == nullptr;
      },
      [] { return sd_bus_reply_method_return(nullptr, "s", "text") == -ENOSYS; },
      [&] { return sd_bus_call_method(nullptr, "a.b", "/a", "a.b", "C", &error, &m, "") == -ENOSYS && m == nullptr; },
      [] { return sd_bus_add_object_vtable(nullptr, nullptr, "/a", "a.b", kGreeter, nullptr) == -ENOSYS; },
      [] { return sd_bus_message_get_path(nullptr) == nullptr; },
      [] { return sd_bus_unref(nullptr) == nullptr; },
      [&] {
        sd_bus_error_free(&error);
        return error.name == nullptr;
      },
      [] {
        setenv("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        FakeHost host;
        return ui::atspi::AtspiBridge::Open(host) == nullptr;
      },
      [] { return dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD) == nullptr; },
  };
  for (std::size_t i = 0; i < checks.size(); ++i) {
    if (!checks[i]()) std::_Exit(10 + static_cast<int>(i));
  }
  std::_Exit(0);
}

TEST(AtspiLibraryDeathTest, WithoutTheLibraryEveryCallFailsQuietlyAndTheBridgeDoesNotOpen) {
  if (!MountNamespacesCanBeHad()) GTEST_SKIP() << "no mount namespace of its own for the test";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WithoutTheLibrary(), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
