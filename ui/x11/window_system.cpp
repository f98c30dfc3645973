#include "ui/x11/window_system.h"

#include <malloc.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "ui/core/errors.h"
#include "ui/core/resources.h"
#include "ui/core/saturate.h"
#include "ui/core/textcase.h"
#include "ui/graphics/window_place.h"
#include "ui/x11/icon.h"
#include "ui/x11/rules.h"
#include "ui/x11/xcb_helpers.h"

namespace ui::x11 {

namespace {

// The process ends with this code when the display connection is lost.
constexpr int kExitDisplayLost = 1;

// Mod1 is taken as Alt. The word also carries the mouse buttons held down, and those bits are
// dropped here.
TShiftState ShiftOf(std::uint16_t state) {
  TShiftState s = 0;
  if ((state & XCB_MOD_MASK_SHIFT) != 0) s |= ssShift;
  if ((state & XCB_MOD_MASK_CONTROL) != 0) s |= ssCtrl;
  if ((state & XCB_MOD_MASK_1) != 0) s |= ssAlt;
  return s;
}

// One notch of a wheel, as on Windows.
constexpr int kWheelDelta = 120;

}  // namespace

// --- NativeWindow -----------------------------------------------------------

NativeWindow::NativeWindow(X11WindowSystem& system, TRoot& root)
    : system_(system), root_(root), id_(xcb_generate_id(system.Connection())), scale_(system.CurrentScale()) {}

// The root and windows_ forget the window first, so no later call or event reaches an object that
// is going. The server's window is destroyed only if it still exists there. All this uses the
// connection, so windows must go before it is closed.
NativeWindow::~NativeWindow() {
  root_.SetNative(nullptr);
  system_.Unregister(*this);
  if (!destroyed_) xcb_destroy_window(system_.Connection(), id_);
  xcb_flush(system_.Connection());
}

// From device pixels to the units the controls work in: at scale 1.5 the pixel (150, 75) is the
// point (100, 50).
TPointF NativeWindow::ToUnits(int x, int y) const {
  return {static_cast<float>(x) / scale_, static_cast<float>(y) / scale_};
}

// The new size is stored before the call to InvalidateDevice, which cuts to width_ and height_. An
// unchanged size returns early, so a window that merely moves is not painted again.
void NativeWindow::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  InvalidateDevice({0, 0, width, height});
}

// Takes units. At scale 1.5 an extent from 10 to 21 is 15 to 31.5 in pixels and becomes 14 to 33.
// The result may reach past the window's edge; InvalidateDevice cuts it off.
void NativeWindow::Invalidate(float left, float top, float right, float bottom) {
  // Whole pixels that the rectangle touches, one more on each side for
  // antialiased edges.
  InvalidateDevice({FloorToInt(SaturateDevice(left * scale_)) - 1, FloorToInt(SaturateDevice(top * scale_)) - 1,
                    CeilToInt(SaturateDevice(right * scale_)) + 1, CeilToInt(SaturateDevice(bottom * scale_)) + 1});
}

void NativeWindow::InvalidateDevice(const TRect& r) { dirty_ = dirty_.Union(r.Intersect({0, 0, width_, height_})); }

void NativeWindow::PaintPending() {
  // Until the server first shows the window, drawing on it would be lost or
  // drawn again when it is: what is due waits for the first exposure.
  if (!exposed_) return;
  const TRect dirty = dirty_.Intersect({0, 0, width_, height_});
  dirty_ = {};
  if (dirty.IsEmpty()) return;
  root_.PaintDirty(dirty, kBandPixels,
                   [this](const TRect& band, const TBitmap& pixels) { system_.PutBand(id_, band, pixels); });
  painted_ = true;
}

void NativeWindow::Handle(const xcb_generic_event_t& event) {
  switch (event.response_type & 0x7F) {
    case XCB_EXPOSE: {
      const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
      exposed_ = true;
      InvalidateDevice({e.x, e.y, e.x + e.width, e.y + e.height});
      break;
    }
    case XCB_MOTION_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
      root_.MouseMove(ShiftOf(e.state), ToUnits(e.event_x, e.event_y));
      break;
    }
    case XCB_ENTER_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_enter_notify_event_t&>(event);
      root_.MouseMove(ShiftOf(e.state), ToUnits(e.event_x, e.event_y));
      break;
    }
    case XCB_LEAVE_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_leave_notify_event_t&>(event);
      // A grab moves no pointer: only a real departure ends the hover.
      if (e.mode == XCB_NOTIFY_MODE_NORMAL) root_.MouseLeave();
      break;
    }
    case XCB_BUTTON_PRESS: {
      const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
      const TPointF p = ToUnits(e.event_x, e.event_y);
      switch (e.detail) {
        case 1: root_.MouseDown(TMouseButton::Left, ShiftOf(e.state), p); break;
        case 2: root_.MouseDown(TMouseButton::Middle, ShiftOf(e.state), p); break;
        case 3: root_.MouseDown(TMouseButton::Right, ShiftOf(e.state), p); break;
        case 4: root_.MouseWheel(ShiftOf(e.state), kWheelDelta, p); break;
        case 5: root_.MouseWheel(ShiftOf(e.state), -kWheelDelta, p); break;
        default: break;  // 6 and 7 scroll sideways: no control does
      }
      break;
    }
    case XCB_BUTTON_RELEASE: {
      const auto& e = reinterpret_cast<const xcb_button_release_event_t&>(event);
      const TPointF p = ToUnits(e.event_x, e.event_y);
      switch (e.detail) {
        case 1: root_.MouseUp(TMouseButton::Left, ShiftOf(e.state), p); break;
        case 2: root_.MouseUp(TMouseButton::Middle, ShiftOf(e.state), p); break;
        case 3: root_.MouseUp(TMouseButton::Right, ShiftOf(e.state), p); break;
        default: break;  // a wheel's release follows its press at once
      }
      break;
    }
    default: break;
  }
}

