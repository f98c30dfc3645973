/*
 * Shows the program's forms and controls to assistive tools over D-Bus, as AT-SPI2 objects served
 * by sd-bus. Open connects and registers; the window system's loop then polls the descriptor and
 * calls Process, which dispatches calls to the handlers in the tables. Handlers look the element
 * up anew by its path, answer from the live model and leave changes to Later, which Process runs
 * after answering. In the other direction, FormShown records a form's states, and later
 * notifications are compared with that record and sent as signals. Notifications about a form not
 * announced by FormShown are ignored.
 */
#include "ui/atspi/bridge.h"

#include <malloc.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "ui/controls/control.h"
#include "ui/controls/forms.h"
#include "ui/controls/popup.h"

namespace ui::atspi {

namespace {

constexpr char kPrefix[] = "/org/a11y/atspi/accessible";
constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";
// The reference that stands for "no object": the answer for an index out of range, a missing
// parent or a point that hits nothing.
constexpr char kNullPath[] = "/org/a11y/atspi/null";
constexpr char kRegistry[] = "org.a11y.atspi.Registry";
// Besides the toolkit property and attribute, this is also the application's accessible name, see
// NameOf.
constexpr char kToolkit[] = "Tryout";
constexpr char kVersion[] = "1.0";
constexpr char kAtspiVersion[] = "2.1";
// The longest the start waits for the session bus, the accessibility bus or
// its registry to answer (they may be started on demand): then the program
// goes on without them.
constexpr std::uint64_t kCallTimeoutUs = 5'000'000;

// AT-SPI2's coordinate kinds and layers.
constexpr std::uint32_t kCoordScreen = 0;
// A coordinate kind that is neither screen nor window is treated as relative to the parent
// element.
constexpr std::uint32_t kCoordWindow = 1;
constexpr std::uint32_t kLayerWidget = 3;
constexpr std::uint32_t kLayerPopup = 5;
constexpr std::uint32_t kLayerWindow = 7;

// The userdata is the bridge itself, handed over in RegisterObjects. The handlers may therefore
// run no longer than the bridge lives, which the destructor sees to.
AtspiBridge& Bridge(void* userdata) { return *static_cast<AtspiBridge*>(userdata); }

// The path of element `id` of the form shown with `serial`.
std::string ElementPath(int serial, int id) {
  // Serial 3 and id 12 give "/org/a11y/atspi/accessible/3_12". Resolve takes the same form apart
  // again, so both must change together.
  return std::string(kPrefix) + "/" + std::to_string(serial) + "_" + std::to_string(id);
}

using TTarget = AtspiBridge::TTarget;

// The target a call is for; an error for an element that is gone.
std::optional<TTarget> TargetOf(sd_bus_message* m, void* userdata) {
  // Nothing found here is kept from one call to the next, so a form closed in between leads to an
  // error reply and not to a stale pointer.
  return Bridge(userdata).Resolve(sd_bus_message_get_path(m));
}

// sd_bus_error_set returns a negative number, and a handler that returns it makes sd-bus send the
// error as the reply.
int Gone(sd_bus_error* error) { return sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_OBJECT, "the element is gone"); }

// What the bus calls the element: the combo box is named by its current
// entry, as it shows it; the others by the model's name.
std::string NameOf(const TTarget& t) {
  // Event calls this with a target in which just the form and the element are filled in, so it
  // must not come to depend on the serial.
  if (t.application) return kToolkit;
  // A combo box without a value falls through to its model name.
  if (const std::optional<std::string> value = t.element->Value(); value && t.element->Role() == TAccRole::ComboBox) {
    return *value;
  }
  return t.element->Name();
}

TAtspiRole RoleOf(const TTarget& t) {
  if (t.application) return TAtspiRole::Application;
  // An element without a control stands for the form itself; the handlers below use the same test
  // wherever forms differ from controls.
  return AtspiRoleOf(t.element->Role(), t.element->Control() == nullptr);
}

// The order here defines the child indices: GetChildAtIndex, GetChildren, ChildCount and a form's
// index in its parent all come from this list. The application's children are the shown forms, in
// the order they were shown.
std::vector<std::string> ChildPaths(const AtspiBridge& b, const TTarget& t) {
  std::vector<std::string> out;
  if (t.application) {
    for (TCustomForm* form : b.Forms()) out.push_back(b.PathOf(TAccElement(*form)));
  } else {
    for (const TAccElement& child : t.element->Children()) out.push_back(b.PathOf(child));
  }
  return out;
}

// This test decides both whether the Action interface is served for a path and whether
// GetInterfaces names it, so the two cannot disagree. The same holds for HasSelection.
bool HasAction(const TTarget& t) { return !t.application && !t.element->DefaultAction().empty(); }
bool HasSelection(const TTarget& t) { return !t.application && t.element->Role() == TAccRole::List; }

// The element must exist, so call this after HasAction or for a path that is not the application.
// A default action "Press" would be named "press". The cast to unsigned char is needed because
// tolower is undefined for negative values.
std::string ActionName(const TTarget& t) {
  std::string name = t.element->DefaultAction();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

int ReplyReference(sd_bus_message* m, const AtspiBridge& b, const std::string& path) {
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  b.AppendReference(reply, path);
  // With a null bus the reply goes out on the bus the message belongs to. sd-bus holds its own
  // reference while it sends, so ours is dropped whether or not sending worked.
  r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// --- org.a11y.atspi.Accessible ----------------------------------------------

int PropName(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
             sd_bus_error* error) {
  const auto t = Bridge(userdata).Resolve(path);
  if (!t) return Gone(error);
  return sd_bus_message_append(reply, "s", NameOf(*t).c_str());
}

// Answers Description and HelpText. The path needs no look-up, since FindWhere has already refused
// those that lead nowhere.
int PropEmpty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "");
}

int PropLocale(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  const char* locale = std::getenv("LC_MESSAGES");
  // An empty LC_MESSAGES counts as unset and LANG is asked; with neither of them set the answer is
  // "C".
  if (locale == nullptr || *locale == '\0') locale = std::getenv("LANG");
  return sd_bus_message_append(reply, "s", locale != nullptr ? locale : "C");
}

int PropAccessibleId(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                     sd_bus_error* error) {
  const auto t = Bridge(userdata).Resolve(path);
  if (!t) return Gone(error);
  std::string id;
  // The identifier is the component name of the control or the form, not the text on the screen.
  // The application answers an empty one.
  if (!t->application) id = t->element->Control() != nullptr ? t->element->Control()->Name() : t->form->Name();
  return sd_bus_message_append(reply, "s", id.c_str());
}

std::string ParentPath(const AtspiBridge& b, const TTarget& t) {
  if (t.application) return {};
  // The model has no parent for a form, but on the bus its parent is the application, which lists
  // it among its children.
  if (t.element->Control() == nullptr) return kRootPath;
  const std::optional<TAccElement> parent = t.element->Parent();
  return parent ? b.PathOf(*parent) : std::string(kNullPath);
}

int PropParent(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
               sd_bus_error* error) {
  const AtspiBridge& b = Bridge(userdata);
  const auto t = b.Resolve(path);
  if (!t) return Gone(error);
  // The application's parent is the desktop, which lives in another program. The reference
  // therefore carries the desktop's bus name and cannot go through AppendReference, which puts in
  // our own.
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

int GetChildAtIndex(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const AtspiBridge& b = Bridge(userdata);
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  std::int32_t index = 0;
  if (const int r = sd_bus_message_read(m, "i", &index); r < 0) return r;
  const std::vector<std::string> children = ChildPaths(b, *t);
  // An index outside the list is answered with the null reference, not with an error. The sign is
  // tested first, as a negative number would turn into a huge one in the cast.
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
  // The element type is given when the array is opened, so an element without children still
  // answers a well-formed empty array.
  sd_bus_message_open_container(reply, 'a', "(so)");
  for (const std::string& path : ChildPaths(b, *t)) b.AppendReference(reply, path);
  sd_bus_message_close_container(reply);
  r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int GetIndexInParent(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const AtspiBridge& b = Bridge(userdata);
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  // -1 stays the answer for the application and for an element that its parent does not list.
  std::int32_t index = -1;
  if (!t->application) {
    const std::string self = b.PathOf(*t->element);
    std::vector<std::string> siblings;
    if (t->element->Control() == nullptr) {
      // A form's siblings are the other forms. A target made up for the application gets them from
      // ChildPaths, so the index agrees with what GetChildAtIndex of the root answers.
      TTarget app;
      app.application = true;
      siblings = ChildPaths(b, app);
    } else if (const auto parent = t->element->Parent()) {
      for (const TAccElement& e : parent->Children()) siblings.push_back(b.PathOf(e));
    }
    // Elements are compared by path, which works for forms and controls alike.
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
  // No relations are reported. The empty array must still have the type that kAccessible declares
  // for the method.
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
  // The std::string gives the zero-ended text that sd-bus reads, and as a temporary it lives until
  // the call is over.
  return sd_bus_reply_method_return(m, "s", std::string(AtspiRoleName(RoleOf(*t))).c_str());
}

int GetState(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const AtspiBridge& b = Bridge(userdata);
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  // The application has no states of its own and answers an all-zero set.
  TAtspiStateSet set{};
  // Whether a window is active is known to the bridge and not to the model, so it is passed in,
  // and just for the form's own element.
  if (!t->application)
    set = AtspiStatesOf(t->element->States(), t->element->Control() == nullptr && b.IsActive(*t->form));
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  // sd-bus takes the length of the array in bytes, not in entries.
  sd_bus_message_append_array(reply, 'u', set.data(), sizeof set);
  r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int GetAttributes(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  if (!TargetOf(m, userdata)) return Gone(error);
  // The 1 is the number of key and value pairs that follow.
  return sd_bus_reply_method_return(m, "a{ss}", 1, "toolkit", kToolkit);
}

int GetApplication(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  if (!TargetOf(m, userdata)) return Gone(error);
  return ReplyReference(m, Bridge(userdata), kRootPath);
}

int GetInterfaces(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  // What is named here must match the tests with which RegisterObjects serves the interfaces;
  // otherwise clients would call an interface that then refuses them.
  std::vector<const char*> names{"org.a11y.atspi.Accessible"};
  if (t->application) {
    names.push_back("org.a11y.atspi.Application");
  } else {
    names.push_back("org.a11y.atspi.Component");
    if (HasAction(*t)) names.push_back("org.a11y.atspi.Action");
    if (HasSelection(*t)) names.push_back("org.a11y.atspi.Selection");
  }
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  sd_bus_message_open_container(reply, 'a', "s");
  for (const char* name : names) sd_bus_message_append(reply, "s", name);
  sd_bus_message_close_container(reply);
  r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// --- org.a11y.atspi.Application ----------------------------------------------

int PropToolkit(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", kToolkit);
}
int PropVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", kVersion);
}
int PropAtspiVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", kAtspiVersion);
}
int PropId(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
  return sd_bus_message_append(reply, "i", Bridge(userdata).applicationId);
}
int SetId(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata, sd_bus_error*) {
  // Reads straight into the field that PropId answers from, so a client that sets the number reads
  // the same one back.
  return sd_bus_message_read(value, "i", &Bridge(userdata).applicationId);
}
// The argument of the call, declared as "u" in the table, is not read: LANG answers whatever it
// says.
int GetLocale(sd_bus_message* m, void*, sd_bus_error*) {
  const char* locale = std::getenv("LANG");
  return sd_bus_reply_method_return(m, "s", locale != nullptr ? locale : "C");
}

// --- org.a11y.atspi.Component ------------------------------------------------

// The element's rectangle in the asked coordinates, zero when it is not shown.
TRect ExtentsOf(const AtspiBridge& b, const TTarget& t, std::uint32_t coords) {
  // The element is there in this whole section, because the Component interface is not served for
  // the application.
  const std::optional<TRect> screen = b.ScreenRect(*t.element);
  if (!screen) return {};
  TPoint origin{};
  if (coords == kCoordWindow) {
    // If the origin cannot be found it stays (0, 0), and the answer is then in screen coordinates.
    // For an element from (130, 90) to (210, 119) on a form at (100, 50) the window coordinates
    // are (30, 40) to (110, 69).
    if (const auto o = b.FormOrigin(*t.form)) origin = *o;
  } else if (coords != kCoordScreen) {
    // Relative to the parent's extents.
    if (const auto parent = t.element->Parent()) {
      if (const auto p = b.ScreenRect(*parent)) origin = {p->Left, p->Top};
    }
  }
  return {screen->Left - origin.X, screen->Top - origin.Y, screen->Right - origin.X, screen->Bottom - origin.Y};
}

int GetExtents(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(m, "u", &coords); r < 0) return r;
  const TRect r = ExtentsOf(Bridge(userdata), *t, coords);
  // The protocol wants position and size, while TRect holds edges.
  return sd_bus_reply_method_return(m, "(iiii)", r.Left, r.Top, r.Width(), r.Height());
}

int GetPosition(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(m, "u", &coords); r < 0) return r;
  const TRect r = ExtentsOf(Bridge(userdata), *t, coords);
  return sd_bus_reply_method_return(m, "ii", r.Left, r.Top);
}

int GetSize(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  // The size is the same in each coordinate kind, so the screen serves and no origin has to be
  // looked up.
  const TRect r = ExtentsOf(Bridge(userdata), *t, kCoordScreen);
  return sd_bus_reply_method_return(m, "ii", r.Width(), r.Height());
}

// A point in the asked coordinates, on the screen.
TPoint ScreenPoint(const AtspiBridge& b, const TTarget& t, std::int32_t x, std::int32_t y, std::uint32_t coords) {
  // The reverse of ExtentsOf, with the same fallbacks: window point (30, 40) on a form at (100,
  // 50) becomes (130, 90), and without a known origin the point is taken as a screen point.
  if (coords == kCoordWindow) {
    if (const auto o = b.FormOrigin(*t.form)) return {x + o->X, y + o->Y};
    return {x, y};
  }
  if (coords != kCoordScreen) {
    if (const auto parent = t.element->Parent()) {
      if (const auto p = b.ScreenRect(*parent)) return {x + p->Left, y + p->Top};
    }
  }
  return {x, y};
}

int Contains(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(m, "iiu", &x, &y, &coords); r < 0) return r;
  const AtspiBridge& b = Bridge(userdata);
  const TPoint p = ScreenPoint(b, *t, x, y, coords);
  const std::optional<TRect> r = b.ScreenRect(*t->element);
  // Right and bottom are exclusive, so of two elements side by side just one contains a point on
  // the shared edge. An element that is not on the screen contains no point.
  const bool inside = r && p.X >= r->Left && p.X < r->Right && p.Y >= r->Top && p.Y < r->Bottom;
  return sd_bus_reply_method_return(m, "b", static_cast<int>(inside));
}

int GetAccessibleAtPoint(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(m, "iiu", &x, &y, &coords); r < 0) return r;
  const AtspiBridge& b = Bridge(userdata);
  const TPoint p = ScreenPoint(b, *t, x, y, coords);
  // The open drop-down first (it lies over the form), then the form.
  std::optional<TAccElement> hit;
  // The order of this list is the order of the search, and the first hit ends it.
  std::vector<TRoot*> roots;
  if (TPopupRoot* popup = t->form->OpenedPopup()) roots.push_back(popup);
  roots.push_back(t->form);
  for (TRoot* root : roots) {
    INativeWindow* native = root->Native();
    // A root without a native window has no place on the screen and cannot be hit.
    if (native == nullptr) continue;
    const std::optional<TRect> area = b.WindowRect(*root);
    if (!area || p.X < area->Left || p.Y < area->Top || p.X >= area->Right || p.Y >= area->Bottom) continue;
    const float scale = native->Scale();
    // From device pixels on the screen to the units of the layout: x 250 in a window that starts
    // at 100 with scale 1.5 is 150 pixels in, or 100 units.
    const TPointF units{static_cast<float>(p.X - area->Left) / scale, static_cast<float>(p.Y - area->Top) / scale};
    hit = TAccElement::At(*t->form, *root, units);
    // Where the drop-down covers the point but has no element there, the search goes on with the
    // form.
    if (hit) break;
  }
  // The child of the asked element that holds the point.
  while (hit) {
    // The hit may lie several levels down, while the caller asked for a direct child, so this
    // climbs until the parent is the asked element. A hit on the asked element itself, or outside
    // it, climbs to the top without a match and ends with the null reference.
    const std::optional<TAccElement> parent = hit->Parent();
    if (parent && *parent == *t->element) return ReplyReference(m, b, b.PathOf(*hit));
    hit = parent;
  }
  return ReplyReference(m, b, kNullPath);
}

