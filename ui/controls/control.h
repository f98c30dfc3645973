// The base of every control: place, size, alignment, visibility, tab order
// and the style lookup name.
#pragma once

#include <array>
#include <string>

#include "ui/core/component.h"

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
      "None",   "Top",      "Left",       "Right",      "Bottom",   "MostTop", "MostBottom",
      "MostLeft", "MostRight", "Client",   "Contents",   "Center",   "VertCenter", "HorzCenter",
      "Horizontal", "Vertical", "Scale",  "Fit",        "FitLeft",  "FitRight"};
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

class TControl : public TVisualObject {
  UI_CLASS(TControl)

  explicit TControl(TComponent* owner);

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

  // The size a control of this class has when none is stored.
  virtual float DefaultWidth() const { return 0; }
  virtual float DefaultHeight() const { return 0; }

 protected:
  // Called after the position or size changed.
  virtual void Resized() {}

  // Gives the control its class's default size; constructors call it.
  void ApplyDefaultSize();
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