// --- FormWindow -------------------------------------------------------------

FormWindow::FormWindow(X11WindowSystem& system, TCustomForm& form) : NativeWindow(system, form), form_(form) {
  xcb_connection_t* c = system.Connection();
  const xcb_screen_t& screen = system.Screen();
  // The designed place and client size are in units: the screen's scale
  // turns them into pixels.
  const int w = std::max(1, RoundToInt(SaturateDevice(static_cast<float>(form.ClientWidth) * scale_)));
  const int h = std::max(1, RoundToInt(SaturateDevice(static_cast<float>(form.ClientHeight) * scale_)));
  int x = 0;
  int y = 0;
  bool placed = false;
  if (form.Position == TFormPosition::Designed) {
    x = RoundToInt(SaturateDevice(static_cast<float>(form.Left) * scale_));
    y = RoundToInt(SaturateDevice(static_cast<float>(form.Top) * scale_));
    // Moved in where the designed place would leave part of it off the
    // monitor's work area (a large scale on a small screen).
    const TRect fitted = FitInWorkArea({x, y, x + w, y + h}, system.WorkAreaFor({x, y, x + w, y + h}));
    x = fitted.Left;
    y = fitted.Top;
    placed = true;
  } else if (form.Position == TFormPosition::ScreenCenter || form.Position == TFormPosition::DesktopCenter ||
             form.Position == TFormPosition::MainFormCenter || form.Position == TFormPosition::OwnerFormCenter) {
    x = (screen.width_in_pixels - w) / 2;
    y = (screen.height_in_pixels - h) / 2;
    placed = true;
  }
  screenPlace_ = parentPlace_ = {x, y};
  // No background: every exposed pixel is painted, so nothing flashes.
  const std::uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK;
  const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_GRAVITY_NORTH_WEST,
                                  XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS |
                                      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                      XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                      XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_FOCUS_CHANGE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, id_, screen.root, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual, mask, values);
  width_ = w;
  height_ = h;
  SetProperties();
  if (placed) {
    // Placed by the user's design and by the program.
    const auto hints = PlacedFormSizeHints(x, y, w, h);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        static_cast<std::uint32_t>(hints.size()), hints.data());
  }
  system.Register(*this);
  form.SetNative(this);
}

void FormWindow::SetProperties() {
  xcb_connection_t* c = system_.Connection();
  SetString(c, id_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, Latin1(form_.Caption));
  SetString(c, id_, system_.Atom(X11WindowSystem::kNetWmName), system_.Atom(X11WindowSystem::kUtf8String),
            form_.Caption);
  static constexpr char kClass[] = "tryout\0tryout";  // instance and class, each ending in a zero
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass, kClass);
  const xcb_atom_t deleteWindow = system_.Atom(X11WindowSystem::kWmDeleteWindow);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, system_.Atom(X11WindowSystem::kWmProtocols), XCB_ATOM_ATOM, 32, 1,
                      &deleteWindow);
  const auto pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, system_.Atom(X11WindowSystem::kNetWmPid), XCB_ATOM_CARDINAL, 32, 1,
                      &pid);
  // The process id means something only with the machine it runs on.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    SetString(c, id_, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, host);
  }
  const xcb_atom_t normal = system_.Atom(X11WindowSystem::kNetWmWindowTypeNormal);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, system_.Atom(X11WindowSystem::kNetWmWindowType), XCB_ATOM_ATOM, 32,
                      1, &normal);
  const auto wmHints = FormWmHints();
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                      static_cast<std::uint32_t>(wmHints.size()), wmHints.data());
}