int GrabFocus(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  // The answer tells whether the request was accepted, not that the focus has moved: the move
  // waits in Later until the call is answered.
  const bool can = t->element->Actionable() && (t->element->States() & asFocusable) != 0;
  if (can) Bridge(userdata).Later(*t, [](const TAccElement& e) { e.Select(asfTakeFocus); });
  return sd_bus_reply_method_return(m, "b", static_cast<int>(can));
}

int GetLayer(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  std::uint32_t layer = kLayerWidget;
  if (t->element->Control() == nullptr) {
    // An element whose bounds lie in another root than the form is in a drop-down, and is reported
    // above the widgets. One without a root, because it is not shown, stays in the widget layer.
    layer = kLayerWindow;
  } else if (const TAccBounds bounds = t->element->Bounds(); bounds.root != nullptr && bounds.root != t->form) {
    layer = kLayerPopup;
  }
  return sd_bus_reply_method_return(m, "u", layer);
}

// Fixed answers: no stacking order is reported, and elements count as fully opaque.
int GetMDIZOrder(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "n", 0); }
int GetAlpha(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "d", 1.0); }

// --- org.a11y.atspi.Action ---------------------------------------------------

int PropNActions(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                 sd_bus_error* error) {
  const auto t = Bridge(userdata).Resolve(path);
  if (!t) return Gone(error);
  return sd_bus_message_append(reply, "i", HasAction(*t) ? 1 : 0);
}

