// A root is what a native window shows: a form, or a popup. It hands input
// to the controls under the pointer or in focus, keeps their hover, pressed
// and focus state, and paints them.
#pragma once

#include <functional>
#include <vector>

#include "ui/controls/control.h"
#include "ui/graphics/bitmap.h"
#include "ui/styles/lookup.h"

namespace ui {

// How a dirty rectangle is painted through a buffer of bounded size:
// horizontal bands, top to bottom, each as wide as the rectangle and
// together covering it exactly once, each of at most `maxPixels` pixels (at
// least one row, however wide the rectangle is). Empty for an empty
// rectangle.
std::vector<TRect> PaintBands(const TRect& dirty, int maxPixels);

// Shows one finished band of a paint: `band` in device pixels of the root's
// window, `pixels` its rows, top-down, `band.Width()` by `band.Height()`.
using TPresentBand = std::function<void(const TRect& band, const TBitmap& pixels)>;

class TRoot : public IControlHost {
 public:
  explicit TRoot(TVisualObject& self) : self_(self) {}
  virtual ~TRoot() = default;
  TRoot(const TRoot&) = delete;
  TRoot& operator=(const TRoot&) = delete;

  // The native window it is shown in (set by the backend), or nullptr.
  INativeWindow* Native() const { return native_; }
  void SetNative(INativeWindow* native) { native_ = native; }
  float Scale() const { return native_ != nullptr ? native_->Scale() : 1.0F; }
  // The palette its controls draw with while its window's system forces
  // colours, else nullptr.
  const TForcedColors* ForcedColors() const override { return native_ != nullptr ? native_->ForcedColors() : nullptr; }

  TRoot& HostRoot() override { return *this; }
  bool Shown() const override { return native_ != nullptr; }
  void Invalidate(const TRectF& r) override;
  void InvalidateAll();
  TRectF ClientRect() const override = 0;
  // The colour behind the controls: the brush "background" of the default
  // style "backgroundstyle", or the palette's Window while colours are forced.
  TAlphaColor Background() const;
  // The style book that the controls shown here look in first, or nullptr.
  virtual const IStyleSource* StyleBookSource() const { return nullptr; }

  // Paints everything that intersects the canvas's clip.
  void PaintRoot(TCanvas& canvas);
  // Paints the dirty rectangle (device pixels, inside the window) band by
  // band (PaintBands) through one buffer that is kept for the next paint
  // while it is small (kKeptBandPixels), and hands each band to `present` once it is finished, so that nothing
  // half-drawn is shown and no buffer of the whole window is kept.
  void PaintDirty(const TRect& dirty, int maxPixels, const TPresentBand& present);
  // The same through `buffer`, which the caller keeps (a window that paints
  // at one size again and again: a drop-down's); the root keeps nothing.
  void PaintDirty(const TRect& dirty, int maxPixels, TBitmap& buffer, const TPresentBand& present);
  // The pixels of the band buffer kept since the last paint.
  std::size_t KeptBandPixels() const { return band_.StoredPixels(); }

  // Input from the backend, in client units.
  virtual void MouseDown(TMouseButton button, TShiftState shift, TPointF p);
  void MouseMove(TShiftState shift, TPointF p);
  void MouseUp(TMouseButton button, TShiftState shift, TPointF p);
  void MouseWheel(TShiftState shift, int delta, TPointF p);
  void MouseLeave();
  // Returns false when nobody used the key, so that the backend can hand it
  // to the system (Alt+F4, menus).
  virtual bool KeyDown(TKey key, TShiftState shift);
  // A character typed, as the backend read it from the keyboard (a whole code
  // point; the backend joins surrogate pairs), at `timeMs`, the backend's
  // time of the key in milliseconds. Control characters (below U+0020,
  // U+007F..U+009F: Backspace, Tab, Return, Escape) and values that are no
  // code point are not text and go nowhere. Returns true when the focused
  // control used it.
  bool KeyChar(char32_t ch, std::uint32_t timeMs);
  // The window lost or regained the keyboard focus.
  virtual void Deactivated();
  virtual void Activated();

  TControl* Focused() const { return focused_; }
  void SetFocused(TControl* control);
  TControl* Hovered() const { return hovered_; }
  TControl* Captured() const { return captured_; }

  // Moves the focus along the tab order; returns false when nothing can take it.
  bool FocusNext(bool backwards);

  // A control that goes away must not stay hovered, captured or focused.
  void Forget(TControl* control) override;

 protected:
  TControl* HitTest(TPointF p);
  void SetHovered(TControl* control);
  // Sets one of a control's interaction flags and tells the control.
  static void SetState(TControl* control, MemberOf<TControl, bool> flag, bool value);

  TVisualObject& self_;

 private:
  void PaintBandsInto(const TRect& dirty, const std::vector<TRect>& bands, TBitmap& buffer,
                      const TPresentBand& present);

  INativeWindow* native_ = nullptr;
  // The largest band buffer kept between paints (96 KB).
  static constexpr std::int64_t kKeptBandPixels = std::int64_t{24} * 1024;
  TBitmap band_;                             // reused by the small paints
  mutable bool backgroundReported_ = false;  // a background style that failed was reported
  TControl* hovered_ = nullptr;
  TControl* captured_ = nullptr;
  TControl* focused_ = nullptr;
  bool windowFocused_ = true;
};

}  // namespace ui