bool FormWindow::SetIconOnce() {
  if (iconSet_ || destroyed_) return false;
  iconSet_ = true;
  xcb_connection_t* c = system_.Connection();
  if (const IResourceSource* resources = GetResourceSource()) {
    if (auto icon = resources->Find("MAINICON")) {
      const std::vector<std::uint32_t> data = NetWmIcon(*icon);
      if (!data.empty()) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, system_.Atom(X11WindowSystem::kNetWmIcon), XCB_ATOM_CARDINAL,
                            32, static_cast<std::uint32_t>(data.size()), data.data());
      }
    }
  }
  return true;
}

// Keeps the form's size in units and changes its pixels: a client area of 800 x 600 going from
// scale 1 to 1.5 asks for 1200 x 900. A change in the resources that leaves the scale alone ends
// at the first line.
void FormWindow::ChangeScale(float scale) {
  if (scale == scale_) return;
  SetScale(scale);
  const int w = std::max(1, RoundToInt(SaturateDevice(static_cast<float>(form_.ClientWidth) * scale_)));
  const int h = std::max(1, RoundToInt(SaturateDevice(static_cast<float>(form_.ClientHeight) * scale_)));
  const std::uint32_t size[] = {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
  // Only a request: the window manager may grant another size. width_ and height_ therefore stay
  // as they are until the configure event brings the real one to SetSize.
  xcb_configure_window(system_.Connection(), id_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  form_.ScaleChanged();
  // Everything at the new scale, as far as the window reaches now; the
  // size the server reports later repaints the rest.
  InvalidateDevice({0, 0, width_, height_});
}

// Settles a focus departure that Handle noted. RunLoop calls it once no event is waiting, so a
// focus that came straight back has already cleared the flag.
void FormWindow::SettleFocus() {
  if (!focusLeaving_) return;
  focusLeaving_ = false;
  xcb_connection_t* c = system_.Connection();
  // Asks the server where the focus is now, at the cost of one round trip. With no reply the focus
  // counts as gone.
  const Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  if (focus && focus->focus == id_) return;  // back already
  form_.Deactivated();
  system_.FormActivation(form_, false);
}

// Takes the events that concern a form alone, such as keys, focus, place and closing, and leaves
// the mouse and exposure to NativeWindow.
void FormWindow::Handle(const xcb_generic_event_t& event) {
  switch (event.response_type & 0x7F) {
    case XCB_KEY_PRESS: {
      const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
      system_.KeyPress(form_, e.detail, e.time);
      break;
    }
    case XCB_FOCUS_IN: {
      const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
      // A drop-down's keyboard grab takes the focus for a while, not from the user.
      if (e.mode == XCB_NOTIFY_MODE_GRAB || e.mode == XCB_NOTIFY_MODE_UNGRAB || e.detail == XCB_NOTIFY_DETAIL_POINTER) {
        break;
      }
      // The focus is back before SettleFocus ran, so the departure noted earlier no longer counts.
      focusLeaving_ = false;
      // A form that has no focused control yet gets one, so that typing has a target from the
      // start.
      if (form_.Focused() == nullptr) form_.FocusNext(false);
      form_.Activated();
      system_.FormActivation(form_, true);
      break;
    }
    case XCB_FOCUS_OUT: {
      const auto& e = reinterpret_cast<const xcb_focus_out_event_t&>(event);
      // The inferior detail means that the focus went to a window inside this one, so the form has
      // not lost it.
      if (e.mode == XCB_NOTIFY_MODE_GRAB || e.mode == XCB_NOTIFY_MODE_UNGRAB || e.detail == XCB_NOTIFY_DETAIL_POINTER ||
          e.detail == XCB_NOTIFY_DETAIL_INFERIOR) {
        break;
      }
      // Decided once the events that came with it are handled: a window
      // manager often moves the focus away and back in one go.
      focusLeaving_ = true;
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      // The window manager tells where the window went on the screen (a sent
      // event, in root coordinates); the server's own events give the place
      // in the parent, the frame under a window manager that has one. A
      // change of either closes the drop-down.
      const bool sent = (event.response_type & 0x80) != 0;
      // The two kinds of event use different origins. A form at (100, 130) on the screen may sit
      // at (5, 30) in its frame; with a single remembered place, the two reports in turn would
      // look like moves and close the drop-down.
      TPoint& last = sent ? screenPlace_ : parentPlace_;
      if (e.x != last.X || e.y != last.Y) {
        last = {e.x, e.y};
        if (TPopupRoot* popup = form_.OpenedPopup()) popup->Dismiss();
      }
      SetSize(e.width, e.height);
      break;
    }
    case XCB_CLIENT_MESSAGE: {
      const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
      // A client message can carry anything, so its type, its format and its first word must all
      // match before it counts as a wish to close.
      if (e.type == system_.Atom(X11WindowSystem::kWmProtocols) && e.format == 32 &&
          e.data.data32[0] == system_.Atom(X11WindowSystem::kWmDeleteWindow)) {
        form_.Close();
      }
      break;
    }
    case XCB_DESTROY_NOTIFY:
      // Another client destroyed the window (xkill, a window manager's
      // "destroy"): the form closes as if asked to, and the window is not
      // destroyed a second time.
      destroyed_ = true;
      // The flag is set before this call, because HideForm and the destructor both read it and the
      // closing may lead to either.
      form_.Close();
      break;
    default: NativeWindow::Handle(event); break;
  }
}

// --- PopupWindow ------------------------------------------------------------

PopupWindow::PopupWindow(X11WindowSystem& system, TPopupRoot& popup, FormWindow& owner, const TPopupPlace& place)
    : NativeWindow(system, popup), popup_(popup), owner_(owner) {
  xcb_connection_t* c = system.Connection();
  const xcb_screen_t& screen = system.Screen();
  // Replaces the scale taken by the base constructor. The rectangle was worked out with this one,
  // and ToUnits must use the same, or clicks would land beside what is drawn.
  scale_ = place.scale;
  const TRect& device = place.rect;
  const int x = device.Left;
  const int y = device.Top;
  const int w = std::max(1, device.Width());
  const int h = std::max(1, device.Height());
  // Not managed by the window manager: no frame, never takes the focus.
  const std::uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_SAVE_UNDER | XCB_CW_EVENT_MASK;
  // The two ones answer override-redirect and save-under, in the order of the mask bits.
  // Save-under hints that the server may keep the pixels beneath, which spares the form a repaint
  // on closing.
  const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1, 1,
                                  XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                      XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                      XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, id_, screen.root, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual, mask, values);
  width_ = w;
  height_ = h;
  const xcb_atom_t dropDown = system.Atom(X11WindowSystem::kNetWmWindowTypeDropDown);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, system.Atom(X11WindowSystem::kNetWmWindowType), XCB_ATOM_ATOM, 32,
                      1, &dropDown);
  // WM_TRANSIENT_FOR names the form it belongs to.
  const xcb_window_t ownerId = owner.Id();
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &ownerId);
  // Registered before it is mapped, so that the first expose event already finds its window.
  system.Register(*this);
  popup.SetNative(this);
  // Mapped before the grabs are asked for: the server refuses a grab for a window that is not
  // viewable.
  xcb_map_window(c, id_);
  // A failure is only recorded. The constructor is still running and popups_ does not hold the
  // window yet, so CloseUngrabbedPopups dismisses it later from the loop.
  grabbed_ = TakeGrabs();
  xcb_flush(c);
}

