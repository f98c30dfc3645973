// The Wayland window system: an xdg-shell toplevel for each form and an
// xdg_popup for its drop-down, painted into shared-memory buffers on the
// compositor's frame callbacks, at the integer or fractional scale the
// compositor asks for; pointer and keyboard (xkbcommon) from the seat; the
// theme's cursor; server-side decorations where the compositor offers them.
#pragma once

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/atspi/bridge.h"
#include "ui/controls/forms.h"
#include "ui/wayland/buffers.h"
#include "ui/wayland/rules.h"

struct wl_callback;
struct wl_compositor;
struct wl_cursor_theme;
struct wl_display;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct wp_viewporter;
struct xdg_popup;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct libdecor;
struct libdecor_configuration;
struct libdecor_frame;

namespace ui::wayland {

class WaylandWindowSystem;

// One wl_surface showing one root (a form or a popup).
class Surface : public INativeWindow {
 public:
  Surface(WaylandWindowSystem& system, TRoot& root);
  ~Surface() override;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  wl_surface* WlSurface() const { return surface_; }
  TRoot& Root() const { return root_; }
  float Scale() const override { return scale_.scale; }
  const TSurfaceScale& SurfaceScale() const { return scale_; }
  std::optional<std::uint32_t> PreferredScale() const { return preferred120_; }
  void Invalidate(float left, float top, float right, float bottom) override;
  // The compositor sends pointer events to the surface a button went down in
  // until every button is up again: nothing more to ask for.
  void SetCapture(bool /*capture*/) override {}
  // The buffer's size in device pixels.
  TSize BufferPixels() const { return buffers_.Size(); }
  // It has shown a frame.
  bool Painted() const { return painted_; }
  // The most pixels one band of a paint holds (256 KB of 32-bit pixels).
  static constexpr int kBandPixels = 64 * 1024;

  // Paints what changed into a free buffer and commits it, when the surface
  // is configured and the compositor is ready for a frame; whether it did.
  bool PaintPending();
  // The outputs the surface is on, or the preferred scale, changed.
  void OutputEntered(wl_output* output);
  void OutputLeft(wl_output* output);
  void UpdateScale();

  // Device pixels of the buffer to units.
  TPointF ToUnits(double x, double y) const {
    return {static_cast<float>(x), static_cast<float>(y)};  // surface coordinates are units
  }

 protected:
  // The surface's logical size (units) is now `logical`.
  void SetLogicalSize(TSize logical);
  void InvalidateDevice(const TRect& r);
  // The scale changed: what the root must do about it.
  virtual void ScaleChanged() {}
  void Configured() { configured_ = true; }
  void DropFrameCallback();

  WaylandWindowSystem& system_;
  TRoot& root_;
  wl_surface* surface_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  wp_fractional_scale_v1* fractional_ = nullptr;
  std::optional<std::uint32_t> preferred120_;
  std::vector<wl_output*> outputs_;
  TSurfaceScale scale_;
  TSize logical_;
  TBufferSet buffers_;
  TRect dirty_;
  wl_callback* frameCallback_ = nullptr;  // a frame is on its way: the next waits for it
  bool configured_ = false;
  bool painted_ = false;

  friend struct SurfaceListeners;
};

class FormSurface : public Surface {
 public:
  FormSurface(WaylandWindowSystem& system, TCustomForm& form);
  ~FormSurface() override;
  TCustomForm& Form() const { return form_; }
  // The form's client size in units as designed.
  TSize DesignedSize() const { return {std::max(1, form_.ClientWidth), std::max(1, form_.ClientHeight)}; }
  // The xdg_surface its popups belong to.
  xdg_surface* XdgSurface() const;
  bool Activated() const { return activated_; }
  // Maps the toplevel: its first commit, without a buffer. Hiding a form
  // destroys its surface (WaylandWindowSystem::HideForm): showing it again
  // starts afresh.
  void Show();

 private:
  void ScaleChanged() override;
  static void OnXdgConfigure(void* data, xdg_surface* surface, std::uint32_t serial);
  static void OnConfigure(void* data, xdg_toplevel* toplevel, std::int32_t width, std::int32_t height,
                          struct wl_array* states);
  static void OnClose(void* data, xdg_toplevel* toplevel);
  static void OnFrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data);
  static void OnFrameClose(libdecor_frame* frame, void* data);
  static void OnFrameCommit(libdecor_frame* frame, void* data);
  static void OnFrameDismissPopup(libdecor_frame* frame, const char* seat, void* data);
  // The configure that came is acked: its size and activation take effect.
  void ApplyConfigure();