// The one action's index, checked; an error for any other.
int ReadActionIndex(sd_bus_message* m, const TTarget& t, sd_bus_error* error) {
  std::int32_t index = 0;
  if (const int r = sd_bus_message_read(m, "i", &index); r < 0) return r;
  // An element has at most one action, with index 0. The error set here returns a negative number,
  // so callers pass on a read failure and a wrong index in the same way.
  if (index != 0 || !HasAction(t)) return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such action");
  return 0;
}

int GetActionName(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  if (const int r = ReadActionIndex(m, *t, error); r < 0) return r;
  return sd_bus_reply_method_return(m, "s", ActionName(*t).c_str());
}

int GetActionDescription(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  if (const int r = ReadActionIndex(m, *t, error); r < 0) return r;
  // The description keeps the action's spelling as the model gives it, while the name is the
  // lower-case form.
  return sd_bus_reply_method_return(m, "s", t->element->DefaultAction().c_str());
}

int GetKeyBinding(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  if (const int r = ReadActionIndex(m, *t, error); r < 0) return r;
  // No shortcut is reported; the empty string takes its place here and in the third field of
  // GetActions.
  return sd_bus_reply_method_return(m, "s", "");
}

int GetActions(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  sd_bus_message_open_container(reply, 'a', "(sss)");
  if (HasAction(*t)) {
    // The temporary strings live until the end of this statement, by which time sd-bus has copied
    // them into the message.
    sd_bus_message_append(reply, "(sss)", ActionName(*t).c_str(), t->element->DefaultAction().c_str(), "");
  }
  sd_bus_message_close_container(reply);
  r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int DoAction(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  if (const int r = ReadActionIndex(m, *t, error); r < 0) return r;
  // Answered first; the action runs once the call is answered, from the loop.
  const bool can = t->element->Actionable();
  // The action may close the very form that is being asked, so it must not run inside this
  // handler.
  if (can) Bridge(userdata).Later(*t, [](const TAccElement& e) { e.DoDefaultAction(); });
  return sd_bus_reply_method_return(m, "b", static_cast<int>(can));
}

// --- org.a11y.atspi.Selection ------------------------------------------------

int PropNSelected(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                  sd_bus_error* error) {
  const auto t = Bridge(userdata).Resolve(path);
  if (!t) return Gone(error);
  // The number of selected rows, taken from the same list that GetSelectedChild indexes.
  return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(t->element->Selection().size()));
}

