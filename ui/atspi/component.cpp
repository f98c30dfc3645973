// org.a11y.atspi.Component, on every element: where it is, what is at a
// point, the focus.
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

// AT-SPI2's coordinate kinds and layers.
constexpr std::uint32_t kCoordScreen = 0;
// Any coordinate value other than the screen's and the window's is taken as relative to the
// parent, so an unknown kind is answered and not refused.
constexpr std::uint32_t kCoordWindow = 1;
constexpr std::uint32_t kLayerWidget = 3;
constexpr std::uint32_t kLayerPopup = 5;
constexpr std::uint32_t kLayerWindow = 7;

// The element's rectangle in the asked coordinates, zero when it is not shown.
TRect ExtentsOf(const AtspiBridge& b, const TTarget& t, std::uint32_t coords) {
  // Every kind starts from the screen rectangle and differs only in the origin taken off it. With
  // the element at 110, 220 to 160, 240 and its parent at 100, 200, the parent-relative answer is
  // 10, 20 to 60, 40.
  const std::optional<TRect> screen = b.ScreenRect(*t.element);
  if (!screen) return {};
  // Stays 0, 0 when the form's origin is not known or the parent is missing or not shown; the
  // answer is then the plain screen rectangle.
  TPoint origin{};
  if (coords == kCoordWindow) {
    if (const auto o = b.FormOrigin(*t.form)) origin = *o;
  } else if (coords != kCoordScreen) {
    // Relative to the parent's extents.
    if (const auto parent = t.element->Parent()) {
      if (const auto p = b.ScreenRect(*parent)) origin = {p->Left, p->Top};
    }
  }
  // Both edges move by the same amount, so width and height are the same in every coordinate kind.
  return {screen->Left - origin.X, screen->Top - origin.Y, screen->Right - origin.X, screen->Bottom - origin.Y};
}

int GetExtents(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  std::uint32_t coords = 0;
  // A negative result returned from a handler makes sd-bus answer the call with an error.
  if (const int r = sd_bus_message_read(m, "u", &coords); r < 0) return r;
  const TRect r = ExtentsOf(Bridge(userdata), *t, coords);
  // One struct of four numbers, left, top, width and height, where GetPosition and GetSize each
  // reply with two separate values.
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
  // The size does not depend on the coordinate kind; the screen's needs no origin looked up.
  const TRect r = ExtentsOf(Bridge(userdata), *t, kCoordScreen);
  return sd_bus_reply_method_return(m, "ii", r.Width(), r.Height());
}

// A point in the asked coordinates, on the screen.
TPoint ScreenPoint(const AtspiBridge& b, const TTarget& t, std::int32_t x, std::int32_t y, std::uint32_t coords) {
  // The inverse of ExtentsOf: it adds the origin that ExtentsOf takes off, with the same fallback
  // to 0, 0. The two must change together, or a position read from GetExtents would no longer hit
  // the same element here.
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
  // Left and top belong to the rectangle, right and bottom do not, so two elements that share an
  // edge never both claim a point on it: 10 to 20 holds 10 and 19 but not 20. An element that is
  // not shown contains nothing.
  const bool inside = r && p.X >= r->Left && p.X < r->Right && p.Y >= r->Top && p.Y < r->Bottom;
  // sd-bus takes a "b" argument as an int.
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
  std::vector<TRoot*> roots;
  if (TPopupRoot* popup = t->form->OpenedPopup()) roots.push_back(popup);
  roots.push_back(t->form);
  for (TRoot* root : roots) {
    INativeWindow* native = root->Native();
    if (native == nullptr) continue;
    const std::optional<TRect> area = b.WindowRect(*root);
    // A root is searched only where its window holds the point, so a point beside the open
    // drop-down goes on to the form.
    if (!area || p.X < area->Left || p.Y < area->Top || p.X >= area->Right || p.Y >= area->Bottom) continue;
    const float scale = native->Scale();
    // The hit test works in the root's own units, so the window's corner is taken off first and
    // the scale divided out after: x 130 in a window at 100 with scale 1.5 is 20 units.
    const TPointF units{static_cast<float>(p.X - area->Left) / scale, static_cast<float>(p.Y - area->Top) / scale};
    hit = TAccElement::At(*t->form, *root, units);
    // With no element of the drop-down at the point, the form is tried next.
    if (hit) break;
  }
  // The child of the asked element that holds the point.
  while (hit) {
    // The hit may lie several levels below the asked element, so climb until the parent is the
    // asked one.
    const std::optional<TAccElement> parent = hit->Parent();
    if (parent && *parent == *t->element) return ReplyReference(m, b, b.PathOf(*hit));
    hit = parent;
  }
  // Reached when nothing was hit, when the hit lies outside the asked element, and when it is the
  // asked element itself: a point on none of its children gives the null reference.
  return ReplyReference(m, b, kNullPath);
}

int GrabFocus(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  // The reply says whether the focus will be asked for, not whether it has moved: the action runs
  // only after this answer.
  const bool can = t->element->Actionable() && (t->element->States() & asFocusable) != 0;
  // The lambda captures nothing and uses the element it is handed, because `t` ends with this
  // call.
  if (can) Bridge(userdata).Later(*t, [](const TAccElement& e) { e.Select(asfTakeFocus); });
  return sd_bus_reply_method_return(m, "b", static_cast<int>(can));
}

int GetLayer(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  std::uint32_t layer = kLayerWidget;
  // An element without a control is on the window layer whatever its root. One whose root is not
  // the form lies in a drop-down, and one without a root stays on the widget layer.
  if (t->element->Control() == nullptr) {
    layer = kLayerWindow;
  } else if (const TAccBounds bounds = t->element->Bounds(); bounds.root != nullptr && bounds.root != t->form) {
    layer = kLayerPopup;
  }
  return sd_bus_reply_method_return(m, "u", layer);
}

int GetMDIZOrder(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "n", 0); }
// The literal must be a double: a "d" is read from the variable arguments as one, and an int there
// would be misread.
int GetAlpha(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "d", 1.0); }

// The signatures here must agree with what each handler reads and replies; the compiler does not
// compare them.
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

// The handlers above use `t->element` without a check, so the interface must stay off the
// application, which is no element.
bool IsElement(const TTarget& t) { return !t.application; }

}  // namespace

// The extern declaration in interfaces.h is what lets other files link to this const object; the
// table and the test stay private to this file.
const TInterface kComponentInterface{"org.a11y.atspi.Component", kComponent, IsElement};

}  // namespace ui::atspi
