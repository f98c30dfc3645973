// The X11 window system: native windows for forms and popups on one xcb
// connection, painting through the root's bands (MIT-SHM where the server
// has it, plain image requests otherwise), keyboard input through
// xkbcommon, and the screen's scale from Xft.dpi.
#pragma once

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/atspi/bridge.h"
#include "ui/controls/forms.h"
#include "ui/graphics/bitmap.h"

namespace ui::x11 {

class X11WindowSystem;

// One native window showing one root (a form or a popup).
class NativeWindow : public INativeWindow {
 public:
  NativeWindow(X11WindowSystem& system, TRoot& root);
  ~NativeWindow() override;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  xcb_window_t Id() const { return id_; }
  // Another client destroyed the window.
  bool Destroyed() const { return destroyed_; }
  float Scale() const override { return scale_; }
  void Invalidate(float left, float top, float right, float bottom) override;
  // The server grabs the pointer for the window a button went down in until
  // every button is up again, so a pressed control sees the release wherever
  // it happens: nothing more to ask for.
  void SetCapture(bool /*capture*/) override {}

  // One event for this window.
  virtual void Handle(const xcb_generic_event_t& event);
  // Paints what was exposed or invalidated since the last paint.
  void PaintPending();
  // It has painted at least once.
  bool Painted() const { return painted_; }
  void InvalidateDevice(const TRect& r);

  // The most pixels one band of a paint holds (256 KB of 32-bit pixels).
  static constexpr int kBandPixels = 64 * 1024;

 protected:
  TPointF ToUnits(int x, int y) const;
  void SetScale(float scale) { scale_ = scale; }
  void SetSize(int width, int height);

  X11WindowSystem& system_;
  TRoot& root_;
  xcb_window_t id_ = 0;
  bool destroyed_ = false;  // by another client: the id names nothing now
  float scale_ = 1;
  int width_ = 0;
  int height_ = 0;
  TRect dirty_;
  bool exposed_ = false;  // the server has shown it: painting reaches the screen
  bool painted_ = false;
};

class FormWindow : public NativeWindow {
 public:
  FormWindow(X11WindowSystem& system, TCustomForm& form);
  void Handle(const xcb_generic_event_t& event) override;
  TCustomForm& Form() { return form_; }
  // The screen's scale changed: the client keeps its size in units.
  void ChangeScale(float scale);
  // After a focus-out: the form is deactivated unless the focus came back.
  void SettleFocus();
  // The window's icon, every size the executable holds: set once the first
  // frame is out, since converting the sizes would delay it (or once
  // kIconAtTheLatest has passed without a frame). False if it was set before.
  bool SetIconOnce();
  bool IconSet() const { return iconSet_; }
  std::chrono::steady_clock::time_point ShownAt() const { return shownAt_; }

 private:
  void SetProperties();
  bool iconSet_ = false;
  std::chrono::steady_clock::time_point shownAt_ = std::chrono::steady_clock::now();
  TCustomForm& form_;
  // The last place the window was reported at: on the screen (by the
  // window manager) and in its parent (by the server).
  TPoint screenPlace_;
  TPoint parentPlace_;
  bool focusLeaving_ = false;
};

class PopupWindow : public NativeWindow {
 public:
  // At `place`: device pixels of the screen (root window coordinates).
  PopupWindow(X11WindowSystem& system, TPopupRoot& popup, FormWindow& owner, const TPopupPlace& place);
  ~PopupWindow() override;
  void Handle(const xcb_generic_event_t& event) override;
  const FormWindow& Owner() const { return owner_; }
  TPopupRoot& Popup() const { return popup_; }
  // False when the pointer or the keyboard could not be had: a drop-down
  // that a click elsewhere would not close must not stay open.
  bool Grabbed() const { return grabbed_; }

 private:
  bool TakeGrabs();

  TPopupRoot& popup_;
  FormWindow& owner_;
  bool grabbed_ = false;
};

class X11WindowSystem : public IWindowSystem, public atspi::IAtspiHost {
 public:
  // Opens the display named by $DISPLAY; throws EResourceError if it cannot.
  X11WindowSystem();
  ~X11WindowSystem() override;
  X11WindowSystem(const X11WindowSystem&) = delete;
  X11WindowSystem& operator=(const X11WindowSystem&) = delete;

  void ShowForm(TCustomForm& form) override;
  void HideForm(TCustomForm& form) override;
  // Resolves the request against the RandR monitor that holds the anchor
  // (its work area cut by _NET_WORKAREA).
  void OpenPopup(TPopupRoot& popup, TCustomForm& owner, const TPopupRequest& request) override;
  // For the accessibility bridge: the root's window, its size and place on the root window.
  std::optional<atspi::TAtspiWindow> WindowOf(TRoot& root) override;
  void ClosePopup(TPopupRoot& popup) override;
  void FormDestroyed(TCustomForm& form) override;
  void RunLoop() override;
  void Terminate() override;
  void ShowError(const std::string& message) override;
  void AccessibilityEvent(TCustomForm& form, TAccEvent event, int id) override;
  void AccessibilityChildrenChanged(TCustomForm& form, int containerId, const TAccChildChange& change) override;