int GetSelectedChild(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  std::int32_t index = 0;
  if (const int r = sd_bus_message_read(m, "i", &index); r < 0) return r;
  const std::vector<TAccElement> selected = t->element->Selection();
  // This index counts within the selection, not among the children: with rows 4 and 7 selected,
  // index 1 is row 7.
  if (index < 0 || static_cast<std::size_t>(index) >= selected.size()) {
    return ReplyReference(m, Bridge(userdata), kNullPath);
  }
  return ReplyReference(m, Bridge(userdata), Bridge(userdata).PathOf(selected[static_cast<std::size_t>(index)]));
}

// The child at the index the call names, if any.
std::optional<TAccElement> ChildAt(sd_bus_message* m, const TTarget& t, int* result) {
  // There are two ways to return nothing. If reading fails, result is negative and the caller must
  // return it; if the index merely fits no child, result is not negative and the caller answers
  // false.
  std::int32_t index = 0;
  *result = sd_bus_message_read(m, "i", &index);
  if (*result < 0) return std::nullopt;
  const std::vector<TAccElement> children = t.element->Children();
  if (index < 0 || static_cast<std::size_t>(index) >= children.size()) return std::nullopt;
  return children[static_cast<std::size_t>(index)];
}

int SelectChild(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  int r = 0;
  const std::optional<TAccElement> child = ChildAt(m, *t, &r);
  if (r < 0) return r;
  // True when the row will be chosen, which happens after the reply. A missing row, one that
  // cannot be acted on or one that is not selectable answers false.
  const bool can = child && child->Actionable() && (child->States() & asSelectable) != 0;
  if (can) {
    // The call is addressed to the list, but the action is for the row. The copy keeps the form
    // and serial and swaps the element, so that Later notes the row's id.
    TTarget target = *t;
    target.element = *child;
    // A row of an open drop-down is chosen, as a click chooses it (the
    // combo box takes its entry and closes); elsewhere the row is selected.
    const bool dropDown = (t->element->States() & asInvisible) == 0 && t->element->Parent() &&
                          t->element->Parent()->Role() == TAccRole::ComboBox;
    // The flag is captured by value, since the locals of this handler are gone when the action
    // runs.
    Bridge(userdata).Later(target, [dropDown](const TAccElement& e) {
      if (dropDown) {
        e.DoDefaultAction();
      } else {
        e.Select(asfTakeSelection);
      }
    });
  }
  return sd_bus_reply_method_return(m, "b", static_cast<int>(can));
}

int IsChildSelected(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  int r = 0;
  const std::optional<TAccElement> child = ChildAt(m, *t, &r);
  if (r < 0) return r;
  const std::vector<TAccElement> selected = t->element->Selection();
  // An index without a child is answered with false, not with an error.
  const bool is = child && std::find(selected.begin(), selected.end(), *child) != selected.end();
  return sd_bus_reply_method_return(m, "b", static_cast<int>(is));
}

// One item is always selected, at most: nothing to deselect, nor all to select.
int SelectionRefused(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  if (!TargetOf(m, userdata)) return Gone(error);
  // Serves methods with and without an index. The argument is read where the signature has one,
  // and its value makes no difference.
  if (std::strcmp(sd_bus_message_get_signature(m, 1), "i") == 0) {
    std::int32_t index = 0;
    if (const int r = sd_bus_message_read(m, "i", &index); r < 0) return r;
  }
  return sd_bus_reply_method_return(m, "b", 0);
}

// The tables the bus serves. Property getters and methods resolve the path
// of each call themselves.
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

// The toolkit name and the two versions are marked constant, so clients may keep them. Id can be
// written and carries no such mark.
const sd_bus_vtable kApplication[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ToolkitName", "s", PropToolkit, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Version", "s", PropVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AtspiVersion", "s", PropAtspiVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_WRITABLE_PROPERTY("Id", "i", PropId, SetId, 0, 0),
    SD_BUS_METHOD("GetLocale", "u", "s", GetLocale, 0),
    SD_BUS_VTABLE_END};

// The signatures must match what the handlers read and append. sd-bus compares the arguments of a
// call with the table and refuses a mismatch before the handler runs, so the handlers need no
// check of their own.
const sd_bus_vtable kComponent[] = {SD_BUS_VTABLE_START(0),
                                    SD_BUS_METHOD("Contains", "iiu", "b", Contains, 0),
                                    SD_BUS_METHOD("GetAccessibleAtPoint", "iiu", "(so)", GetAccessibleAtPoint, 0),
                                    SD_BUS_METHOD("GetExtents", "u", "(iiii)", GetExtents, 0),
                                    SD_BUS_METHOD("GetPosition", "u", "ii", GetPosition, 0),
                                    SD_BUS_METHOD("GetSize", "", "ii", GetSize, 0),
                                    SD_BUS_METHOD("GetLayer", "", "u", GetLayer, 0),
                                    SD_BUS_METHOD("GetMDIZOrder", "", "n", GetMDIZOrder, 0),
                                    SD_BUS_METHOD("GrabFocus", "", "b", GrabFocus, 0),
                                    SD_BUS_METHOD("GetAlpha", "", "d", GetAlpha, 0),
                                    SD_BUS_VTABLE_END};

// The localized name is served by the same handler as the plain one, so it is not translated.
const sd_bus_vtable kAction[] = {SD_BUS_VTABLE_START(0),
                                 SD_BUS_PROPERTY("NActions", "i", PropNActions, 0, 0),
                                 SD_BUS_METHOD("GetDescription", "i", "s", GetActionDescription, 0),
                                 SD_BUS_METHOD("GetName", "i", "s", GetActionName, 0),
                                 SD_BUS_METHOD("GetLocalizedName", "i", "s", GetActionName, 0),
                                 SD_BUS_METHOD("GetKeyBinding", "i", "s", GetKeyBinding, 0),
                                 SD_BUS_METHOD("GetActions", "", "a(sss)", GetActions, 0),
                                 SD_BUS_METHOD("DoAction", "i", "b", DoAction, 0),
                                 SD_BUS_VTABLE_END};

// Selecting goes through SelectChild alone; the four methods served by SelectionRefused exist so
// that a client gets false instead of an unknown-method error.
const sd_bus_vtable kSelection[] = {SD_BUS_VTABLE_START(0),
                                    SD_BUS_PROPERTY("NSelectedChildren", "i", PropNSelected, 0, 0),
                                    SD_BUS_METHOD("GetSelectedChild", "i", "(so)", GetSelectedChild, 0),
                                    SD_BUS_METHOD("SelectChild", "i", "b", SelectChild, 0),
                                    SD_BUS_METHOD("DeselectSelectedChild", "i", "b", SelectionRefused, 0),
                                    SD_BUS_METHOD("IsChildSelected", "i", "b", IsChildSelected, 0),
                                    SD_BUS_METHOD("SelectAll", "", "b", SelectionRefused, 0),
                                    SD_BUS_METHOD("ClearSelection", "", "b", SelectionRefused, 0),
                                    SD_BUS_METHOD("DeselectChild", "i", "b", SelectionRefused, 0),
                                    SD_BUS_VTABLE_END};

