// A root is what a native window shows: a form, or a popup. It hands input
// to the controls under the pointer or in focus, keeps their hover, pressed
// and focus state, and paints them.
#pragma once

#include "ui/controls/control.h"
#include "ui/styles/lookup.h"

namespace ui {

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

  TRoot& HostRoot() override { return *this; }
  bool Shown() const override { return native_ != nullptr; }
  void Invalidate(const TRectF& r) override;
  void InvalidateAll();
  TRectF ClientRect() const override = 0;
  // The colour behind the controls: the brush "background" of the default
  // style "backgroundstyle".
  TAlphaColor Background() const;
  // The style book that the controls shown here look in first, or nullptr.
  virtual const IStyleSource* StyleBookSource() const { return nullptr; }

  // Paints everything that intersects the canvas's clip.
  void PaintRoot(TCanvas& canvas);

  // Input from the backend, in client units.
  virtual void MouseDown(TMouseButton button, TShiftState shift, TPointF p);
  void MouseMove(TShiftState shift, TPointF p);
  void MouseUp(TMouseButton button, TShiftState shift, TPointF p);
  void MouseWheel(TShiftState shift, int delta, TPointF p);
  void MouseLeave();
  // Returns false when nobody used the key, so that the backend can hand it
  // to the system (Alt+F4, menus).
  virtual bool KeyDown(TKey key, TShiftState shift);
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
  static void SetState(TControl* control, bool TControl::*flag, bool value);

  TVisualObject& self_;

 private:
  INativeWindow* native_ = nullptr;
  mutable bool backgroundReported_ = false;  // a background style that failed was reported
  TControl* hovered_ = nullptr;
  TControl* captured_ = nullptr;
  TControl* focused_ = nullptr;
  bool windowFocused_ = true;
};

}  // namespace ui
