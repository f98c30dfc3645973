// The Wayland window system's input: the seat's pointer (grouped by frame)
// and keyboard (the compositor's keymap through xkbcommon, compose
// sequences, key repeat on a timer), and the theme's cursor.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "ui/unix/xkb_keyboard.h"
#include "ui/unix/xkb_library.h"
#include "ui/wayland/window_system.h"

namespace ui::wayland {

// The seat's listeners, with access to the window system's insides.
struct SeatListeners {
  // The listeners are registered with the window system itself as data, so this cast has to match
  // what BindSeat and SetUpSeat pass.
  static WaylandWindowSystem* Of(void* data) { return static_cast<WaylandWindowSystem*>(data); }

  static void Capabilities(void* data, wl_seat* /*seat*/, std::uint32_t caps) { Of(data)->SetUpSeat(caps); }
  static void Name(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}

  static void Enter(void* data, wl_pointer* /*p*/, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                    wl_fixed_t y) {
    // The cursor is set at once instead of with the frame, because it needs the serial of this
    // enter event.
    auto* self = Of(data);
    // The decorations' own surfaces set their own cursors.
    if (Surface* s = self->Find(surface)) self->SetCursor(serial, *s);
    self->PointerEvent(
        {WaylandWindowSystem::TPointerEvent::Enter, surface, wl_fixed_to_double(x), wl_fixed_to_double(y)});
  }
  static void Leave(void* data, wl_pointer* /*p*/, std::uint32_t /*serial*/, wl_surface* surface) {
    Of(data)->PointerEvent({WaylandWindowSystem::TPointerEvent::Leave, surface});
  }
  static void Motion(void* data, wl_pointer* /*p*/, std::uint32_t /*time*/, wl_fixed_t x, wl_fixed_t y) {
    Of(data)->PointerEvent(
        {WaylandWindowSystem::TPointerEvent::Motion, nullptr, wl_fixed_to_double(x), wl_fixed_to_double(y)});
  }
  static void Button(void* data, wl_pointer* /*p*/, std::uint32_t serial, std::uint32_t /*time*/, std::uint32_t button,
                     std::uint32_t state) {
    auto* self = Of(data);
    WaylandWindowSystem::TPointerEvent e{WaylandWindowSystem::TPointerEvent::Button};
    e.button = button;
    e.pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
    e.serial = serial;
    self->PointerEvent(e);
  }
  static void Axis(void* data, wl_pointer* /*p*/, std::uint32_t /*time*/, std::uint32_t axis, wl_fixed_t value) {
    auto* self = Of(data);
    if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL) return;
    // Only added up here: one frame can bring several axis events, and FlushPointer makes a single
    // wheel event of them.
    self->axisContinuous_ += wl_fixed_to_double(value);
    self->axisMoved_ = true;
    // A seat this old sends no frame event, so the movement has to be delivered now.
    if (self->pointerVersion_ < WL_POINTER_FRAME_SINCE_VERSION) self->FlushPointer();
  }
  static void Frame(void* data, wl_pointer* /*p*/) { Of(data)->FlushPointer(); }
  static void AxisSource(void* /*data*/, wl_pointer* /*p*/, std::uint32_t /*source*/) {}
  static void AxisStop(void* /*data*/, wl_pointer* /*p*/, std::uint32_t /*time*/, std::uint32_t /*axis*/) {}
  static void AxisDiscrete(void* data, wl_pointer* /*p*/, std::uint32_t axis, std::int32_t discrete) {
    auto* self = Of(data);
    if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL) return;
    self->axisDiscrete_ += discrete;
    self->axisMoved_ = true;
  }

  static void Keymap(void* data, wl_keyboard* /*k*/, std::uint32_t format, int fd, std::uint32_t size) {
    Of(data)->Keymap(fd, size, format);
  }
  static void KeyEnter(void* data, wl_keyboard* /*k*/, std::uint32_t /*serial*/, wl_surface* surface,
                       wl_array* /*keys*/) {
    // The keys already held on entry are ignored, so a key pressed in another window neither types
    // nor repeats here.
    Of(data)->keyboardSurface_ = surface;
  }
  static void KeyLeave(void* data, wl_keyboard* /*k*/, std::uint32_t /*serial*/, wl_surface* surface) {
    auto* self = Of(data);
    // Compared first, so that a leave for an old surface cannot clear a newer focus.
    if (self->keyboardSurface_ == surface) self->keyboardSurface_ = nullptr;
    self->StopRepeat();
  }
  static void Key(void* data, wl_keyboard* /*k*/, std::uint32_t serial, std::uint32_t time, std::uint32_t key,
                  std::uint32_t state) {
    auto* self = Of(data);
    self->Key(key, state == WL_KEYBOARD_KEY_STATE_PRESSED, time, serial);
  }
  static void Modifiers(void* data, wl_keyboard* /*k*/, std::uint32_t /*serial*/, std::uint32_t depressed,
                        std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
    auto* self = Of(data);
    // Stored even without a keymap state: EnsureKeymap applies the values when it compiles the
    // keymap, and PointerShift reads them until then.
    self->modifiers_ = {depressed, latched, locked, group};
    // The group goes in as the locked layout, with the depressed and latched layouts at 0, since
    // Wayland sends one effective group.
    if (self->keyState_ != nullptr) xkb_state_update_mask(self->keyState_, depressed, latched, locked, 0, 0, group);
  }
  static void RepeatInfo(void* data, wl_keyboard* /*k*/, std::int32_t rate, std::int32_t delay) {
    Of(data)->repeat_ = KeyRepeatFor(rate, delay);
  }
};