// The cache of the tree that clients may ask for at once: empty, so that
// they ask each element.
int GetItems(sd_bus_message* m, void*, sd_bus_error*) {
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  // The type string must stay equal to the one that kCache declares for the reply, although no
  // item is ever put in.
  sd_bus_message_open_container(reply, 'a', "((so)(so)(so)iiassusau)");
  sd_bus_message_close_container(reply);
  r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

const sd_bus_vtable kCache[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("GetItems", "", "a((so)(so)(so)iiassusau)", GetItems, 0), SD_BUS_VTABLE_END};

// Which objects have which interface: every live one the Accessible one;
// the application its own; elements the Component one, and Action and
// Selection as they have them. One look-up for all, with each interface's test.
bool AnyObject(const TTarget&) { return true; }
// This test and its neighbours are used as template arguments of FindWhere, so they must keep the
// same signature.
bool IsApplication(const TTarget& t) { return t.application; }
bool IsElement(const TTarget& t) { return !t.application; }

// sd-bus takes a plain function without room for a test, so the test is a template parameter and
// each interface gets a callback of its own.
template <bool (*Has)(const TTarget&)>
int FindWhere(sd_bus*, const char* path, const char*, void* userdata, void** found, sd_bus_error*) {
  const auto t = Bridge(userdata).Resolve(path);
  // 0 tells sd-bus that the path has no such interface, and the client gets an error from the bus.
  // 1 together with the bridge in found lets the call through to the handler, which receives that
  // pointer as its userdata.
  if (!t || !Has(*t)) return 0;
  *found = userdata;
  return 1;
}

// The accessibility bus's address: from the environment, else from the
// session bus's launcher.
std::optional<std::string> AccessibilityBusAddress() {
  if (const char* given = std::getenv("AT_SPI_BUS_ADDRESS"); given != nullptr && *given != '\0') return given;
  // Without either variable there is no hint where a session bus might be, so no connection is
  // tried.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr && std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    return std::nullopt;
  }
  sd_bus* session = nullptr;
  if (sd_bus_open_user(&session) < 0) return std::nullopt;
  // Set before the call, which may have to wait for the launcher to be started.
  sd_bus_set_method_call_timeout(session, kCallTimeoutUs);
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
  sd_bus_message* reply = nullptr;
  std::optional<std::string> address;
  if (sd_bus_call_method(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", &error, &reply, "") >=
      0) {
    const char* text = nullptr;
    // The text belongs to the reply, so it is copied before the reply is released. An empty
    // address counts as none.
    if (sd_bus_message_read(reply, "s", &text) >= 0 && text != nullptr && *text != '\0') address = text;
    sd_bus_message_unref(reply);
  }
  sd_bus_error_free(&error);
  // The session bus was needed for this one question; the accessibility bus is a connection of its
  // own.
  sd_bus_flush_close_unref(session);
  return address;
}

}  // namespace

// --- AtspiBridge -------------------------------------------------------------