// Returns true only when both devices are held. Retrying blocks the program, for at most 59 pauses
// of 5 ms, about 0.3 seconds, plus the round trips.
bool PopupWindow::TakeGrabs() {
  xcb_connection_t* c = system_.Connection();
  // Pointer and keyboard go through the drop-down while it is open. Events
  // in the program's own windows still go to them (the form closes the
  // drop-down on a click of its own); a click anywhere else comes here,
  // outside the drop-down, and closes it.
  const auto pointerEvents = static_cast<std::uint16_t>(XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                                        XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                                        XCB_EVENT_MASK_LEAVE_WINDOW);
  // Both are asked for in one round trip; whichever another client still
  // holds is asked for again (NextGrabStep).
  bool pointerTaken = false;
  bool keyboardTaken = false;
  std::uint8_t pointerStatus = kGrabSuccess;
  std::uint8_t keyboardStatus = kGrabSuccess;
  // The loop has no condition of its own: it ends when both are taken or when NextGrabStep gives
  // up on either, which happens at the last attempt at the latest.
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0) ::usleep(static_cast<useconds_t>(kGrabRetryMs) * 1000);
    const xcb_grab_pointer_cookie_t pointerCookie =
        pointerTaken ? xcb_grab_pointer_cookie_t{}
                     : xcb_grab_pointer(c, 1, id_, pointerEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                        XCB_NONE, XCB_CURRENT_TIME);
    const xcb_grab_keyboard_cookie_t keyboardCookie =
        keyboardTaken ? xcb_grab_keyboard_cookie_t{}
                      : xcb_grab_keyboard(c, 1, id_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (!pointerTaken) {
      const Reply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(c, pointerCookie, nullptr));
      // No reply at all becomes 0xFF, a status that NextGrabStep does not retry, so the attempt
      // ends at once.
      pointerStatus = reply ? reply->status : 0xFF;
      pointerTaken = pointerStatus == kGrabSuccess;
    }
    if (!keyboardTaken) {
      const Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(c, keyboardCookie, nullptr));
      keyboardStatus = reply ? reply->status : 0xFF;
      keyboardTaken = keyboardStatus == kGrabSuccess;
    }
    if (pointerTaken && keyboardTaken) return true;
    // A device already held keeps its success status and yields Taken, so only the missing one
    // decides between another attempt and the end.
    const GrabStep pointerStep = NextGrabStep(pointerStatus, attempt);
    const GrabStep keyboardStep = NextGrabStep(keyboardStatus, attempt);
    if (pointerStep == GrabStep::GiveUp || keyboardStep == GrabStep::GiveUp) break;
  }
  // Half a grab is none: what was taken is let go.
  if (pointerTaken) xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  if (keyboardTaken) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  // If the pointer was taken, the keyboard must be what failed. If neither was, the line names the
  // pointer and gives its status.
  std::fprintf(stderr, "Tryout: the drop-down closes: it could not take the %s (%s)\n",
               pointerTaken ? "keyboard" : "pointer", GrabStatusText(pointerTaken ? keyboardStatus : pointerStatus));
  return false;
}

