// Style objects: the stored classes that styles are made of. They are
// controls (they have Align, Margins, Padding, Visible, StyleName) that a
// styled control holds in its copy of a style; they read their owner's state
// (hover, press, focus, selection) through TStyledControl::StyleState.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "ui/controls/control.h"
#include "ui/core/errors.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/fontstyle.h"
#include "ui/graphics/multires.h"
#include "ui/graphics/text.h"
#include "ui/styles/trigger.h"

namespace ui {

// How an image object covers its bounds: stretched with its cap-inset
// borders kept (the default), or at its own size in the middle.
enum class TImageWrapMode { Stretch, Center };

template <>
struct EnumTraits<TImageWrapMode> {
  static constexpr std::string_view kTypeName = "TImageWrapMode";
  static constexpr std::array<std::string_view, 2> kNames = {"Stretch", "Center"};
};

// The owner state an active style object follows.
enum class TStyleTrigger { MouseOver, Pressed, Focused, Selected, Checked };

template <>
struct EnumTraits<TStyleTrigger> {
  static constexpr std::string_view kTypeName = "TStyleTrigger";
  static constexpr std::array<std::string_view, 5> kNames = {"MouseOver", "Pressed", "Focused", "Selected", "Checked"};
};

// One image link: a cut-out of the source bitmap for one screen scale.
class TBitmapLink : public TCollectionItem {
  UI_CLASS(TBitmapLink)

  float Scale = 1.0F;
  TBounds SourceRect;  // source-bitmap pixels
  TBounds CapInsets;   // border widths that keep their size, source pixels
};

// A link set: one link per scale.
class TBitmapLinks : public TCollection {
  UI_CLASS(TBitmapLinks)

  TBitmapLinks();
  const TBitmapLink& Link(std::size_t i) const { return static_cast<const TBitmapLink&>(Item(i)); }
  // The entry drawn at a window scale (nearest scale, ties to the larger), or nullptr.
  const TBitmapLink* Choose(float versionScale) const;
};

class TTouchAnimation : public TPersistent {
  UI_CLASS(TTouchAnimation)

  TBitmapLinks Link;
};

// A bitmap that styles cut images from: in the global pool, or as an object
// of a style. Stored as PNG bytes.
class TBitmapObject : public TControl {
  UI_CLASS(TBitmapObject)

  explicit TBitmapObject(TComponent* owner);
  // The versions drawn for the screen scales; a stored PNG is one version
  // for scale 1.0.
  const TMultiResBitmap& Versions() const { return versions_; }
  void SetVersions(TMultiResBitmap versions) { versions_ = std::move(versions); }
  // A bitmap with only a version for scale 1.0.
  void SetBitmap(TBitmap bitmap);
  const std::vector<std::uint8_t>& Png() const { return png_; }
  // Decodes at once: bad bytes fail where they are stored.
  void SetPng(const std::vector<std::uint8_t>& png);

 private:
  std::vector<std::uint8_t> png_;
  TMultiResBitmap versions_;
};

// An invisible container that only positions its children.
class TLayout : public TControl {
  UI_CLASS(TLayout)

  explicit TLayout(TComponent* owner);
};

// An image cut from a bitmap named by SourceLookup. While colours are forced
// (ui/controls/forcedcolors.h) a stretched image draws nothing (its control
// draws its forced look) and a centred one (a glyph) only its shape: its
// alpha as a mask in its owner's forced text colour.
class TImageStyleObject : public TControl {
  UI_CLASS(TImageStyleObject)

  explicit TImageStyleObject(TComponent* owner);

  std::string SourceLookup;
  TImageWrapMode WrapMode = TImageWrapMode::Stretch;
  TTouchAnimation TouchAnimation;

