// The base of every control: place, size, alignment, visibility, tab order
// and the style lookup name.
#pragma once

#include <array>
#include <string>

#include "ui/controls/events.h"
#include "ui/core/component.h"
#include "ui/graphics/canvas.h"

namespace ui {

enum class TAlignLayout {
  None,
  Top,
  Left,
  Right,
  Bottom,
  MostTop,
  MostBottom,
  MostLeft,
  MostRight,
  Client,
  Contents,
  Center,
  VertCenter,
  HorzCenter,
  Horizontal,
  Vertical,
  Scale,
  Fit,
  FitLeft,
  FitRight,
};

template <>
struct EnumTraits<TAlignLayout> {
  static constexpr std::string_view kTypeName = "TAlignLayout";
  static constexpr std::array<std::string_view, 20> kNames = {
      "None",       "Top",       "Left",   "Right",    "Bottom",  "MostTop",    "MostBottom",
      "MostLeft",   "MostRight", "Client", "Contents", "Center",  "VertCenter", "HorzCenter",
      "Horizontal", "Vertical",  "Scale",  "Fit",      "FitLeft", "FitRight"};
};

// Four edge widths: Margins (space kept free around a control) and Padding
// (space kept free inside it for its children).
class TBounds : public TPersistent {
  UI_CLASS(TBounds)

  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
};

// A control's size; PlatformDefault means "use the control's default size".
class TControlSize : public TSizeF {
  UI_CLASS(TControlSize)

  bool PlatformDefault = true;
  std::function<void()> onPlatformDefault;
  void SetPlatformDefault(bool v);
};

class TRoot;

class TControl : public TVisualObject {
  UI_CLASS(TControl)

  explicit TControl(TComponent* owner);
  ~TControl() override;

  TPosition Position;
  TControlSize Size;
  TBounds Margins;
  TBounds Padding;
  TAlignLayout Align = TAlignLayout::None;
  bool Visible = true;
  bool Enabled = true;
  bool CanFocus = false;
  bool HitTest = true;
  bool DisableFocusEffect = false;
  int TabOrder = -1;
  std::string StyleName;

  float Width() const { return Size.Width; }
  float Height() const { return Size.Height; }
  void SetBounds(float x, float y, float w, float h);
  TRectF LocalRect() const { return {0, 0, Size.Width, Size.Height}; }
  // The control's rectangle in its root's client units.
  TRectF AbsoluteRect() const;
  TPointF AbsoluteToLocal(TPointF p) const;

  // The size a control of this class has when none is stored.
  virtual float DefaultWidth() const { return 0; }
  virtual float DefaultHeight() const { return 0; }

  // The form or popup the control is shown in, if any.
  TRoot* Root() const;
  // Asks for the control's area to be painted again.
  void Repaint();

  // Interaction state, kept by the root.
  bool IsMouseOver() const { return mouseOver_; }
  bool IsPressed() const { return pressed_; }
  bool IsFocused() const { return focused_; }

  // Names the control to accessibility clients; unique in the process and
  // never reused.
  int AccessibleId() const { return accessibleId_; }

  // Paints the control and then its children, clipped to its bounds.
  void PaintTree(TCanvas& canvas);
  // The deepest visible control under `p` (in this control's parent's
  // coordinates) that takes mouse input.
  TControl* ControlAt(TPointF p);

  // Input, in the control's own coordinates. The handlers return true when
  // they used the event.
  virtual void MouseDown(TMouseButton button, TShiftState shift, TPointF p);
  virtual void MouseMove(TShiftState shift, TPointF p);
  virtual void MouseUp(TMouseButton button, TShiftState shift, TPointF p);
  virtual bool MouseWheel(TShiftState shift, int delta, TPointF p);
  virtual bool KeyDown(TKey key, TShiftState shift);

 protected:
  // The control's own look; one entry point per control.
  virtual void Paint(TCanvas& canvas);
  // Where children are visible, in the control's coordinates.
  virtual TRectF ChildClipRect() const { return LocalRect(); }
  // Called after the position or size changed.
  virtual void Resized() {}
  virtual void StateChanged() { Repaint(); }
  // Called when the control gains or loses the focus.
  virtual void FocusChanged() {}

  // Gives the control its class's default size; constructors call it.
  void ApplyDefaultSize();

 private:
  friend class TRoot;
  bool mouseOver_ = false;
  bool pressed_ = false;
  bool focused_ = false;
  int accessibleId_;
};

// A control whose look comes from a style, found by StyleLookup.
class TStyledControl : public TControl {
  UI_CLASS(TStyledControl)

  explicit TStyledControl(TComponent* owner) : TControl(owner) {}

  std::string StyleLookup;
};

// A styled control with a text.
class TTextControl : public TStyledControl {
  UI_CLASS(TTextControl)

  explicit TTextControl(TComponent* owner) : TStyledControl(owner) {}

  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);

 protected:
  virtual void TextChanged() {}

 private:
  std::string text_;
};

}  // namespace ui