// Lets both devices go before the base destructor destroys the window. Without a grab of this
// program's own the requests change nothing, so grabbed_ need not be asked.
PopupWindow::~PopupWindow() {
  xcb_ungrab_pointer(system_.Connection(), XCB_CURRENT_TIME);
  xcb_ungrab_keyboard(system_.Connection(), XCB_CURRENT_TIME);
}

// Through the grabs this window also gets clicks made outside the program and keys meant for the
// form. It sorts these out and treats the rest like any other window.
void PopupWindow::Handle(const xcb_generic_event_t& event) {
  switch (event.response_type & 0x7F) {
    case XCB_BUTTON_PRESS: {
      const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
      // The coordinates are relative to the drop-down, so a click beside it is negative or past
      // its size. In a window 200 pixels wide, 199 is the last column inside and 200 is outside.
      if (e.event_x < 0 || e.event_y < 0 || e.event_x >= width_ || e.event_y >= height_) {
        // Outside the drop-down and outside the program's windows.
        popup_.Dismiss();
        // Dismissing may already have deleted this window, so nothing of it may be touched after
        // the call.
        return;
      }
      NativeWindow::Handle(event);
      break;
    }
    case XCB_KEY_PRESS: {
      // The keyboard belongs to the form; the drop-down only holds it.
      const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
      system_.KeyPress(owner_.Form(), e.detail, e.time);
      break;
    }
    default: NativeWindow::Handle(event); break;
  }
}

// --- X11WindowSystem --------------------------------------------------------

X11WindowSystem::X11WindowSystem() {
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection_) != 0) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    const char* display = std::getenv("DISPLAY");
    throw EResourceError(std::string("cannot open the display \"") + (display != nullptr ? display : "") + "\"");
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
  screen_ = it.data;
  // The screen's scale, and every change of it: asked with the atoms, so
  // that both answers come in one wait for the server.
  const std::uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(connection_, screen_->root, XCB_CW_EVENT_MASK, &rootEvents);
  const xcb_get_property_cookie_t resources = AskResources();
  InternAtoms();
  SetUpImages();
  ReadScale(resources);
}

X11WindowSystem::~X11WindowSystem() {
  atspi_.reset();
  popups_.clear();
  forms_.clear();
  if (compose_ != nullptr) xkb_compose_state_unref(compose_);
  if (composeTable_ != nullptr) xkb_compose_table_unref(composeTable_);
  if (keyState_ != nullptr) xkb_state_unref(keyState_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  if (xkbContext_ != nullptr) xkb_context_unref(xkbContext_);
  for (auto& fence : shmFences_) {
    if (fence) xcb_discard_reply(connection_, fence->sequence);
  }
  if (shmAddress_ != nullptr) {
    xcb_shm_detach(connection_, shmSegment_);
    shmdt(shmAddress_);
  }
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

void X11WindowSystem::InternAtoms() {
  // The place in this list is the index into atoms_, so it must follow the order of the class's
  // atom constants. A new name needs its constant at the same place.
  static constexpr const char* kNames[kAtomCount] = {"WM_PROTOCOLS",
                                                     "WM_DELETE_WINDOW",
                                                     "_NET_WM_NAME",
                                                     "UTF8_STRING",
                                                     "_NET_WM_PID",
                                                     "_NET_WM_ICON",
                                                     "_NET_WM_WINDOW_TYPE",
                                                     "_NET_WM_WINDOW_TYPE_NORMAL",
                                                     "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                                                     "_NET_WORKAREA",
                                                     "_NET_CURRENT_DESKTOP"};
  xcb_intern_atom_cookie_t cookies[kAtomCount];
  // All requests are sent before the first reply is awaited, so the names cost about one round
  // trip together and not one each.
  for (int i = 0; i < kAtomCount; ++i) {
    cookies[i] = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(kNames[i])), kNames[i]);
  }
  // An atom whose request fails stays XCB_NONE.
  atoms_.assign(kAtomCount, XCB_NONE);
  for (int i = 0; i < kAtomCount; ++i) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookies[i], nullptr));
    if (reply) atoms_[i] = reply->atom;
  }
}

xcb_get_property_cookie_t X11WindowSystem::AskResources() {
  return xcb_get_property(connection_, 0, screen_->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20);
}