namespace {

const wl_seat_listener kSeatListener = {SeatListeners::Capabilities, SeatListeners::Name};
const wl_pointer_listener kPointerListener = {
    SeatListeners::Enter,        SeatListeners::Leave,
    SeatListeners::Motion,       SeatListeners::Button,
    SeatListeners::Axis,         SeatListeners::Frame,
    SeatListeners::AxisSource,   SeatListeners::AxisStop,
    SeatListeners::AxisDiscrete, nullptr};  // axis_value120: a later version, not bound
const wl_keyboard_listener kKeyboardListener = {SeatListeners::Keymap,    SeatListeners::KeyEnter,
                                                SeatListeners::KeyLeave,  SeatListeners::Key,
                                                SeatListeners::Modifiers, SeatListeners::RepeatInfo};

// The cursor's size in the theme's terms (logical pixels).
constexpr int kCursorSize = 24;

}  // namespace

void WaylandWindowSystem::BindSeat(std::uint32_t name, std::uint32_t version) {
  // Version 5 is the limit because the listener tables here cover the events up to it; a higher
  // version could send an event whose entry is null, which libwayland treats as fatal.
  seat_ = static_cast<wl_seat*>(wl_registry_bind(registry_, name, &wl_seat_interface, std::min(version, 5U)));
  wl_seat_add_listener(seat_, &kSeatListener, this);
}

// The event carries the full set of capabilities each time and may come repeatedly, as devices are
// plugged in or out. Comparing it with the objects already held means that each device is fetched
// once and released when its bit goes.
void WaylandWindowSystem::SetUpSeat(std::uint32_t capabilities) {
  const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (hasPointer && pointer_ == nullptr) {
    pointer_ = wl_seat_get_pointer(seat_);
    // Decides for PointerEvent and Axis whether to wait for frame events.
    pointerVersion_ = wl_pointer_get_version(pointer_);
    wl_pointer_add_listener(pointer_, &kPointerListener, this);
  } else if (!hasPointer && pointer_ != nullptr) {
    ReleasePointer();
  }
  if (hasKeyboard && keyboard_ == nullptr) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
  } else if (!hasKeyboard && keyboard_ != nullptr) {
    ReleaseKeyboard();
  }
}

