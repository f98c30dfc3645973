// Calls from the accessibility bus against the real Form1: each input is a
// short series of method calls (object path, interface, member, arguments)
// decoded from its bytes, sent over a private connection to the bridge as a
// screen reader would send them over the bus, and answered. No bus daemon and
// no display: the bridge's ForPeer answers a socket pair, the form lives on a
// headless window system. Every call must be answered (a reply or an error),
// with no crash, no sanitizer report, no hang.
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "forms/Unit1.h"
#include "tests/support/atspi_peer.h"
#include "tests/unit/test_support.h"
#include "ui/atspi/bridge.h"
#include "ui/controls/headless.h"
#include "ui/core/resources.h"
#include "ui/graphics/boxtext.h"
#include "ui/graphics/text.h"

namespace {

// The input, read front to back; past its end every read gives zeros.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint32_t Word() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8U) | Byte();
    return v;
  }
  std::string Text() {
    const std::size_t n = Byte() % 48;
    std::string s;
    for (std::size_t i = 0; i < n && !AtEnd(); ++i) s.push_back(static_cast<char>(Byte()));
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

constexpr std::array kInterfaces = {"org.a11y.atspi.Accessible",       "org.a11y.atspi.Component",
                                    "org.a11y.atspi.Action",           "org.a11y.atspi.Selection",
                                    "org.a11y.atspi.Application",      "org.a11y.atspi.Cache",
                                    "org.freedesktop.DBus.Properties", "org.freedesktop.DBus.Introspectable",
                                    "org.freedesktop.DBus.Peer"};
constexpr std::array kMembers = {"GetRole",
                                 "GetRoleName",
                                 "GetLocalizedRoleName",
                                 "GetState",
                                 "GetChildren",
                                 "GetChildAtIndex",
                                 "GetIndexInParent",
                                 "GetAttributes",
                                 "GetInterfaces",
                                 "GetRelationSet",
                                 "GetApplication",
                                 "GetExtents",
                                 "GetPosition",
                                 "GetSize",
                                 "Contains",
                                 "GetAccessibleAtPoint",
                                 "GrabFocus",
                                 "GetLayer",
                                 "GetMDIZOrder",
                                 "GetAlpha",
                                 "DoAction",
                                 "GetActions",
                                 "GetName",
                                 "GetLocalizedName",
                                 "GetDescription",
                                 "GetKeyBinding",
                                 "SelectChild",
                                 "DeselectChild",
                                 "IsChildSelected",
                                 "SelectAll",
                                 "ClearSelection",
                                 "GetSelectedChild",
                                 "DeselectSelectedChild",
                                 "GetItems",
                                 "GetLocale",
                                 "Get",
                                 "GetAll",
                                 "Set",
                                 "Introspect",
                                 "Ping"};
// Argument lists the members take, and a few they do not.
constexpr std::array kSignatures = {"", "i", "u", "ii", "iiu", "s", "ss", "ssv", "(so)", "b", "d", "x", "ai"};
// Paths: the application, the form (serial 1) and its elements, ids out of range.
constexpr std::array kPaths = {"/org/a11y/atspi/accessible/root", "/org/a11y/atspi/accessible/1_0",
                               "/org/a11y/atspi/accessible/1_1",  "/org/a11y/atspi/accessible/1_2",
                               "/org/a11y/atspi/accessible/1_3",  "/org/a11y/atspi/accessible/1_4",
                               "/org/a11y/atspi/accessible/1_5",  "/org/a11y/atspi/accessible/1_11",
                               "/org/a11y/atspi/accessible/2_0",  "/org/a11y/atspi/accessible/1_4294967297",
                               "/org/a11y/atspi/accessible/01_0", "/org/a11y/atspi/cache",
                               "/org/a11y/atspi/accessible",      "/"};

template <class Array>
const char* Pick(Reader& in, const Array& choices) {
  return choices[in.Byte() % choices.size()];
}

int AppendArguments(sd_bus_message* m, const char* signature, Reader& in) {
  int r = 0;
  for (const char* c = signature; *c != '\0' && r >= 0; ++c) {
    switch (*c) {
      case 'i': {
        const auto v = static_cast<std::int32_t>(in.Word());
        r = sd_bus_message_append_basic(m, 'i', &v);
        break;
      }
      case 'u': {
        const std::uint32_t v = in.Word();
        r = sd_bus_message_append_basic(m, 'u', &v);
        break;
      }
      case 'x': {
        const auto v = static_cast<std::int64_t>((std::uint64_t{in.Word()} << 32U) | in.Word());
        r = sd_bus_message_append_basic(m, 'x', &v);
        break;
      }
      case 'b': {
        const int v = in.Byte() & 1;
        r = sd_bus_message_append_basic(m, 'b', &v);
        break;
      }
      case 'd': {
        const double v = static_cast<std::int32_t>(in.Word()) / 7.0;
        r = sd_bus_message_append_basic(m, 'd', &v);
        break;
      }
      case 's': {
        const std::string v = in.Text();
        r = sd_bus_message_append_basic(m, 's', v.c_str());
        break;
      }
      case 'v': r = sd_bus_message_append(m, "v", "i", static_cast<std::int32_t>(in.Word())); break;
      case '(':  // "(so)": a reference
        r = sd_bus_message_append(m, "(so)", in.Text().c_str(), Pick(in, kPaths));
        c += 3;
        break;
      case 'a': {
        const std::int32_t items[] = {static_cast<std::int32_t>(in.Word()), static_cast<std::int32_t>(in.Word())};
        r = sd_bus_message_append_array(m, 'i', items, sizeof items);
        ++c;
        break;
      }
      default: break;
    }
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ui::HeadlessWindowSystem windows;
  static ui::TApplication app(nullptr);
  static ui::LinkedResources resources{LinkedForms()};
  static ui::TBoxTextEngine text;
  static tests::AtspiPeer peer;
  app.SetWindowSystem(&windows);
  ui::SetTextEngine(&text);
  ui::SetResourceSource(&resources);

  auto* form = new TForm1(&app);
  form->CreateFromResource();
  form->Show();
  peer.bridge->FormShown(*form);
  Reader in(data, size);
  for (int call = 0; call < 16 && !in.AtEnd(); ++call) {
    const char* path = Pick(in, kPaths);
    const char* iface = Pick(in, kInterfaces);
    const char* member = Pick(in, kMembers);
    const char* signature = Pick(in, kSignatures);
    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_method_call(peer.client, &m, nullptr, path, iface, member) < 0) std::abort();
    if (AppendArguments(m, signature, in) < 0) {
      sd_bus_message_unref(m);
      continue;
    }
    // Both ends take turns until the answer is in; the bridge's Process also
    // runs what the call asked for (an action, a selection).
    sd_bus_message* reply = peer.Call(m);
    if (reply == nullptr) std::abort();  // a call left unanswered
    sd_bus_message_unref(reply);
  }
  peer.bridge->FormGone(*form);
  delete form;
  windows.shown.clear();
  windows.hidden.clear();
  windows.openPopup = nullptr;
  // What the bridge told in the meantime (signals) is read and dropped.
  while (sd_bus_process(peer.client, nullptr) > 0) {
  }
  return 0;
}