  TCustomForm& form_;
  xdg_surface* xdgSurface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  libdecor_frame* decorFrame_ = nullptr;  // client-side decorations: the frame owns the xdg objects
  TSize pendingSize_;
  bool pendingActivated_ = false;
  bool activated_ = false;
  bool shown_ = false;
};

class PopupSurface : public Surface {
 public:
  PopupSurface(WaylandWindowSystem& system, TPopupRoot& popup, FormSurface& owner, const TPopupRequest& request);
  ~PopupSurface() override;
  FormSurface& Owner() const { return owner_; }
  // Tells the popup what it asked for until the compositor answers (after
  // construction: control code runs).
  void PlaceAsAsked();
  TPopupRoot& Popup() const { return popup_; }
  // The compositor closed it (a click elsewhere, another popup).
  bool Done() const { return done_; }
  // Its top-left in device pixels of its form's surface, where the
  // compositor placed it.
  TPoint OriginInOwner() const;

 private:
  void ScaleChanged() override;
  void ApplyGeometry();
  static void OnXdgConfigure(void* data, xdg_surface* surface, std::uint32_t serial);
  static void OnConfigure(void* data, xdg_popup* popup, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height);
  static void OnDone(void* data, xdg_popup* popup);

  TPopupRoot& popup_;
  FormSurface& owner_;
  TPopupRequest request_;
  xdg_surface* xdgSurface_ = nullptr;
  xdg_popup* xdgPopup_ = nullptr;
  TRect pending_;
  TRect placed_;
  bool done_ = false;
};

class WaylandWindowSystem : public IWindowSystem, public atspi::IAtspiHost {
 public:
  // Connects to the compositor named by $WAYLAND_DISPLAY (or wayland-0);
  // throws EResourceError if there is none or it lacks what a window needs.
  WaylandWindowSystem();
  ~WaylandWindowSystem() override;
  WaylandWindowSystem(const WaylandWindowSystem&) = delete;
  WaylandWindowSystem& operator=(const WaylandWindowSystem&) = delete;

  void ShowForm(TCustomForm& form) override;
  void HideForm(TCustomForm& form) override;
  // An xdg_popup: the compositor places it by the request.
  void OpenPopup(TPopupRoot& popup, TCustomForm& owner, const TPopupRequest& request) override;
  void ClosePopup(TPopupRoot& popup) override;
  void FormDestroyed(TCustomForm& form) override;
  void RunLoop() override;
  void Terminate() override;
  void ShowError(const std::string& message) override;
  void AccessibilityEvent(TCustomForm& form, TAccEvent event, int id) override;
  void AccessibilityChildrenChanged(TCustomForm& form, int containerId, const TAccChildChange& change) override;
  // A Wayland client never knows where its windows are on the screen: only
  // their size.
  std::optional<atspi::TAtspiWindow> WindowOf(TRoot& root) override;

  // --- for the surfaces ---
  wl_compositor* Compositor() const { return compositor_; }
  wl_shm* Shm() const { return shm_; }
  xdg_wm_base* WmBase() const { return wmBase_; }
  wl_seat* Seat() const { return seat_; }
  wp_viewporter* Viewporter() const { return viewporter_; }
  wp_fractional_scale_manager_v1* FractionalScale() const { return fractionalScale_; }
  zxdg_decoration_manager_v1* Decorations() const { return decorations_; }
  // Client-side decorations, made at the first form that needs them;
  // nullptr where they cannot be had.
  libdecor* Libdecor();
  // The integer scale of an output, and the largest of all (the scale a
  // surface starts at before it is told which outputs it is on).
  int OutputScale(wl_output* output) const;
  int LargestOutputScale() const;
  // The serial of the button press or key being handled, for a popup's
  // grab; 0 outside input (a popup opened by code or by an accessibility
  // client is shown without a grab).
  std::uint32_t InputSerial() const { return inputSerial_; }
  void Register(Surface& surface);
  void Unregister(const Surface& surface);
  Surface* Find(wl_surface* surface) const;
  void FormActivation(TCustomForm& form, bool active);
  // Reports an error an event's handling threw, and goes on.
  void ReportHandlerError(const char* what);
  // The popup is to close without choosing (the compositor ended it, or its
  // form moved or changed size): dismissed once the events in hand are
  // handled, never inside a listener of its own surface.
  void PopupDone(TPopupRoot* popup);

  // --- input (input.cpp) ---
  struct TOutput {
    wl_output* output = nullptr;
    std::uint32_t name = 0;
    int scale = 1;
    int pendingScale = 1;
  };
  struct TPointerEvent {
    enum Kind { Enter, Leave, Motion, Button, Axis } kind = Motion;
    wl_surface* surface = nullptr;
    double x = 0;
    double y = 0;
    std::uint32_t button = 0;
    std::uint32_t serial = 0;
    bool pressed = false;
    int wheel = 0;
  };

