// org.a11y.atspi.Accessible, on every object: name, role, states, the tree.
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/atspi/interfaces.h"
#include "ui/controls/control.h"
#include "ui/controls/forms.h"

namespace ui::atspi {

namespace {

// Answers the accessible interface's properties and methods for the application object, forms and
// the elements inside them. Handlers that depend on the object first turn its path into a TTarget,
// and answer with Gone when nothing is found. The child list, count and lookup by index share
// ChildPaths, so their order and length agree. kAccessible ties the handlers to their D-Bus names
// and signatures, and kAccessibleInterface hands that table to the bridge, whose FindFor supplies
// the bridge itself as each handler's userdata.
TAtspiRole RoleOf(const TTarget& t) {
  // The application target carries no element, so this test must come before anything that
  // dereferences t.element.
  if (t.application) return TAtspiRole::Application;
  // An element without a control stands for the form itself; the second argument tells the role
  // mapping so.
  return AtspiRoleOf(t.element->Role(), t.element->Control() == nullptr);
}

// The order here is what clients see as the child index. For the application it is the order in
// which the forms were shown, the same order the bridge uses for the index in its ChildrenChanged
// events.
std::vector<std::string> ChildPaths(const AtspiBridge& b, const TTarget& t) {
  std::vector<std::string> out;
  if (t.application) {
    for (TCustomForm* form : b.Forms()) out.push_back(b.PathOf(TAccElement(*form)));
  } else {
    for (const TAccElement& child : t.element->Children()) out.push_back(b.PathOf(child));
  }
  return out;
}

// A property getter only appends its value to the reply; sd-bus owns that message and sends it.
// The method handlers further down send their own replies.
int PropName(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
             sd_bus_error* error) {
  const auto t = Bridge(userdata).Resolve(path);
  if (!t) return Gone(error);
  return sd_bus_message_append(reply, "s", NameOf(*t).c_str());
}

int PropEmpty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "");
}

// An empty LC_MESSAGES counts as unset: with LC_MESSAGES="" and LANG="de_DE.UTF-8" the answer is
// "de_DE.UTF-8". "C" is the answer when neither variable gives a value to pass on.
int PropLocale(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  const char* locale = std::getenv("LC_MESSAGES");
  if (locale == nullptr || *locale == '\0') locale = std::getenv("LANG");
  return sd_bus_message_append(reply, "s", locale != nullptr ? locale : "C");
}

// The id is the component's Name: the control's own, or the form's where the element has no
// control. The application answers an empty id.
int PropAccessibleId(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                     sd_bus_error* error) {
  const auto t = Bridge(userdata).Resolve(path);
  if (!t) return Gone(error);
  std::string id;
  if (!t->application) id = t->element->Control() != nullptr ? t->element->Control()->Name() : t->form->Name();
  return sd_bus_message_append(reply, "s", id.c_str());
}

// Forms hang under the application's root path, other elements under their accessible parent, and
// an element with no parent gets the null path. The empty string for the application is not a
// valid object path, so PropParent must deal with that case before calling.
std::string ParentPath(const AtspiBridge& b, const TTarget& t) {
  if (t.application) return {};
  if (t.element->Control() == nullptr) return kRootPath;
  const std::optional<TAccElement> parent = t.element->Parent();
  return parent ? b.PathOf(*parent) : std::string(kNullPath);
}

int PropParent(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
               sd_bus_error* error) {
  const AtspiBridge& b = Bridge(userdata);
  const auto t = b.Resolve(path);
  if (!t) return Gone(error);
  // The application's parent is the desktop, which belongs to the registry. The reference
  // therefore needs the registry's bus name, while AppendReference would put this program's own
  // name in it.
  if (t->application) return sd_bus_message_append(reply, "(so)", b.DesktopName().c_str(), b.DesktopPath().c_str());
  b.AppendReference(reply, ParentPath(b, *t));
  return 0;
}

int PropChildCount(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                   sd_bus_error* error) {
  const AtspiBridge& b = Bridge(userdata);
  const auto t = b.Resolve(path);
  if (!t) return Gone(error);
  return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(ChildPaths(b, *t).size()));
}

// An index outside the list is answered with the null reference, not with an error. With three
// children, 0 to 2 give a child, while -1 and 3 give kNullPath.
int GetChildAtIndex(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const AtspiBridge& b = Bridge(userdata);
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  std::int32_t index = 0;
  if (const int r = sd_bus_message_read(m, "i", &index); r < 0) return r;
  const std::vector<std::string> children = ChildPaths(b, *t);
  if (index < 0 || static_cast<std::size_t>(index) >= children.size()) return ReplyReference(m, b, kNullPath);
  return ReplyReference(m, b, children[static_cast<std::size_t>(index)]);
}

