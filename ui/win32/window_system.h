// The Win32 window system: native windows for forms and popups, painting
// through a software canvas, and the translation of window messages into the
// platform's own input events.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>

#include "ui/controls/forms.h"
#include "ui/core/textcase.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/dropdown_place.h"
#include "ui/win32/accessible.h"

namespace ui::win32 {

// A window's own paint buffer, room for one band at its client size.
struct TKeptPaintBuffer {
  TBitmap pixels;
  TSize size;  // the client size it was made for
};

// One native window showing one root (a form or a popup).
class NativeWindow : public INativeWindow {
 public:
  explicit NativeWindow(TRoot& root) : root_(root) {}
  ~NativeWindow() override;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  HWND Hwnd() const { return hwnd_; }
  // Called as the window is being created, before any other message.
  void Bind(HWND hwnd) { hwnd_ = hwnd; }
  float Scale() const override { return scale_; }
  void Invalidate(float left, float top, float right, float bottom) override;
  void SetCapture(bool capture) override;

  // The window procedure's work; returns true when the message was handled.
  virtual bool Handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

 protected:
  void Attach(HWND hwnd, UINT dpi);
  void SetDpi(UINT dpi);
  TPointF ToUnits(LPARAM lp) const;
  void Paint();
  // Asks for WM_MOUSELEAVE, or stops asking.
  void TrackLeave(bool track);
  // The buffer a window with a client of `size` paints through, if it keeps
  // one; else the root's (nullptr).
  virtual TBitmap* PaintBuffer(TSize /*size*/) { return nullptr; }

  // The most pixels one band of a paint holds (256 KB of 32-bit pixels).
  static constexpr int kBandPixels = 64 * 1024;

  TRoot& root_;
  HWND hwnd_ = nullptr;
  float scale_ = 1;
  bool trackingLeave_ = false;
};

class Win32WindowSystem;

class FormWindow : public NativeWindow {
 public:
  FormWindow(TCustomForm& form, bool isMain);
  ~FormWindow() override;
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;
  bool Handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  // The window system whose forced colours the window follows and which it
  // tells of the system's notices of changed colours or theme.
  void Follow(Win32WindowSystem* system) { system_ = system; }
  const TForcedColors* ForcedColors() const override;
  TCustomForm& Form() { return form_; }
  const AccessibleHost& Accessible() const { return accessible_; }
  AccessibleHost& Accessible() { return accessible_; }
  // The hidden window of the last closed popup, bound to nothing: the next
  // popup shows it again instead of making a window (as a native combo box
  // keeps its list's window).
  // Its paint buffer comes and goes with it.
  HWND TakeSparePopup(TKeptPaintBuffer& buffer);
  void KeepSparePopup(HWND hwnd, TKeptPaintBuffer&& buffer);
  // What the monitor queries last found for a popup's anchor at `screen`
  // (its monitor's work area and scale), while the window has not moved,
  // changed size or scale and the screens and work areas are as they were;
  // else nullptr. Under Wine every monitor query first checks the system's
  // display cache, three calls to its server.
  const TScreenSpot* KeptSpot(const TRect& screen) const {
    return keptSpot_ && keptSpot_->rect == screen ? &*keptSpot_ : nullptr;
  }
  void KeepSpot(const TScreenSpot& spot) { keptSpot_ = spot; }

 private:
  TCustomForm& form_;
  bool isMain_;
  TUtf16Joiner typed_;  // WM_CHAR brings UTF-16 units: a high surrogate waits here
  Win32WindowSystem* system_ = nullptr;
  std::optional<TScreenSpot> keptSpot_;
  HWND sparePopup_ = nullptr;
  TKeptPaintBuffer spareBuffer_;
  bool spareAsked_ = false;           // the spare drop-down window was asked for after the first paint
  AccessibleHost accessible_{form_};  // goes before the window does
};

class PopupWindow : public NativeWindow {
 public:
  PopupWindow(TPopupRoot& popup, FormWindow& owner, const TPopupPlace& place);
  // Hides the window and gives it back to its owner for the next popup.
  ~PopupWindow() override;
  PopupWindow(const PopupWindow&) = delete;
  PopupWindow& operator=(const PopupWindow&) = delete;
  bool Handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  // Its owner's.
  const TForcedColors* ForcedColors() const override { return owner_.ForcedColors(); }
  const FormWindow& Owner() const { return owner_; }

 protected:
  // A drop-down opens at the same size again and again: its buffer is kept
  // while that size holds, with the window, between openings.
  TBitmap* PaintBuffer(TSize size) override;

 private:
  FormWindow& owner_;
  TKeptPaintBuffer buffer_;
};

class Win32WindowSystem : public IWindowSystem {
 public:
  Win32WindowSystem();
  ~Win32WindowSystem() override;

  void ShowForm(TCustomForm& form) override;
  void HideForm(TCustomForm& form) override;
  // Resolves the request against the monitor that holds the anchor.
  void OpenPopup(TPopupRoot& popup, TCustomForm& owner, const TPopupRequest& request) override;
  void ClosePopup(TPopupRoot& popup) override;
  void FormDestroyed(TCustomForm& form) override;
  void RunLoop() override;
  void Terminate() override;
  void ShowError(const std::string& message) override;
  void AccessibilityEvent(TCustomForm& form, TAccEvent event, int id) override;
  void AccessibilityChildrenChanged(TCustomForm& form, int containerId, const TAccChildChange& change) override;
  // The native window of a shown form, or nullptr (never shown, or gone).
  HWND WindowOf(const TCustomForm* form) const;
  // The native window of an open popup, or nullptr.
  HWND PopupWindowOf(const TPopupRoot* popup) const;

  // The palette while the system has a high-contrast theme on, else nullptr.
  const TForcedColors* ForcedColors() const { return forced_ ? &*forced_ : nullptr; }
  // The system's colours or theme changed: asks the system again and paints
  // every window (forms and popups) again.
  void SystemColorsChanged();
  // For tests: `on` answers whether a high-contrast theme is on instead of
  // the system (nullopt: the system answers again), from the next notice on.
  void SetHighContrastAnswerForTest(std::optional<bool> on) { highContrastAnswer_ = on; }

 private:
  std::optional<bool> highContrastAnswer_;
  std::optional<TForcedColors> forced_;
  std::map<TCustomForm*, std::unique_ptr<FormWindow>, std::less<>> forms_;
  std::map<TPopupRoot*, std::unique_ptr<PopupWindow>, std::less<>> popups_;
};

}  // namespace ui::win32