  // The bitmap SourceLookup names: an object of the style this object is part
  // of, else the global pool; nullptr when it names none. Found once, and
  // again after a stored property of this object or the pool changed.
  const TBitmapObject* SourceBitmap() const;
  void PropertyChanged(TPropEffect effect) override;
  // The link set drawn now.
  virtual const TBitmapLinks& CurrentLinks() const = 0;
  // Every link set (for checking a style when it is loaded).
  virtual std::vector<const TBitmapLinks*> AllLinks() const = 0;
  // The first of AllLinks that holds the same entries as CurrentLinks.
  std::uint64_t StateChoice() const override;
  // The styled control whose copy this object is part of, or nullptr.
  TStyledControl* StyledOwner() const;
  // SourceLookup names a bitmap with an image, and every link's scale and
  // source rectangle fit it.
  std::string CheckInStyle(const TVisualObject& style) const override;

 protected:
  void Paint(TCanvas& canvas) override;

 private:
  const TBitmapObject* FindSourceBitmap() const;
  mutable const TBitmapObject* source_ = nullptr;  // what SourceBitmap found, null until it found one
  mutable std::uint64_t sourcePool_ = 0;           // the pool's generation when it was found
};

// An image that follows its owner's state: normal, hot (pointer over it),
// focused and pressed link sets, switched by the four condition strings.
class TButtonStyleObject : public TImageStyleObject {
  UI_CLASS(TButtonStyleObject)

  explicit TButtonStyleObject(TComponent* owner);

  TBitmapLinks HotLink;
  TBitmapLinks FocusedLink;
  TBitmapLinks NormalLink;
  TBitmapLinks PressedLink;

  // Conditions on the owner's state, in the order normal, hot, focused,
  // pressed. Stored values replace the class defaults; a condition that
  // cannot be read fails where it is stored.
  const std::string& Condition(TButtonLinkKind kind) const {
    return CheckedAt(conditions_, static_cast<std::size_t>(kind), "button condition");
  }
  void SetCondition(TButtonLinkKind kind, const std::string& text);

  const std::string& GetNormalTrigger() const { return Condition(TButtonLinkKind::Normal); }
  void SetNormalTrigger(const std::string& v) { SetCondition(TButtonLinkKind::Normal, v); }
  const std::string& GetHotTrigger() const { return Condition(TButtonLinkKind::Hot); }
  void SetHotTrigger(const std::string& v) { SetCondition(TButtonLinkKind::Hot, v); }
  const std::string& GetFocusedTrigger() const { return Condition(TButtonLinkKind::Focused); }
  void SetFocusedTrigger(const std::string& v) { SetCondition(TButtonLinkKind::Focused, v); }
  const std::string& GetPressedTrigger() const { return Condition(TButtonLinkKind::Pressed); }
  void SetPressedTrigger(const std::string& v) { SetCondition(TButtonLinkKind::Pressed, v); }

  TButtonLinkKind CurrentKind() const;
  const TBitmapLinks& CurrentLinks() const override;
  std::vector<const TBitmapLinks*> AllLinks() const override;

 private:
  std::array<std::string, 4> conditions_;
  std::array<TTrigger, 4> triggers_;
};

// An image with two looks: SourceLink normally, ActiveLink while the owner
// state named by ActiveTrigger holds.
class TActiveStyleObject : public TImageStyleObject {
  UI_CLASS(TActiveStyleObject)

  explicit TActiveStyleObject(TComponent* owner) : TImageStyleObject(owner) {}

  TBitmapLinks ActiveLink;
  TBitmapLinks SourceLink;
  TStyleTrigger ActiveTrigger = TStyleTrigger::Selected;

  bool IsActive() const;
  const TBitmapLinks& CurrentLinks() const override { return IsActive() ? ActiveLink : SourceLink; }

  std::vector<const TBitmapLinks*> AllLinks() const override { return {&ActiveLink, &SourceLink}; }
};

// A stored font: family, size and the full style record.
class TFontSettings : public TPersistent {
  UI_CLASS(TFontSettings)

  std::string Family = TFont{}.Family;
  float Size = TFont{}.Size;
  TFontStyleExt StyleExt;