void X11WindowSystem::ReadScale(xcb_get_property_cookie_t asked) {
  std::string resources;
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, asked, nullptr));
  if (reply && reply->format == 8) {
    resources.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  }
  scale_ = ScaleFromResources(resources);
}

void X11WindowSystem::Register(NativeWindow& window) { windows_[window.Id()] = &window; }

// Removes the entry only if it points at this very window. For a window that never got as far as
// registering this does nothing.
void X11WindowSystem::Unregister(const NativeWindow& window) {
  auto it = windows_.find(window.Id());
  if (it != windows_.end() && it->second == &window) windows_.erase(it);
}

void X11WindowSystem::ShowForm(TCustomForm& form) {
  auto it = forms_.find(&form);
  if (it == forms_.end()) {
    // Recorded only once it exists: a window that cannot be made leaves no entry.
    auto made = std::make_unique<FormWindow>(*this, form);
    it = forms_.emplace(&form, std::move(made)).first;
    atspiBacklog_.Shown(form);
    if (atspi_) atspi_->FormShown(form);
  }
  xcb_map_window(connection_, it->second->Id());
  xcb_flush(connection_);
}

// Keeps the FormWindow for the next showing. A window that another client destroyed is skipped,
// because its id no longer names anything on the server.
void X11WindowSystem::HideForm(TCustomForm& form) {
  auto it = forms_.find(&form);
  if (it == forms_.end() || it->second->Destroyed()) return;
  xcb_unmap_window(connection_, it->second->Id());
  xcb_flush(connection_);
}

void X11WindowSystem::OpenPopup(TPopupRoot& popup, TCustomForm& owner, const TPopupRequest& request) {
  auto it = forms_.find(&owner);
  if (it == forms_.end()) {  // a form this window system never showed: no window for it
    popup.Place(UnboundedPopup(request));
    return;
  }
  FormWindow& window = *it->second;
  const TResolvedPopup resolved = ResolvePopup(request, Locate(window, request.anchor), window.Scale());
  popup.Place(resolved.geometry);
  popups_.erase(&popup);
  popups_[&popup] = std::make_unique<PopupWindow>(*this, popup, window, resolved.place);
}

// Nothing is returned for a root without a window here or when the server does not answer.
std::optional<atspi::TAtspiWindow> X11WindowSystem::WindowOf(TRoot& root) {
  auto* native = dynamic_cast<NativeWindow*>(root.Native());
  if (native == nullptr) return std::nullopt;
  const xcb_window_t window = native->Id();
  const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection_, window);
  // The window's corner is translated to root coordinates, because the place in the geometry reply
  // is relative to the parent, which may be the window manager's frame. Both requests go out
  // before either reply is awaited.
  const xcb_translate_coordinates_cookie_t whereCookie =
      xcb_translate_coordinates(connection_, window, screen_->root, 0, 0);
  const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, geometryCookie, nullptr));
  const Reply<xcb_translate_coordinates_reply_t> where(
      xcb_translate_coordinates_reply(connection_, whereCookie, nullptr));
  if (!geometry || !where) return std::nullopt;
  return atspi::TAtspiWindow{geometry->width, geometry->height, TPoint{where->dst_x, where->dst_y}};
}

// Closes the drop-downs whose grabs failed, since a click elsewhere would never reach them. It
// runs from the loop, when their constructors are long done.
void X11WindowSystem::CloseUngrabbedPopups() {
  // Closing runs the control's code, which closes the window: collect first.
  std::vector<TPopupRoot*> ungrabbed;
  for (auto& [popup, window] : popups_) {
    if (!window->Grabbed()) ungrabbed.push_back(popup);
  }
  for (TPopupRoot* popup : ungrabbed) {
    // Dismissing one may have closed another on the list, so each is looked up again before it is
    // used.
    if (popups_.contains(popup)) popup->Dismiss();
  }
}

TScreenSpot X11WindowSystem::Locate(const FormWindow& window, const TRectF& rect) {
  const float scale = window.Scale();
  TRect onScreen = ToDevice(rect, scale);
  const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window.Id(), screen_->root, 0, 0), nullptr));
  if (origin) onScreen = onScreen.Offset(origin->dst_x, origin->dst_y);
  return {onScreen, WorkAreaFor(onScreen), scale};
}