int GetChildren(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const AtspiBridge& b = Bridge(userdata);
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  sd_bus_message_open_container(reply, 'a', "(so)");
  for (const std::string& path : ChildPaths(b, *t)) b.AppendReference(reply, path);
  sd_bus_message_close_container(reply);
  // With no bus given, sd-bus sends on the connection the message belongs to. It keeps its own
  // reference while the message is queued, so the one held here is dropped whether or not the send
  // worked.
  r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// Finds the element's own path among its siblings' paths, so the third child answers 2. The answer
// stays -1 for the application, for an element without a parent and for one its parent does not
// list.
int GetIndexInParent(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const AtspiBridge& b = Bridge(userdata);
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  std::int32_t index = -1;
  if (!t->application) {
    const std::string self = b.PathOf(*t->element);
    std::vector<std::string> siblings;
    if (t->element->Control() == nullptr) {
      // A target with only the application flag set is enough for ChildPaths to list the forms,
      // which are a form's siblings.
      TTarget app;
      app.application = true;
      siblings = ChildPaths(b, app);
    } else if (const auto parent = t->element->Parent()) {
      for (const TAccElement& e : parent->Children()) siblings.push_back(b.PathOf(e));
    }
    const auto it = std::find(siblings.begin(), siblings.end(), self);
    if (it != siblings.end()) index = static_cast<std::int32_t>(it - siblings.begin());
  }
  return sd_bus_reply_method_return(m, "i", index);
}

int GetRelationSet(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  if (!TargetOf(m, userdata)) return Gone(error);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  // No relations are reported, but the array is still opened and closed: an empty array must carry
  // its element type for the reply to match the declared signature.
  sd_bus_message_open_container(reply, 'a', "(ua(so))");
  sd_bus_message_close_container(reply);
  r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int GetRole(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  return sd_bus_reply_method_return(m, "u", static_cast<std::uint32_t>(RoleOf(*t)));
}

int GetRoleName(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  // The temporary string lives until the whole call has returned, by which time sd-bus has copied
  // the text into the reply.
  return sd_bus_reply_method_return(m, "s", std::string(AtspiRoleName(RoleOf(*t))).c_str());
}

int GetState(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const AtspiBridge& b = Bridge(userdata);
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  TAtspiStateSet set{};
  // The application keeps the empty set, with every bit zero. Only a form's own element can be
  // reported active; a control inside an active form passes false here.
  if (!t->application)
    set = AtspiStatesOf(t->element->States(), t->element->Control() == nullptr && b.IsActive(*t->form));
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  // The size is in bytes, not in elements, hence sizeof. The whole set goes out, including words
  // that are zero.
  sd_bus_message_append_array(reply, 'u', set.data(), sizeof set);
  r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int GetAttributes(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  if (!TargetOf(m, userdata)) return Gone(error);
  // The 1 is the number of key and value pairs that follow; it must change with them if an
  // attribute is added.
  return sd_bus_reply_method_return(m, "a{ss}", 1, "toolkit", kToolkit);
}

int GetApplication(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  if (!TargetOf(m, userdata)) return Gone(error);
  return ReplyReference(m, Bridge(userdata), kRootPath);
}

// Asks the same predicates that FindFor uses to decide whether an interface exists on a path, so
// the list names just what the object answers to.
int GetInterfaces(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  sd_bus_message_open_container(reply, 'a', "s");
  for (const TInterface* i : Interfaces()) {
    if (i->has(*t)) sd_bus_message_append(reply, "s", i->name);
  }
  sd_bus_message_close_container(reply);
  r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// sd-bus checks a call's arguments against the signature given here before the handler runs, so
// each signature must match what its handler reads and appends. The zero offsets pass the bridge
// pointer through unchanged. sd-bus refers to the table for as long as it is registered, so it
// needs static storage.
const sd_bus_vtable kAccessible[] = {SD_BUS_VTABLE_START(0),
                                     SD_BUS_PROPERTY("Name", "s", PropName, 0, 0),
                                     SD_BUS_PROPERTY("Description", "s", PropEmpty, 0, 0),
                                     SD_BUS_PROPERTY("Parent", "(so)", PropParent, 0, 0),
                                     SD_BUS_PROPERTY("ChildCount", "i", PropChildCount, 0, 0),
                                     SD_BUS_PROPERTY("Locale", "s", PropLocale, 0, 0),
                                     SD_BUS_PROPERTY("AccessibleId", "s", PropAccessibleId, 0, 0),
                                     SD_BUS_PROPERTY("HelpText", "s", PropEmpty, 0, 0),
                                     SD_BUS_METHOD("GetChildAtIndex", "i", "(so)", GetChildAtIndex, 0),
                                     SD_BUS_METHOD("GetChildren", "", "a(so)", GetChildren, 0),
                                     SD_BUS_METHOD("GetIndexInParent", "", "i", GetIndexInParent, 0),
                                     SD_BUS_METHOD("GetRelationSet", "", "a(ua(so))", GetRelationSet, 0),
                                     SD_BUS_METHOD("GetRole", "", "u", GetRole, 0),
                                     SD_BUS_METHOD("GetRoleName", "", "s", GetRoleName, 0),
                                     SD_BUS_METHOD("GetLocalizedRoleName", "", "s", GetRoleName, 0),
                                     SD_BUS_METHOD("GetState", "", "au", GetState, 0),
                                     SD_BUS_METHOD("GetAttributes", "", "a{ss}", GetAttributes, 0),
                                     SD_BUS_METHOD("GetApplication", "", "(so)", GetApplication, 0),
                                     SD_BUS_METHOD("GetInterfaces", "", "as", GetInterfaces, 0),
                                     SD_BUS_VTABLE_END};

// No further condition is needed: FindFor has already refused paths that do not resolve.
bool AnyObject(const TTarget&) { return true; }

}  // namespace

const TInterface kAccessibleInterface{"org.a11y.atspi.Accessible", kAccessible, AnyObject};

}  // namespace ui::atspi