std::unique_ptr<AtspiBridge> AtspiBridge::Open(IAtspiHost& host) {
  // Each failure here gives null, with which the caller carries on without accessibility.
  const std::optional<std::string> address = AccessibilityBusAddress();
  if (!address) return nullptr;
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  // These settings have to come before sd_bus_start. Being a bus client makes sd-bus greet the bus
  // daemon and receive the unique name that Register asks for.
  if (sd_bus_set_address(bus, address->c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_set_method_call_timeout(bus, kCallTimeoutUs) < 0 || sd_bus_start(bus) < 0) {
    // Up to here the bus belongs to this function. Once the bridge is made, its destructor closes
    // the bus, also when Register fails.
    sd_bus_unref(bus);
    return nullptr;
  }
  std::unique_ptr<AtspiBridge> bridge(new AtspiBridge(&host, bus));
  if (!bridge->Register()) return nullptr;
  return bridge;
}

// Serves the objects over a given connection, without a unique name and without the registry. The
// bridge takes the bus over at once: when this returns null, the bus has already been closed.
std::unique_ptr<AtspiBridge> AtspiBridge::ForPeer(sd_bus* bus, IAtspiHost* host) {
  std::unique_ptr<AtspiBridge> bridge(new AtspiBridge(host, bus));
  if (!bridge->RegisterObjects()) return nullptr;
  return bridge;
}

AtspiBridge::AtspiBridge(IAtspiHost* host, sd_bus* bus) : host_(host), bus_(bus) {}

AtspiBridge::~AtspiBridge() {
  // The slots go first, so that no handler can be called with a bridge that is half destroyed.
  // Closing then sends what is still queued.
  for (sd_bus_slot* slot : slots_) sd_bus_slot_unref(slot);
  sd_bus_flush_close_unref(bus_);
}

// Registers one table per interface for the whole path prefix instead of one object per element.
// Elements can then come and go without any registration, as the find callback decides for each
// call whether the path is alive.
bool AtspiBridge::RegisterObjects() {
  const struct {
    const char* name;
    const sd_bus_vtable* table;
    sd_bus_object_find_t find;
  } interfaces[] = {{"org.a11y.atspi.Accessible", kAccessible, FindWhere<AnyObject>},
                    {"org.a11y.atspi.Application", kApplication, FindWhere<IsApplication>},
                    {"org.a11y.atspi.Component", kComponent, FindWhere<IsElement>},
                    {"org.a11y.atspi.Action", kAction, FindWhere<HasAction>},
                    {"org.a11y.atspi.Selection", kSelection, FindWhere<HasSelection>}};
  for (const auto& i : interfaces) {
    sd_bus_slot* slot = nullptr;
    // On failure the slots added so far stay in the list and are released by the destructor.
    if (sd_bus_add_fallback_vtable(bus_, &slot, kPrefix, i.name, i.table, i.find, this) < 0) return false;
    slots_.push_back(slot);
  }
  sd_bus_slot* cache = nullptr;
  if (sd_bus_add_object_vtable(bus_, &cache, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", kCache, this) < 0) {
    return false;
  }
  slots_.push_back(cache);
  return true;
}

bool AtspiBridge::Register() {
  const char* unique = nullptr;
  // Needed before anything else, because each reference the bridge sends starts with this name.
  if (sd_bus_get_unique_name(bus_, &unique) < 0 || unique == nullptr) return false;
  uniqueName_ = unique;
  // The objects must be in place before Embed, as the registry may ask about the application as
  // soon as it knows of it.
  if (!RegisterObjects()) return false;
  // The registry embeds the application under the desktop and answers the
  // desktop's reference.
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
  sd_bus_message* reply = nullptr;
  // This call waits for the answer, up to the time limit set in Open. It passes the reference of
  // our root object, by which the registry then finds the application.
  const int r = sd_bus_call_method(bus_, kRegistry, kRootPath, "org.a11y.atspi.Socket", "Embed", &error, &reply, "(so)",
                                   uniqueName_.c_str(), kRootPath);
  sd_bus_error_free(&error);
  if (r < 0) return false;
  // The desktop, as the registry names it (its usual name until it says).
  desktopName_ = kRegistry;
  desktopPath_ = kRootPath;
  const char* name = nullptr;
  const char* path = nullptr;
  // Both strings point into the reply and are copied before it is released. If the answer cannot
  // be read, the names set above stay.
  if (sd_bus_message_read(reply, "(so)", &name, &path) >= 0 && name != nullptr && path != nullptr) {
    desktopName_ = name;
    desktopPath_ = path;
  }
  sd_bus_message_unref(reply);
  return true;
}

int AtspiBridge::Fd() const { return sd_bus_get_fd(bus_); }

// What sd-bus waits for changes with its queue, so this must be asked anew before each poll. An
// error gives 0, that is, no events.
short AtspiBridge::PollEvents() const {
  const int events = sd_bus_get_events(bus_);
  return static_cast<short>(events < 0 ? 0 : events);
}

int AtspiBridge::TimeoutMs() const {
  // A slice that stopped early may have left calls that sd-bus has already
  // read off the socket: the descriptor will not wake the loop for them.
  if (unfinished_) return 0;
  std::uint64_t until = 0;
  // -1 lets the poll wait without a limit; UINT64_MAX is how sd-bus says that it has no deadline.
  if (sd_bus_get_timeout(bus_, &until) < 0 || until == UINT64_MAX) return -1;
  // The deadline from sd-bus is a point in time on this clock, in microseconds, and not a
  // duration.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t nowUs =
      static_cast<std::uint64_t>(now.tv_sec) * 1000000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
  if (until <= nowUs) return 0;
  // Rounded up to whole milliseconds: 1500 microseconds left give 2. Rounding down would wake the
  // loop before the deadline, with nothing to do yet. The limit of one minute keeps the value well
  // within an int; the loop then simply asks again.
  return static_cast<int>(std::min<std::uint64_t>((until - nowUs + 999) / 1000, 60000));
}

namespace {

std::uint64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
}

}  // namespace

bool AtspiBridge::Process() {
  // One slice: the window system's loop reads input and paints between two
  // slices, so a flood of calls never holds up the user.
  const std::uint64_t end = MonotonicMicroseconds() + kSliceMicroseconds;
  // Stays false when the slice ends by count or by time, which means that messages may still be
  // waiting.
  bool drained = false;
  for (int i = 0; i < kSliceCalls; ++i) {
    // Handles at most one message per call: 0 means that nothing is left to do, a positive number
    // that there may be more.
    const int r = sd_bus_process(bus_, nullptr);
    if (r < 0) return false;  // the bus is gone
    if (r == 0) {
      drained = true;
      break;
    }
    ++handledSinceTrim_;
    // The clock is looked at after a message, not before it, so a slice gets at least one step
    // done even when that step alone takes too long.
    if (MonotonicMicroseconds() >= end) break;
  }
  // TimeoutMs reads this and makes the next poll return at once.
  unfinished_ = !drained;
  // A flood leaves the heap large and mostly free; once it is answered and
  // every reply has left (a client that reads late keeps them queued here),
  // the free part goes back to the system.
  std::uint64_t queued = 0;
  // Trimming has a cost, so it is done after a large number of calls and not for single ones. The
  // count starts again whenever the queue is found empty, so small bursts with pauses between them
  // do not add up. A failure to read the queue length counts as empty.
  if (drained && (sd_bus_get_n_queued_write(bus_, &queued) < 0 || queued == 0)) {
    if (handledSinceTrim_ >= kTrimAfterCalls) malloc_trim(0);
    handledSinceTrim_ = 0;
  }
  // What the calls asked for, now that they are answered; an element gone
  // in the meantime is skipped.
  std::vector<TLater> due = std::move(later_);
  // The jobs were moved out first because an action may itself add jobs or close a form, and both
  // change later_. What it adds waits for the next Process. The clear makes sure the list is
  // empty, which a move alone does not promise.
  later_.clear();
  for (TLater& job : due) {
    for (const TForm& entry : forms_) {
      if (entry.serial != job.serial) continue;
      // The element is looked up again by serial and id. If the form has closed or the element has
      // left since the call, the job is dropped without a word, as its caller already has an
      // answer.
      if (const auto element = TAccElement::Find(*entry.form, job.id)) job.action(*element);
      // Leave the loop right after the action: it may have shown or closed a form, and the
      // iterator into forms_ would no longer be valid.
      break;
    }
  }
  // What is left to send goes out as the socket takes it, from the loop's
  // poll (PollEvents asks for POLLOUT): never waited for here, since a
  // client that does not read its replies would freeze the program.
  return sd_bus_is_open(bus_) > 0;
}

// Keeps the serial and the id and not the element, which might be gone when the job runs. The
// target must be an element, not the application.
void AtspiBridge::Later(const TTarget& target, std::function<void(const TAccElement&)> action) {
  later_.push_back({target.serial, target.element->Id(), std::move(action)});
}

std::optional<AtspiBridge::TTarget> AtspiBridge::Resolve(const char* path) const {
  if (path == nullptr) return std::nullopt;
  const std::size_t prefix = std::strlen(kPrefix);
  // The slash is tested as well, so that a longer name that merely begins like the prefix is
  // refused, and so is the bare prefix.
  if (std::strncmp(path, kPrefix, prefix) != 0 || path[prefix] != '/') return std::nullopt;
  const char* rest = path + prefix + 1;
  TTarget t;
  // The root is a fixed name and has neither form nor element; handlers that accept it must test
  // the application flag before they touch the element.
  if (std::strcmp(rest, "root") == 0) {
    t.application = true;
    return t;
  }
  const std::optional<TElementPath> parsed = ParseElementPath(rest);
  if (!parsed) return std::nullopt;
  for (const TForm& entry : forms_) {
    // Serials are not used twice, so a path from before a form was closed does not lead to the
    // same form shown again.
    if (entry.serial != parsed->serial) continue;
    t.form = entry.form;
    t.serial = entry.serial;
    t.element = TAccElement::Find(*entry.form, parsed->id);
    // The form is still there but the element has left it; callers treat this like an unknown
    // path.
    if (!t.element) return std::nullopt;
    return t;
  }
  return std::nullopt;
}

std::string AtspiBridge::PathOf(const TAccElement& element) const {
  for (const TForm& entry : forms_) {
    // The form is recognised by its address. An element of a form that is not shown, or already
    // taken off the list, gets the null path.
    if (entry.form == &element.Form()) return ElementPath(entry.serial, element.Id());
  }
  return kNullPath;
}

void AtspiBridge::AppendReference(sd_bus_message* m, const std::string& path) const {
  // A reference is our bus name together with the path, since a path alone means nothing to
  // another program.
  sd_bus_message_append(m, "(so)", uniqueName_.c_str(), path.c_str());
}

std::vector<TCustomForm*> AtspiBridge::Forms() const {
  std::vector<TCustomForm*> out;
  for (const TForm& entry : forms_) out.push_back(entry.form);
  return out;
}

bool AtspiBridge::IsActive(const TCustomForm& form) const {
  for (const TForm& entry : forms_) {
    if (entry.form == &form) return entry.active;
  }
  return false;
}

std::optional<TRect> AtspiBridge::WindowRect(TRoot& root) const {
  // A bridge without a host cannot place windows, so elements have no extents and nothing is found
  // at a point.
  if (host_ == nullptr) return std::nullopt;
  const std::optional<TAtspiWindow> window = host_->WindowOf(root);
  if (!window) return std::nullopt;
  // Where the host cannot tell the position of a window, (0, 0) stands in, and the coordinates are
  // then relative to the window.
  const TPoint origin = window->origin.value_or(TPoint{});
  return TRect{origin.X, origin.Y, origin.X + window->width, origin.Y + window->height};
}

std::optional<TRect> AtspiBridge::ScreenRect(const TAccElement& element) const {
  const TAccBounds bounds = element.Bounds();
  // No root means that the element is not shown at present, which is different from being shown
  // with an empty rectangle.
  if (bounds.root == nullptr) return std::nullopt;
  INativeWindow* native = bounds.root->Native();
  if (native == nullptr) return std::nullopt;
  const std::optional<TRect> window = WindowRect(*bounds.root);
  if (!window) return std::nullopt;
  // Rounded as painting rounds, and cut to the window where it reaches past
  // it (a drop-down is sized from the form's edges).
  TRect r = DeviceRect(bounds.rect, native->Scale());
  // In a window of 300 x 200, an element from x 250 to 340 is reported as 250 to 300. One that
  // lies wholly outside has an empty intersection and keeps its uncut rectangle.
  if (const TRect seen = r.Intersect({0, 0, window->Width(), window->Height()}); !seen.IsEmpty()) r = seen;
  return TRect{r.Left + window->Left, r.Top + window->Top, r.Right + window->Left, r.Bottom + window->Top};
}

std::optional<TPoint> AtspiBridge::FormOrigin(TCustomForm& form) const {
  // Measured from the form's own element and not from the window, so that window coordinates and
  // extents are derived in the same way.
  const std::optional<TRect> r = ScreenRect(TAccElement(form));
  if (!r) return std::nullopt;
  return TPoint{r->Left, r->Top};
}

// The pointer is good until a form is added or removed, because that may move the entries.
AtspiBridge::TForm* AtspiBridge::Entry(const TCustomForm& form) {
  for (TForm& entry : forms_) {
    if (entry.form == &form) return &entry;
  }
  return nullptr;
}

void AtspiBridge::FormShown(TCustomForm& form) {
  // A second call for a form already shown changes nothing, so it keeps its serial and its paths.
  if (Entry(form) != nullptr) return;
  // Starts as inactive and without a focused element (-1); FormActivation and Event fill these in.
  forms_.push_back(TForm{&form, nextSerial_++, false, -1, {}});
  TForm& entry = forms_.back();
  // The states as they are now, so that later changes are told as changes.
  std::vector<TAccElement> pending{TAccElement(form)};
  // Walks the whole tree with a list of its own instead of recursion. The order does not matter
  // here, as the states are stored by id.
  while (!pending.empty()) {
    const TAccElement e = pending.back();
    pending.pop_back();
    // The flag for an active window is false in each stored set, here and later. Stored and fresh
    // sets therefore compare equal unless the element itself changed.
    entry.states[e.Id()] = AtspiStatesOf(e.States(), false);
    for (const TAccElement& child : e.Children()) pending.push_back(child);
  }
  const std::string path = PathOf(TAccElement(form));
  // The new form stands last in the list, so its index among the application's children is the
  // size minus 1.
  Emit(kRootPath, "org.a11y.atspi.Event.Object", "ChildrenChanged", "add", static_cast<std::int32_t>(forms_.size() - 1),
       0, nullptr, &path);
  // Sends the signal now rather than at the loop's next turn.
  sd_bus_flush(bus_);
}

void AtspiBridge::FormGone(TCustomForm& form) {
  const auto it = std::find_if(forms_.begin(), forms_.end(), [&](const TForm& e) { return e.form == &form; });
  if (it == forms_.end()) return;
  // The path and the index must be taken before the entry is erased, because PathOf looks the form
  // up in that list. The form itself must still be alive at this point.
  const std::string path = PathOf(TAccElement(form));
  const auto index = static_cast<std::int32_t>(it - forms_.begin());
  const int serial = it->serial;
  forms_.erase(it);
  // Jobs for the closed form are dropped, since they could no longer find their element.
  std::erase_if(later_, [&](const TLater& job) { return job.serial == serial; });
  // From here on its paths answer errors.
  Emit(kRootPath, "org.a11y.atspi.Event.Object", "ChildrenChanged", "remove", index, 0, nullptr, &path);
  sd_bus_flush(bus_);
}

void AtspiBridge::FormActivation(TCustomForm& form, bool active) {
  TForm* entry = Entry(form);
  // Told once per change: the same state reported twice sends nothing.
  if (entry == nullptr || entry->active == active) return;
  // Set before the events below are sent, because Event holds back a control's focus while the
  // window counts as inactive.
  entry->active = active;
  const std::string path = PathOf(TAccElement(form));
  // The element loses its focus on the bus before the window reports itself inactive. Forgetting
  // the id lets the same element be announced afresh when the window returns.
  if (!active && entry->focusedId >= 0) {
    if (const auto old = TAccElement::Find(form, entry->focusedId)) StateChanged(PathOf(*old), "focused", false);
    entry->focusedId = -1;
  }
  StateChanged(path, "active", active);
  const std::string name = form.Caption;
  Emit(path, "org.a11y.atspi.Event.Window", active ? "Activate" : "Deactivate", "", 0, 0, &name);
  if (active) {
    // The focus comes back with the window.
    if (const auto focus = TAccElement::Focus(form)) Event(form, TAccEvent::Focus, focus->Id());
  }
}

void AtspiBridge::Event(TCustomForm& form, TAccEvent event, int id) {
  TForm* entry = Entry(form);
  if (entry == nullptr) return;
  // The id may belong to an element that has left since the event was raised; there is nothing to
  // tell about it then.
  const std::optional<TAccElement> element = TAccElement::Find(form, id);
  if (!element) return;
  const std::string path = PathOf(*element);
  switch (event) {
    case TAccEvent::Focus: {
      // The form's own element, which has no control, passes this test even while the window is
      // inactive.
      if (!entry->active && element->Control() != nullptr) break;  // told when the window comes back
      // The old element gives up the focus before the new one takes it, so that a client following
      // the signals does not see two at once. The same element focused again skips this step but
      // is announced once more.
      if (entry->focusedId >= 0 && entry->focusedId != id) {
        if (const auto old = TAccElement::Find(form, entry->focusedId)) {
          StateChanged(PathOf(*old), "focused", false);
          entry->states[old->Id()] = AtspiStatesOf(old->States(), false);
        }
      }
      entry->focusedId = id;
      // Focus is not among the states that EmitStateDiff tells, so the record is renewed and the
      // signal sent by hand here.
      entry->states[id] = AtspiStatesOf(element->States(), false);
      StateChanged(path, "focused", true);
      Emit(path, "org.a11y.atspi.Event.Focus", "Focus", "", 0, 0);
      break;
    }
    case TAccEvent::Selection: {
      EmitStateDiff(*entry, *element);
      // The row reports its own change of state, and the list around it that its selection is a
      // different one.
      if (const auto parent = element->Parent()) {
        Emit(PathOf(*parent), "org.a11y.atspi.Event.Object", "SelectionChanged", "", 0, 0);
      }
      break;
    }
    case TAccEvent::ValueChange:
    case TAccEvent::NameChange: {
      // On the bus a combo box is named by its current entry, so a change of value is told as a
      // change of name, with the same text that NameOf gives to a direct question.
      TTarget t;
      t.form = &form;
      t.element = element;
      const std::string name = NameOf(t);
      Emit(path, "org.a11y.atspi.Event.Object", "PropertyChange", "accessible-name", 0, 0, &name);
      break;
    }
    case TAccEvent::Show:
    case TAccEvent::Hide:
      // The drop-down list appears or goes; its rows with it.
      EmitStateDiff(*entry, *element);
      // The rows are compared one by one, since their visible and showing states turn with the
      // list and clients keep states per element.
      for (const TAccElement& child : element->Children()) EmitStateDiff(*entry, child);
      break;
    case TAccEvent::StateChange: EmitStateDiff(*entry, *element); break;
  }
}

void AtspiBridge::ChildrenChanged(TCustomForm& form, int containerId, const TAccChildChange& change) {
  TForm* entry = Entry(form);
  if (entry == nullptr) return;
  const std::optional<TAccElement> container = TAccElement::Find(form, containerId);
  if (!container) return;
  // From the ids alone: a child that left can no longer be found.
  const std::string childPath = ElementPath(entry->serial, change.childId);
  if (change.added) {
    // Recorded at once, so that the first later change of this child has something to be compared
    // with.
    if (const auto child = TAccElement::Find(form, change.childId)) {
      entry->states[change.childId] = AtspiStatesOf(child->States(), false);
    }
  } else {
    // The record goes with the child. If the id came back, the new element would otherwise be
    // compared with the states of the old one.
    entry->states.erase(change.childId);
    // The next focus event then does not try to take the focus from an element that no longer
    // exists.
    if (entry->focusedId == change.childId) entry->focusedId = -1;
  }
  Emit(PathOf(*container), "org.a11y.atspi.Event.Object", "ChildrenChanged", change.added ? "add" : "remove",
       change.index, 0, nullptr, &childPath);
}

void AtspiBridge::EmitStateDiff(TForm& entry, const TAccElement& element) {
  // These are the states whose changes are told here; a change in any other one is recorded
  // without a signal. Active and focused are sent by FormActivation and Event.
  static constexpr struct {
    TAtspiState state;
    const char* name;
  } kTold[] = {{TAtspiState::Expanded, "expanded"}, {TAtspiState::Collapsed, "collapsed"},
               {TAtspiState::Pressed, "pressed"},   {TAtspiState::Selected, "selected"},
               {TAtspiState::Enabled, "enabled"},   {TAtspiState::Sensitive, "sensitive"},
               {TAtspiState::Visible, "visible"},   {TAtspiState::Showing, "showing"}};
  const TAtspiStateSet now = AtspiStatesOf(element.States(), false);
  const auto known = entry.states.find(element.Id());
  // Without an earlier record nothing can be called a change, so the states are stored below and
  // no signal is sent.
  if (known != entry.states.end()) {
    const std::string path = PathOf(element);
    for (const auto& told : kTold) {
      // If the record lacks Pressed and the element now has it, one signal "pressed" with the
      // value 1 goes out; states that are the same in both sets stay silent.
      if (Has(now, told.state) != Has(known->second, told.state)) StateChanged(path, told.name, Has(now, told.state));
    }
  }
  // Stored after the loop, because the old set is what the loop compares with.
  entry.states[element.Id()] = now;
}

void AtspiBridge::StateChanged(const std::string& path, const char* state, bool on) {
  Emit(path, "org.a11y.atspi.Event.Object", "StateChanged", state, on ? 1 : 0, 0);
}

void AtspiBridge::Emit(const std::string& path, const char* iface, const char* member, const std::string& detail,
                       std::int32_t detail1, std::int32_t detail2, const std::string* text,
                       const std::string* reference) {
  sd_bus_message* m = nullptr;
  // Events are sent as far as possible: one that cannot be built or sent is dropped, and the
  // caller does not learn of it.
  if (sd_bus_message_new_signal(bus_, &m, path.c_str(), iface, member) < 0) return;
  // The body follows the layout of AT-SPI events: a detail string, two numbers, one variant and a
  // dictionary. Once a step has failed, the later ones are skipped and the message is released
  // unsent.
  int r = sd_bus_message_append(m, "sii", detail.c_str(), detail1, detail2);
  if (r >= 0) {
    // The variant holds the text if there is one, else a reference to an object, else the number 0
    // as a filler, as the layout needs some value there. A text wins if both are given.
    if (text != nullptr) {
      r = sd_bus_message_append(m, "v", "s", text->c_str());
    } else if (reference != nullptr) {
      r = sd_bus_message_open_container(m, 'v', "(so)");
      if (r >= 0) AppendReference(m, *reference);
      if (r >= 0) r = sd_bus_message_close_container(m);
    } else {
      r = sd_bus_message_append(m, "v", "i", 0);
    }
  }
  // The dictionary at the end stays empty; the 0 is its number of entries.
  if (r >= 0) r = sd_bus_message_append(m, "a{sv}", 0);
  if (r >= 0) sd_bus_send(bus_, m, nullptr);
  sd_bus_message_unref(m);
}

}  // namespace ui::atspi