TRect X11WindowSystem::WorkAreaFor(const TRect& onScreen) {
  // The three questions go out together: one wait for the server, not three.
  const xcb_randr_get_monitors_cookie_t monitorsCookie = xcb_randr_get_monitors(connection_, screen_->root, 1);
  const xcb_get_property_cookie_t currentCookie =
      xcb_get_property(connection_, 0, screen_->root, Atom(kNetCurrentDesktop), XCB_ATOM_CARDINAL, 0, 1);
  const xcb_get_property_cookie_t areasCookie =
      xcb_get_property(connection_, 0, screen_->root, Atom(kNetWorkArea), XCB_ATOM_CARDINAL, 0, 4 * 64);
  std::vector<TRect> monitors;
  const Reply<xcb_randr_get_monitors_reply_t> listed(
      xcb_randr_get_monitors_reply(connection_, monitorsCookie, nullptr));
  if (listed) {
    for (auto m = xcb_randr_get_monitors_monitors_iterator(listed.get()); m.rem > 0; xcb_randr_monitor_info_next(&m)) {
      monitors.push_back({m.data->x, m.data->y, m.data->x + m.data->width, m.data->y + m.data->height});
    }
  }
  // The current desktop's work area (four cardinals per desktop).
  std::optional<TRect> desktop;
  std::uint32_t current = 0;
  const Reply<xcb_get_property_reply_t> currentDesktop(xcb_get_property_reply(connection_, currentCookie, nullptr));
  if (currentDesktop && currentDesktop->format == 32 && xcb_get_property_value_length(currentDesktop.get()) >= 4) {
    current = *static_cast<const std::uint32_t*>(xcb_get_property_value(currentDesktop.get()));
  }
  const Reply<xcb_get_property_reply_t> workAreas(xcb_get_property_reply(connection_, areasCookie, nullptr));
  if (workAreas && workAreas->format == 32) {
    const auto count = static_cast<std::uint32_t>(xcb_get_property_value_length(workAreas.get()) / 16);
    if (count > 0) {
      const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(workAreas.get())) +
                      std::size_t{4} * std::min(current, count - 1);
      desktop = TRect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[0] + v[2]),
                      static_cast<int>(v[1] + v[3])};
    }
  }
  const TRect screen{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
  return MonitorWorkArea(monitors, desktop, screen, onScreen);
}

// Erasing the entry deletes the window, and its destructor ends the grabs. The flush sends that
// out now, so other programs get the pointer and keyboard back without delay.
void X11WindowSystem::ClosePopup(TPopupRoot& popup) {
  popups_.erase(&popup);
  xcb_flush(connection_);
}

void X11WindowSystem::FormDestroyed(TCustomForm& form) {
  atspiBacklog_.Gone(form);
  if (atspi_) atspi_->FormGone(form);
  auto it = forms_.find(&form);
  if (it == forms_.end()) return;
  // Its popups first: they belong to the form's window.
  std::erase_if(popups_, [&](const auto& p) { return &p.second->Owner() == it->second.get(); });
  forms_.erase(it);
}

void X11WindowSystem::Dispatch(const xcb_generic_event_t& event) {
  const std::uint8_t type = event.response_type & 0x7F;
  if (type == 0) {
    // An error of a request nobody waits for: reported, and the program goes on.
    const auto& e = reinterpret_cast<const xcb_generic_error_t&>(event);
    std::fprintf(stderr, "Tryout: X error %u (request %u.%u, resource 0x%x)\n", e.error_code, e.major_code,
                 e.minor_code, e.resource_id);
    return;
  }
  if (xkbEventBase_ != 0 && type == xkbEventBase_) {
    HandleXkb(event);
    return;
  }
  xcb_window_t window = XCB_NONE;
  switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
      window = reinterpret_cast<const xcb_button_press_event_t&>(event).event;  // the same layout for all of them
      break;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: window = reinterpret_cast<const xcb_focus_in_event_t&>(event).event; break;
    case XCB_EXPOSE: window = reinterpret_cast<const xcb_expose_event_t&>(event).window; break;
    case XCB_CONFIGURE_NOTIFY: window = reinterpret_cast<const xcb_configure_notify_event_t&>(event).window; break;
    case XCB_CLIENT_MESSAGE: window = reinterpret_cast<const xcb_client_message_event_t&>(event).window; break;
    case XCB_DESTROY_NOTIFY: window = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window; break;
    case XCB_PROPERTY_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (e.window == screen_->root && e.atom == XCB_ATOM_RESOURCE_MANAGER) {
        // The screen's DPI may have changed: like a move to a screen of
        // another scale on Windows, every form follows.
        ReadScale(AskResources());
        for (auto& [form, formWindow] : forms_) formWindow->ChangeScale(scale_);
      }
      return;
    }
    default: return;
  }
  auto it = windows_.find(window);
  if (it != windows_.end()) it->second->Handle(event);
}

void X11WindowSystem::PaintAll() {
  // A paint may close a drop-down (a style that fails): copy the list first.
  std::vector<NativeWindow*> windows;
  windows.reserve(windows_.size());
  for (auto& [id, window] : windows_) windows.push_back(window);
  for (NativeWindow* window : windows) {
    if (windows_.contains(window->Id())) window->PaintPending();
  }
}