  // --- for the windows ---
  xcb_connection_t* Connection() const { return connection_; }
  const xcb_screen_t& Screen() const { return *screen_; }
  float CurrentScale() const { return scale_; }
  // The work area of the RandR monitor that holds `onScreen` (device pixels
  // of the root window), cut by _NET_WORKAREA.
  TRect WorkAreaFor(const TRect& onScreen);
  // A rectangle of a form (client units) on the root window, the work area
  // of the monitor that holds it and the form's scale (one Xft.dpi for the
  // whole screen).
  TScreenSpot Locate(const FormWindow& window, const TRectF& rect);
  xcb_atom_t Atom(int which) const { return atoms_[which]; }
  // Shows one finished band of a paint in `window`.
  void PutBand(xcb_window_t window, const TRect& band, const TBitmap& pixels);
  void FillRect(xcb_window_t window, const TRect& r, std::uint32_t colour);
  // The `source` part of a band's pixels, at `target` (of the same size).
  void PutPixels(xcb_window_t window, const TRect& target, const TBitmap& pixels, const TRect& source);
  void Register(NativeWindow& window);
  void Unregister(const NativeWindow& window);
  // A key went down in one of the windows; `form` has the keyboard.
  // A key pressed for the form that has the keyboard: the key goes to
  // TRoot::KeyDown, and the text it typed (after dead keys and compose
  // sequences), when nobody used the key and neither Ctrl nor Alt is held,
  // goes code point by code point to TRoot::KeyChar with the server's time.
  void KeyPress(TCustomForm& form, std::uint8_t keycode, std::uint32_t timeMs);
  // The form's window got or lost the keyboard focus.
  void FormActivation(TCustomForm& form, bool active);
  // Reports an error an event's handling threw, and goes on.
  void ReportHandlerError(const char* what);

  enum AtomIndex {
    kWmProtocols,
    kWmDeleteWindow,
    kNetWmName,
    kUtf8String,
    kNetWmPid,
    kNetWmIcon,
    kNetWmWindowType,
    kNetWmWindowTypeNormal,
    kNetWmWindowTypeDropDown,
    kNetWorkArea,
    kNetCurrentDesktop,
    kAtomCount
  };

 private:
  void InternAtoms();
  void SetUpImages();
  // The shared memory segment, once the first frame is shown: a fresh
  // segment's first writes cost more than plain image requests of the same
  // bytes, so the first frame goes without it.
  void SetUpSharedImages();
  void SetUpKeyboard();
  // The keymap, the key state and the compose table, made at the first key;
  // false where keys cannot be read.
  bool EnsureKeyboard();
  void LoadKeymap();
  void Dispatch(const xcb_generic_event_t& event);
  void HandleXkb(const xcb_generic_event_t& event);
  // The resource database's request, and its answer read into the scale.
  xcb_get_property_cookie_t AskResources();
  void ReadScale(xcb_get_property_cookie_t asked);
  void PaintAll();
  // What waits for a form's first frame (or the icon's time): its icon, the
  // keyboard extension and the accessibility bus; once painted, the shared
  // memory for images and the heap the start-up freed (the skin's decoding)
  // given back. True if it did anything the X server must be told.
  bool AfterFirstFrame();
  // Screen readers, where the session has an accessibility bus: the bridge,
  // told what it missed. Tried once.
  void OpenAccessibility();
  // A form that shows no frame (shown iconic, kept unmapped) still gets its
  // icon this long after it was made.
  static constexpr std::chrono::milliseconds kIconAtTheLatest{500};
  // Milliseconds until a form's icon is due; nothing if every form has one.
  std::optional<int> MsUntilIconDue() const;
  // Closes every drop-down that could not take the pointer and keyboard.
  void CloseUngrabbedPopups();
  [[noreturn]] void DisplayLost();
  // The next X event, waiting for it; nothing when the accessibility bus
  // woke the loop first.
  xcb_generic_event_t* WaitForEvent();

  xcb_connection_t* connection_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
  xcb_gcontext_t gc_ = 0;
  std::optional<std::uint32_t> gcForeground_;  // the fill colour gc_ holds, once set
  std::vector<xcb_atom_t> atoms_;
  float scale_ = 1;
  bool quit_ = false;
  bool heapTrimmed_ = false;

  // Images: a shared memory segment of a few band slots (from the first
  // frame on, where the server offers it), or plain requests of at most this
  // many bytes.
  static constexpr std::size_t kShmSlots = 4;
  static constexpr std::size_t kShmSlotBytes = static_cast<std::size_t>(NativeWindow::kBandPixels) * 4;
  std::array<std::optional<xcb_get_input_focus_cookie_t>, kShmSlots> shmFences_;  // per slot: taken once answered
  std::size_t shmNextSlot_ = 0;
  std::uint32_t shmSegment_ = 0;
  std::uint8_t* shmAddress_ = nullptr;
  std::size_t shmBytes_ = 0;
  std::size_t maxRequestBytes_ = 0;

  // Keyboard.
  bool keyboardSetUp_ = false;
  std::uint8_t xkbEventBase_ = 0;
  std::int32_t keyboardDevice_ = -1;
  bool keyboardTried_ = false;  // EnsureKeyboard ran
  xkb_context* xkbContext_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* keyState_ = nullptr;
  xkb_compose_table* composeTable_ = nullptr;
  xkb_compose_state* compose_ = nullptr;

  std::map<xcb_window_t, NativeWindow*> windows_;
  std::map<TCustomForm*, std::unique_ptr<FormWindow>, std::less<>> forms_;
  std::map<TPopupRoot*, std::unique_ptr<PopupWindow>, std::less<>> popups_;

  // The accessibility bus, when the session has one: opened after the first
  // frame, told then of the forms shown and activated before.
  std::unique_ptr<atspi::AtspiBridge> atspi_;
  bool atspiTried_ = false;
  atspi::AtspiBacklog atspiBacklog_;
};

}  // namespace ui::x11