void WaylandWindowSystem::ReleasePointer() {
  if (pointer_ == nullptr) return;
  // The release request exists from version 3; before that only the client's proxy can be
  // destroyed.
  if (wl_pointer_get_version(pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION) {
    wl_pointer_release(pointer_);
  } else {
    wl_pointer_destroy(pointer_);
  }
  pointer_ = nullptr;
  pointerSurface_ = nullptr;
  // A frame cut short by the loss of the device must not be delivered with the first events of the
  // next pointer.
  pointerFrame_.clear();
  axisMoved_ = false;
  axisDiscrete_ = 0;
  axisContinuous_ = 0;
}

void WaylandWindowSystem::ReleaseKeyboard() {
  if (keyboard_ == nullptr) return;
  if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
    wl_keyboard_release(keyboard_);
  } else {
    wl_keyboard_destroy(keyboard_);
  }
  keyboard_ = nullptr;
  keyboardSurface_ = nullptr;
  // No release event will come from a keyboard that is gone, so a running repeat would not end by
  // itself.
  StopRepeat();
}

// --- Pointer ----------------------------------------------------------------

void WaylandWindowSystem::PointerEvent(const TPointerEvent& e) {
  pointerFrame_.push_back(e);
  // Before version 5 there are no frames: each event stands alone.
  if (pointerVersion_ < WL_POINTER_FRAME_SINCE_VERSION) FlushPointer();
}

// Delivers the events collected since the last frame in their order, after turning the summed
// scrolling into one wheel event at the end. While an error window is open, they serve only to
// follow the pointer and to dismiss that window.
void WaylandWindowSystem::FlushPointer() {
  if (axisMoved_) {
    TPointerEvent wheel{TPointerEvent::Axis};
    wheel.wheel = WheelDelta(axisDiscrete_, axisContinuous_);
    pointerFrame_.push_back(wheel);
    axisMoved_ = false;
    axisDiscrete_ = 0;
    axisContinuous_ = 0;
  }
  // Taken out before any handler runs: a handler may dispatch further events, through the error
  // window for one, and those must go into an empty list and not into the one being walked.
  const std::vector<TPointerEvent> frame = std::move(pointerFrame_);
  pointerFrame_.clear();
  if (errorSurface_ != nullptr) {
    for (const TPointerEvent& e : frame) {
      if (e.kind == TPointerEvent::Enter || e.kind == TPointerEvent::Leave) {
        // Focus is tracked even now, so that it is right for the forms once the error window has
        // closed.
        pointerSurface_ = e.kind == TPointerEvent::Enter ? e.surface : nullptr;
      } else if (e.kind == TPointerEvent::Button && e.pressed && pointerSurface_ == errorSurface_) {
        errorClosed_ = true;
      }
    }
    return;
  }
  for (const TPointerEvent& e : frame) {
    // One try for each event, so a handler that throws does not cost the rest of the frame.
    try {
      if (e.kind == TPointerEvent::Enter) {
        pointerSurface_ = e.surface;
        pointerAt_ = {static_cast<float>(e.x), static_cast<float>(e.y)};
      } else if (e.kind == TPointerEvent::Leave) {
        if (Surface* s = Find(e.surface)) s->Root().MouseLeave();
        // A leave names its own surface; focus is dropped only if it is still on that one.
        if (pointerSurface_ == e.surface) pointerSurface_ = nullptr;
        continue;
      } else if (e.kind == TPointerEvent::Motion) {
        pointerAt_ = {static_cast<float>(e.x), static_cast<float>(e.y)};
      }
      // Looked up anew for each event, since the handler of an earlier one may have closed the
      // window.
      Surface* surface = Find(pointerSurface_);
      if (surface == nullptr) continue;
      TRoot& root = surface->Root();
      const TShiftState shift = PointerShift();
      switch (e.kind) {
        case TPointerEvent::Enter:
        case TPointerEvent::Motion: root.MouseMove(shift, pointerAt_); break;
        case TPointerEvent::Button: {
          TMouseButton button = TMouseButton::Left;
          if (e.button == BTN_RIGHT) {
            button = TMouseButton::Right;
          } else if (e.button == BTN_MIDDLE) {
            button = TMouseButton::Middle;
          } else if (e.button != BTN_LEFT) {
            // Leaves the switch: other buttons, such as the side ones, are not passed on.
            break;
          }
          if (e.pressed) {
            // A drop-down this press opens grabs on its serial.
            inputSerial_ = e.serial;
            root.MouseDown(button, shift, pointerAt_);
            // The serial is valid only while the press is handled; the catch below clears it if
            // MouseDown throws.
            inputSerial_ = 0;
          } else {
            root.MouseUp(button, shift, pointerAt_);
          }
          break;
        }
        case TPointerEvent::Axis:
          if (e.wheel != 0) root.MouseWheel(shift, e.wheel, pointerAt_);
          break;
        case TPointerEvent::Leave: break;
      }
    } catch (const std::exception& ex) {
      // Cleared before the report, which may run other handlers.
      inputSerial_ = 0;
      ReportHandlerError(ex.what());
    }
  }
}