  std::vector<std::uint8_t> GetStyleExt() const { return StyleExt.Encode(); }
  void SetStyleExt(const std::vector<std::uint8_t>& bytes) { StyleExt = TFontStyleExt::Decode(bytes); }
  TFont ToFont() const {
    return TFont{Family, Size, StyleExt.DrawnStyle(), StyleExt.weight, StyleExt.slant, StyleExt.stretch};
  }
};

// Holds a font under a style name.
class TFontObject : public TControl {
  UI_CLASS(TFontObject)

  explicit TFontObject(TComponent* owner);
  TFontSettings Font;
};

class TBrushSettings : public TPersistent {
  UI_CLASS(TBrushSettings)

  TAlphaColor Color = claBlack;
};

// Holds a brush under a style name.
class TBrushObject : public TControl {
  UI_CLASS(TBrushObject)

  explicit TBrushObject(TComponent* owner);
  TBrushSettings Brush;
};

template <>
struct EnumTraits<TTextAlign> {
  static constexpr std::string_view kTypeName = "TTextAlign";
  static constexpr std::array<std::string_view, 3> kNames = {"Leading", "Center", "Trailing"};
};

// How a text part writes: font, colour, wrapping and alignment.
class TTextSettings : public TPersistent {
  UI_CLASS(TTextSettings)

  TFontSettings Font;
  TAlphaColor FontColor = claBlack;
  bool WordWrap = false;
  TTextAlign HorzAlign = TTextAlign::Leading;
  TTextAlign VertAlign = TTextAlign::Center;
};

// True while the owner state named by `trigger` holds for the styled control
// that owns `part` (false when it has none).
bool TriggerHolds(const TControl& part, TStyleTrigger trigger);

// The text part of a style: writes its owner's text (a TTextControl's Text)
// with its TextSettings, in ActiveColor instead of the font colour while the
// owner state named by ActiveTrigger holds (in its owner's forced text
// colour, the font kept, while colours are forced). The text is placed in the part's
// bounds (vertically centred, as aligned horizontally), on one line, never
// shrunk; it is not clipped to the part, only by whatever clips the owner.
class TActiveStyleTextObject : public TControl {
  UI_CLASS(TActiveStyleTextObject)

  explicit TActiveStyleTextObject(TComponent* owner);

  TTextSettings TextSettings;
  bool ShadowVisible = false;
  TStyleTrigger ActiveTrigger = TStyleTrigger::Selected;
  TAlphaColor ActiveColor = claBlack;

  bool IsActive() const { return TriggerHolds(*this, ActiveTrigger); }
  TAlphaColor CurrentColor() const { return IsActive() ? ActiveColor : TextSettings.FontColor; }
  std::uint64_t StateChoice() const override { return CurrentColor(); }
  // The text written: the owner's Text, empty for owners without one.
  std::string OwnerText() const;

 protected:
  void Paint(TCanvas& canvas) override;
};

// The place of an item's image. With AutoHide (the default) it is shown only
// while it has an image to show, and a hidden glyph takes no space.
class TGlyph : public TControl {
  UI_CLASS(TGlyph)

  explicit TGlyph(TComponent* owner);

  bool GetAutoHide() const { return autoHide_; }
  void SetAutoHide(bool v);
  int GetImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  bool HasImage() const { return imageIndex_ >= 0; }

 private:
  void UpdateShown();
  bool autoHide_ = true;
  int imageIndex_ = -1;
};

// A check box. In a list item's style it is the item's check box part; it
// takes its own style (its StyleLookup, else "checkboxstyle").
class TCheckBox : public TTextControl {
  UI_CLASS(TCheckBox)

  explicit TCheckBox(TComponent* owner);

  bool IsChecked = false;
  std::optional<bool> StyleState(std::string_view property) const override;
  float DefaultWidth() const override { return 120; }
  float DefaultHeight() const override { return 19; }
};

// Registers the style object classes.
void RegisterStyleObjectClasses();

}  // namespace ui