 private:
  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
  void BindSeat(std::uint32_t name, std::uint32_t version);
  void SetUpSeat(std::uint32_t capabilities);
  void PaintAll();
  void TrimHeapIfStarting();
  // Screen readers, where the session has an accessibility bus: the bridge,
  // told what it missed. Tried once, when the first frame has gone out (a
  // toplevel's first commit follows the compositor's first configure, which
  // every toplevel gets, shown or minimised).
  void OpenAccessibility();
  void DismissDonePopups();
  [[noreturn]] void ConnectionLost();
  // Waits for and dispatches the compositor's events (and the bus, and key
  // repeat), for at most `timeoutMs` (-1: until something comes).
  // The bus is left out where its calls would not be answered (the error
  // window's loop).
  void WaitAndDispatch(int timeoutMs, bool withBus = true);
  std::vector<wl_surface*> SurfaceKeys() const;
  void ScalesChanged();

  // Input (input.cpp).
  void PointerEvent(const TPointerEvent& e);
  void FlushPointer();
  void SetCursor(std::uint32_t serial, const Surface& over);
  void Keymap(int fd, std::uint32_t size, std::uint32_t format);
  void DropKeymap();
  // The keymap compiled (at the first key); false where there is none.
  bool EnsureKeymap();
  // Shift, Ctrl and Alt for a pointer event.
  TShiftState PointerShift() const;
  bool EnsureCompose();
  void Key(std::uint32_t key, bool pressed, std::uint32_t timeMs, std::uint32_t serial);
  void KeyPress(std::uint32_t keycode, std::uint32_t timeMs);
  void RepeatKey();
  void ReleasePointer();
  void ReleaseKeyboard();
  void StopRepeat();
  TCustomForm* KeyboardForm() const;
  friend struct SeatListeners;

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  xdg_wm_base* wmBase_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_fractional_scale_manager_v1* fractionalScale_ = nullptr;
  zxdg_decoration_manager_v1* decorations_ = nullptr;
  libdecor* libdecor_ = nullptr;
  bool libdecorTried_ = false;
  // Listeners hold their addresses: each stays until the end.
  std::vector<std::unique_ptr<TOutput>> outputs_;
  bool quit_ = false;
  // The start-up's heap given back after its first paints (TrimHeapBeforeWait).
  std::optional<std::chrono::steady_clock::time_point> firstFrameAt_;
  bool linesKept_ = false;
  bool paintedSinceTrim_ = false;
  std::vector<const PopupSurface*> donePopups_;
  // The error window while it is up: a key or a click on it closes it, and
  // the other windows' input waits.
  wl_surface* errorSurface_ = nullptr;
  bool errorClosed_ = false;

  // The seat.
  wl_seat* seat_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  std::uint32_t pointerVersion_ = 0;
  std::uint32_t inputSerial_ = 0;
  wl_surface* pointerSurface_ = nullptr;
  TPointF pointerAt_;
  std::vector<TPointerEvent> pointerFrame_;
  int axisDiscrete_ = 0;
  double axisContinuous_ = 0;
  bool axisMoved_ = false;
  wl_cursor_theme* cursorTheme_ = nullptr;
  int cursorScale_ = 0;
  wl_surface* cursorSurface_ = nullptr;

  // The keyboard.
  wl_surface* keyboardSurface_ = nullptr;
  xkb_context* xkbContext_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* keyState_ = nullptr;
  void* keymapText_ = nullptr;  // the compositor's keymap, not compiled yet
  std::size_t keymapSize_ = 0;
  std::array<std::uint32_t, 4> modifiers_{};  // depressed, latched, locked, group
  bool composeTried_ = false;
  xkb_compose_table* composeTable_ = nullptr;
  xkb_compose_state* compose_ = nullptr;
  std::optional<TKeyRepeat> repeat_ = TKeyRepeat{600, 40};
  int repeatTimer_ = -1;
  std::uint32_t repeatKey_ = 0;
  std::uint32_t repeatTimeMs_ = 0;
  std::uint32_t repeatSerial_ = 0;  // the serial of the key last pressed
  bool repeating_ = false;

  std::map<wl_surface*, Surface*> surfaces_;
  std::map<TCustomForm*, std::unique_ptr<FormSurface>, std::less<>> forms_;
  std::map<TPopupRoot*, std::unique_ptr<PopupSurface>, std::less<>> popups_;

  // The accessibility bus, when the session has one: opened after the first
  // frame, told then of the forms shown and activated before.
  std::unique_ptr<atspi::AtspiBridge> atspi_;
  bool atspiTried_ = false;
  atspi::AtspiBacklog atspiBacklog_;
};

}  // namespace ui::wayland