// Puts the theme's arrow on the pointer. The serial must be that of the enter event, or the
// compositor ignores the request. The theme is loaded once and again only when the scale changes:
// at 1.25 the scale is 2, and the default size of 24 asks for images of 48 pixels.
void WaylandWindowSystem::SetCursor(std::uint32_t serial, const Surface& over) {
  if (pointer_ == nullptr) return;
  // The arrow at the scale of the surface the pointer is over, in whole
  // pixels per unit (a fractional scale rounds up: the compositor scales the
  // cursor down, which keeps it sharp).
  const int scale = std::clamp(static_cast<int>(std::ceil(over.Scale())), 1, 5);
  if (cursorTheme_ == nullptr || cursorScale_ != scale) {
    if (cursorTheme_ != nullptr) wl_cursor_theme_destroy(cursorTheme_);
    const char* theme = std::getenv("XCURSOR_THEME");
    int size = kCursorSize;
    if (const char* s = std::getenv("XCURSOR_SIZE"); s != nullptr) {
      const int asked = std::atoi(s);
      // atoi gives 0 for text that is not a number, so such a value leaves the default in place.
      if (asked > 0 && asked <= 256) size = asked;
    }
    // A null theme name makes libwayland-cursor load its default theme.
    cursorTheme_ = wl_cursor_theme_load(theme, size * scale, shm_);
    cursorScale_ = scale;
  }
  wl_cursor* cursor = cursorTheme_ != nullptr ? wl_cursor_theme_get_cursor(cursorTheme_, "left_ptr") : nullptr;
  // Themes differ in naming the arrow: "left_ptr" is the X cursor name, "default" the CSS one.
  if (cursor == nullptr && cursorTheme_ != nullptr) cursor = wl_cursor_theme_get_cursor(cursorTheme_, "default");
  if (cursor == nullptr || cursor->image_count == 0) return;  // no theme: the compositor keeps its own
  wl_cursor_image* image = cursor->images[0];
  // This buffer belongs to the theme and goes with it, so it is not destroyed here.
  wl_buffer* buffer = wl_cursor_image_get_buffer(image);
  if (buffer == nullptr) return;
  if (cursorSurface_ == nullptr) cursorSurface_ = wl_compositor_create_surface(compositor_);
  // A buffer scale must divide the buffer's size: a theme without the size
  // asked for may give one it does not.
  const int bufferScale =
      image->width % static_cast<unsigned>(scale) == 0 && image->height % static_cast<unsigned>(scale) == 0 ? scale : 1;
  wl_surface_set_buffer_scale(cursorSurface_, bufferScale);
  wl_surface_attach(cursorSurface_, buffer, 0, 0);
  wl_surface_damage_buffer(cursorSurface_, 0, 0, static_cast<std::int32_t>(image->width),
                           static_cast<std::int32_t>(image->height));
  wl_surface_commit(cursorSurface_);
  // The hotspot is given in surface units, so it is divided like the image: 8 pixels at a buffer
  // scale of 2 become 4.
  wl_pointer_set_cursor(pointer_, serial, cursorSurface_, static_cast<std::int32_t>(image->hotspot_x) / bufferScale,
                        static_cast<std::int32_t>(image->hotspot_y) / bufferScale);
}

// --- Keyboard ---------------------------------------------------------------