bool X11WindowSystem::AfterFirstFrame() {
  bool did = false;
  bool painted = false;
  bool due = false;
  const auto now = std::chrono::steady_clock::now();
  for (auto& [form, window] : forms_) {
    painted = painted || window->Painted();
    if (window->Painted() || now >= window->ShownAt() + kIconAtTheLatest) {
      due = true;
      did = window->SetIconOnce() || did;
    }
  }
  if (due) SetUpKeyboard();
  // The bus first: what opening it freed goes back with the rest.
  if (due && !atspiTried_) OpenAccessibility();
  if (painted && !heapTrimmed_) {
    heapTrimmed_ = true;
    SetUpSharedImages();
    if (ITextEngine* text = GetTextEngine()) text->KeepForLaterStarts();
    malloc_trim(0);
  }
  return did;
}

void X11WindowSystem::OpenAccessibility() {
  atspiTried_ = true;
  atspi_ = atspi::AtspiBridge::Open(*this);
  if (atspi_) atspiBacklog_.Tell(*atspi_);
}

void X11WindowSystem::ReportHandlerError(const char* what) { ShowError(what); }

void X11WindowSystem::FormActivation(TCustomForm& form, bool active) {
  atspiBacklog_.Activation(form, active);
  if (atspi_) atspi_->FormActivation(form, active);
}

void X11WindowSystem::AccessibilityEvent(TCustomForm& form, TAccEvent event, int id) {
  if (atspi_) atspi_->Event(form, event, id);
}

void X11WindowSystem::AccessibilityChildrenChanged(TCustomForm& form, int containerId, const TAccChildChange& change) {
  if (atspi_) atspi_->ChildrenChanged(form, containerId, change);
}

xcb_generic_event_t* X11WindowSystem::WaitForEvent() {
  // A reply waited for while painting may have brought events along.
  if (xcb_generic_event_t* queued = xcb_poll_for_queued_event(connection_)) return queued;
  // The bus's timeout, and a form's icon that is due although the form was
  // never painted (shown iconic, or kept unmapped by the window manager).
  int timeout = atspi_ ? atspi_->TimeoutMs() : -1;
  if (const std::optional<int> icon = MsUntilIconDue(); icon && (timeout < 0 || *icon < timeout)) timeout = *icon;
  pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0},
                   {atspi_ ? atspi_->Fd() : -1, atspi_ ? atspi_->PollEvents() : short{0}, 0}};
  if (poll(fds, atspi_ ? 2 : 1, timeout) < 0 && errno != EINTR) DisplayLost();
  if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
    xcb_generic_event_t* event = xcb_poll_for_event(connection_);
    if (event == nullptr && xcb_connection_has_error(connection_) != 0) DisplayLost();
    return event;
  }
  return nullptr;
}

std::optional<int> X11WindowSystem::MsUntilIconDue() const {
  std::optional<int> soonest;
  const auto now = std::chrono::steady_clock::now();
  for (const auto& [form, window] : forms_) {
    if (window->IconSet()) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(window->ShownAt() + kIconAtTheLatest - now);
    const int ms = std::max(0, static_cast<int>(left.count()));
    if (!soonest || ms < *soonest) soonest = ms;
  }
  return soonest;
}

// Ends the process without running destructors, which would send requests over a dead connection.
// That also skips the usual flushing, so the error stream is flushed by hand.
void X11WindowSystem::DisplayLost() {
  std::fputs("Tryout: the connection to the display was lost\n", stderr);
  std::fflush(stderr);
  std::_Exit(kExitDisplayLost);
}

void X11WindowSystem::RunLoop() {
  quit_ = false;
  while (!quit_) {
    xcb_generic_event_t* event = xcb_poll_for_event(connection_);
    if (event == nullptr) {
      // Nothing waiting: settle the focus, paint what is due, then sleep
      // until the next event.
      try {
        // Calls from the accessibility bus are answered here, between two
        // X events, on the program's one thread.
        if (atspi_ && !atspi_->Process()) atspi_.reset();  // the bus went away: on without it
        CloseUngrabbedPopups();
        for (auto& [form, formWindow] : forms_) formWindow->SettleFocus();
        PaintAll();
      } catch (const std::exception& e) {
        ReportHandlerError(e.what());
      }
      xcb_flush(connection_);
      if (AfterFirstFrame()) xcb_flush(connection_);
      if (quit_) break;
      event = WaitForEvent();
      if (event == nullptr) {
        if (xcb_connection_has_error(connection_) != 0) DisplayLost();
        continue;  // the bus or a timeout woke the loop
      }
    }
    const std::unique_ptr<xcb_generic_event_t, FreeDeleter<xcb_generic_event_t>> owned(event);
    // Errors never leave an event's handling: the user is told and the
    // program goes on.
    try {
      Dispatch(*event);
    } catch (const std::exception& e) {
      ReportHandlerError(e.what());
    } catch (...) {
      ReportHandlerError("unknown error");
    }
  }
  xcb_flush(connection_);
  if (xcb_connection_has_error(connection_) != 0) DisplayLost();
}

// Only sets the flag: the handler that calls it still runs to its end, and the loop stops at its
// next check.
void X11WindowSystem::Terminate() { quit_ = true; }

}  // namespace ui::x11