void WaylandWindowSystem::Keymap(int fd, std::uint32_t size, std::uint32_t format) {
  // Kept as the compositor's shared memory and compiled at the first key: a
  // window that is only looked at or clicked never needs it (half a
  // megabyte of heap).
  DropKeymap();
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
    // The descriptor is ours once the event arrives, so each path closes it, including this one
    // that does not use it.
    close(fd);
    return;
  }
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (text == MAP_FAILED) return;
  keymapText_ = text;
  keymapSize_ = size;
}

// Frees the keymap in both of its forms, the mapped text and the compiled objects. The context is
// kept for the next keymap, and with a null state EnsureKeymap compiles anew.
void WaylandWindowSystem::DropKeymap() {
  if (keymapText_ != nullptr) munmap(keymapText_, keymapSize_);
  keymapText_ = nullptr;
  keymapSize_ = 0;
  if (keyState_ != nullptr) xkb_state_unref(keyState_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  keyState_ = nullptr;
  keymap_ = nullptr;
}

// Compiles the stored text at the first key and returns whether there is a state to read keys
// with. The text is unmapped whether or not this succeeds, so a keymap that fails is tried once,
// and its message printed once, until the compositor sends another.
bool WaylandWindowSystem::EnsureKeymap() {
  if (keyState_ != nullptr) return true;
  if (keymapText_ == nullptr) return false;
  if (xkbContext_ == nullptr) xkbContext_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const auto* text = static_cast<const char*>(keymapText_);
  // The size sent can include the terminating NUL, which the parser must not get as text; strnlen
  // stops before it and never reads past the mapping.
  xkb_keymap* keymap = xkbContext_ != nullptr
                           ? xkb_keymap_new_from_buffer(xkbContext_, text, strnlen(text, keymapSize_),
                                                        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                           : nullptr;
  munmap(keymapText_, keymapSize_);
  keymapText_ = nullptr;
  keymapSize_ = 0;
  if (keymap == nullptr) {
    std::fputs(unixos::xkb::Has("xkb_keymap_new_from_buffer")
                   ? "Tryout: the compositor's keymap could not be read; keys are not read\n"
                   : "Tryout: libxkbcommon.so.0 could not be loaded; keys are not read\n",
               stderr);
    return false;
  }
  keyState_ = xkb_state_new(keymap);
  if (keyState_ == nullptr) {
    xkb_keymap_unref(keymap);
    return false;
  }
  keymap_ = keymap;
  // The state starts with no modifier set, so those reported before the first key are put in now.
  xkb_state_update_mask(keyState_, modifiers_[0], modifiers_[1], modifiers_[2], 0, 0, modifiers_[3]);
  return true;
}

TShiftState WaylandWindowSystem::PointerShift() const {
  // Once compiled, the state is preferred because it resolves modifiers through the keymap's own
  // names.
  if (keyState_ != nullptr) return unixos::ShiftOf(keyState_);
  // Before the first key the keymap is not compiled: its real modifiers
  // have the same bits in every keymap (Shift, Lock, Control, Mod1 = Alt).
  const std::uint32_t held = modifiers_[0] | modifiers_[1] | modifiers_[2];
  TShiftState shift = 0;
  // With Shift and Ctrl down, held is 1 | 4 = 5: bits 0 and 2 are set, which gives ssShift and
  // ssCtrl.
  if ((held & (1U << 0)) != 0) shift |= ssShift;
  if ((held & (1U << 2)) != 0) shift |= ssCtrl;
  if ((held & (1U << 3)) != 0) shift |= ssAlt;
  return shift;
}

// Makes the compose state on first use and tries just once, as a locale without a table would fail
// each time. It has to follow EnsureKeymap, which makes the context: a call before that would use
// up the one attempt.
bool WaylandWindowSystem::EnsureCompose() {
  if (composeTried_) return compose_ != nullptr;
  composeTried_ = true;
  if (xkbContext_ == nullptr) return false;
  // Dead keys and compose sequences of the user's locale.
  composeTable_ = unixos::ComposeTableForLocale(xkbContext_);
  if (composeTable_ != nullptr) compose_ = xkb_compose_state_new(composeTable_, XKB_COMPOSE_STATE_NO_FLAGS);
  return compose_ != nullptr;
}

TCustomForm* WaylandWindowSystem::KeyboardForm() const {
  Surface* surface = Find(keyboardSurface_);
  if (surface == nullptr) return nullptr;
  // A drop-down holds the keyboard for its form.
  for (const auto& [popup, p] : popups_) {
    if (p.get() == surface) return &p->Owner().Form();
  }
  for (const auto& [form, f] : forms_) {
    if (f.get() == surface) return form;
  }
  return nullptr;
}

// Handles a press or release from the keyboard. A press ends the running repeat, whichever key it
// was for, arms a new one if this key repeats, and goes to the form through KeyPress.
void WaylandWindowSystem::Key(std::uint32_t key, bool pressed, std::uint32_t timeMs, std::uint32_t serial) {
  if (!EnsureKeymap()) return;
  // The offset is 8: evdev's KEY_A, 30, is xkb keycode 38.
  const std::uint32_t keycode = key + 8;  // evdev codes to xkb's
  if (!pressed) {
    // Releasing another key leaves the repeat going, as when typing quickly with overlapping keys.
    if (repeating_ && repeatKey_ == keycode) StopRepeat();
    return;
  }
  StopRepeat();
  if (errorSurface_ != nullptr) {
    if (keyboardSurface_ == errorSurface_) errorClosed_ = true;
    return;
  }
  // The repeat is armed before the key is handled: a handler that ends in
  // the error window must not leave a repeat to start after it.
  if (repeat_ && xkb_keymap_key_repeats(keymap_, keycode) != 0 && repeatTimer_ >= 0) {
    repeatKey_ = keycode;
    repeatTimeMs_ = timeMs;
    repeating_ = true;
    itimerspec spec{};
    // A delay of 600 ms gives 0 s and 600,000,000 ns; the split is needed because tv_nsec must
    // stay below one second.
    spec.it_value.tv_sec = repeat_->delayMs / 1000;
    spec.it_value.tv_nsec = static_cast<long>(repeat_->delayMs % 1000) * 1000000L;
    // An it_value of zero would disarm the timer instead of firing at once, so no delay becomes 1
    // ns.
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    spec.it_interval.tv_sec = repeat_->intervalMs / 1000;
    spec.it_interval.tv_nsec = static_cast<long>(repeat_->intervalMs % 1000) * 1000000L;
    timerfd_settime(repeatTimer_, 0, &spec, nullptr);
  }
  // Set for keys that do not repeat too, since KeyPress takes the serial from here.
  repeatSerial_ = serial;
  KeyPress(keycode, timeMs);
}

// Delivers the held key once more. The repeats are made here and have no event of their own, so
// their time is counted on from the press by one interval each.
void WaylandWindowSystem::RepeatKey() {
  if (!repeating_ || !repeat_) return;
  if (errorSurface_ != nullptr) {
    // Stopped for good instead of skipped, so that the key does not resume when the error window
    // closes.
    StopRepeat();
    return;
  }
  repeatTimeMs_ += static_cast<std::uint32_t>(repeat_->intervalMs);
  KeyPress(repeatKey_, repeatTimeMs_);
}

void WaylandWindowSystem::StopRepeat() {
  if (!repeating_) return;
  repeating_ = false;
  // A zeroed itimerspec disarms the timer.
  const itimerspec off{};
  if (repeatTimer_ >= 0) timerfd_settime(repeatTimer_, 0, &off, nullptr);
}

void WaylandWindowSystem::KeyPress(std::uint32_t keycode, std::uint32_t timeMs) {
  TCustomForm* form = KeyboardForm();
  // RepeatKey comes here without EnsureKeymap, so the state can be null after the compositor has
  // sent a new keymap; the repeat then delivers nothing.
  if (form == nullptr || keyState_ == nullptr) return;
  // A drop-down this key opens grabs on the serial of its press.
  inputSerial_ = repeatSerial_;
  try {
    unixos::DeliverKey(*form, keyState_, EnsureCompose() ? compose_ : nullptr, keycode, timeMs);
  } catch (const std::exception& e) {
    // Cleared before the report, since the error window it may open runs an event loop of its own.
    inputSerial_ = 0;
    ReportHandlerError(e.what());
  }
  inputSerial_ = 0;
}

}  // namespace ui::wayland
