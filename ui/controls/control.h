// The base of every control: place, size, alignment, visibility, tab order
// and the style lookup name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controls/accessibility.h"
#include "ui/controls/events.h"
#include "ui/controls/forcedcolors.h"
#include "ui/core/component.h"
#include "ui/graphics/align.h"
#include "ui/graphics/canvas.h"

namespace ui {

class IStyleSource;

// A control's size; PlatformDefault means "use the control's default size".
class TControlSize : public TSizeF {
  UI_CLASS(TControlSize)

  bool PlatformDefault = true;
  std::function<void()> onPlatformDefault;
  bool GetPlatformDefault() const { return PlatformDefault; }
  void SetPlatformDefault(bool v);
};

class TRoot;
class TControl;

// What a control asks of the root it is shown in (TRoot, ui/controls/root.h),
// found through its parents.
class IControlHost {
 public:
  virtual TRoot& HostRoot() = 0;
  virtual void Invalidate(const TRectF& r) = 0;
  // Whether a window shows the root (nothing needs painting before one does).
  virtual bool Shown() const = 0;
  // The root's client area in units.
  virtual TRectF ClientRect() const = 0;
  // A control that goes away must not stay hovered, captured or focused.
  virtual void Forget(TControl* control) = 0;
  // The palette while the root's colours are forced, else nullptr.
  virtual const TForcedColors* ForcedColors() const = 0;

 protected:
  ~IControlHost() = default;
};

class TControl : public TVisualObject {
  UI_CLASS(TControl)

  explicit TControl(TComponent* owner);
  ~TControl() override;

  TPosition Position;
  TControlSize Size;
  TBounds Margins;
  TBounds Padding;
  TAlignLayout Align = TAlignLayout::None;
  bool CanFocus = false;
  bool HitTest = true;
  bool DisableFocusEffect = false;

  // Stored properties whose change must show: set through the class
  // description, which declares their effect.
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { SetPropertyValue("Visible", Value::Bool(v)); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v) { SetPropertyValue("Enabled", Value::Bool(v)); }
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int v) { SetPropertyValue("TabOrder", Value::Int(v)); }
  // The name under which a style (or a part of one) is found.
  const std::string& StyleName() const { return styleName_; }
  void SetStyleName(const std::string& v) { SetPropertyValue("StyleName", Value::String(v)); }

  void PropertyChanged(TPropEffect effect) override;
  // Lays the children out again by their Align, Margins and the own Padding,
  // before the next paint.
  void Realign();
  // Applies a pending layout now (the painting does it itself).
  virtual void ApplyLayout();

  float Width() const { return Size.Width; }
  float Height() const { return Size.Height; }
  // Moves and sizes the control (one change: it is laid out and painted
  // once, at the old and the new place).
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
  // The area, in the root's client units, that the control's painting can
  // reach while it lies at `bounds` (in its parent's coordinates): `bounds`
  // for a control clipped to them, else whatever clips it.
  TRectF PaintReach(const TRectF& bounds) const;
  // Whether the control's painting may leave its bounds.
  virtual bool PaintsOutside() const { return !ClipToBounds; }

  // Interaction state, kept by the root.
  bool IsMouseOver() const { return mouseOver_; }
  bool IsPressed() const { return pressed_; }
  bool IsFocused() const { return focused_; }

  // What the interaction state decides of the control's look, as values
  // that differ whenever the look differs. The root paints a control again
  // after a change of state only when these changed. A plain control counts
  // every state as a look of its own.
  virtual std::vector<std::uint64_t> StateLook() const;
  // For a part of a style: what its owner's state chose for it (a set of
  // image links, a text colour), the same value for choices that look the
  // same.
  virtual std::uint64_t StateChoice() const { return 0; }

  // The palette while the root it is shown in has its colours forced (a
  // high-contrast theme), else nullptr.
  const TForcedColors* ForcedColors() const;
  // The palette roles the control draws with under forced colours in its
  // current state; nullopt for a control that draws nothing of its own (a
  // layout, a part of a style). A control answers for itself.
  virtual std::optional<TForcedLook> ForcedLook() const { return std::nullopt; }
  // Its state as a forced look reads it.
  virtual TForcedState ForcedStateNow() const;

  // Names the control to accessibility clients; unique in the process and
  // never reused.
  int AccessibleId() const { return accessibleId_; }

  // What the control is to accessibility clients (ui/controls/accessibility.h).
  // A control answers for itself: the model asks these and knows no control
  // class. A control without a role is looked through: the elements under it
  // belong to the element above it.
  virtual std::optional<TAccRole> AccRole() const { return std::nullopt; }
  // What the control shows as its label, else the component's name.
  virtual std::string AccName() const { return Name(); }
  virtual std::optional<std::string> AccValue() const { return std::nullopt; }
  // The states of its own kind (pressed, expanded, selected, ...), added to
  // `common`, the states the model worked out for every element (invisible,
  // unavailable, focusable, focused).
  virtual TAccStates AccStates(TAccStates common) const { return common; }
  // Empty when there is none; AccDoDefault returns false when nothing was done.
  virtual std::string AccDefaultAction() const { return {}; }
  virtual bool AccDoDefault() { return false; }
  // The elements below it, in order: by default the controls under it that
  // have a role, looking through the others.
  virtual std::vector<TControl*> AccChildren() const;
  // The element above it when that is not a control above it in the tree
  // (a drop-down's list: the control it drops down from); else nullptr.
  virtual TControl* AccOwner() const { return nullptr; }
  // The element that has the focus while this control has it, when that is
  // not the control itself (an open drop-down's highlighted row).
  virtual TControl* AccFocusedPart() const { return nullptr; }
  // The control that takes the focus when a client moves it here, or nullptr.
  virtual TControl* AccFocusTarget() { return this; }
  // Moves the selection to or from this element (TAccSelectFlag); false when
  // the control has no selection of its own.
  virtual bool AccSelect(unsigned /*flags*/) { return false; }
  // While the control is not shown: the control whose being shown still lets
  // actions reach it (a row of a closed drop-down), or nullptr.
  virtual TControl* AccActionsThrough() const { return nullptr; }
  // Whether a selection of this element also moves the focus to it.
  virtual bool AccFocusFollowsSelection() const { return false; }

  // Paints the control and then its children, clipped to its bounds.
  // Whether painting is clipped to the control's bounds (not stored; parts
  // of a style whose text may overflow its control turn it off).
  bool ClipToBounds = true;
  virtual void PaintTree(TCanvas& canvas);
  // The deepest visible control under `p` (in this control's parent's
  // coordinates) that takes mouse input.
  virtual TControl* ControlAt(TPointF p);

  // Input, in the control's own coordinates. The handlers return true when
  // they used the event.
  virtual void MouseDown(TMouseButton button, TShiftState shift, TPointF p);
  virtual void MouseMove(TShiftState shift, TPointF p);
  virtual void MouseUp(TMouseButton button, TShiftState shift, TPointF p);
  virtual bool MouseWheel(TShiftState shift, int delta, TPointF p);
  virtual bool KeyDown(TKey key, TShiftState shift);
  // A character typed (a code point, never a control character), with the
  // backend's time of the key in milliseconds (a clock that may wrap around).
  virtual bool KeyChar(char32_t ch, std::uint32_t timeMs);

 protected:
  // The control's own look; one entry point per control.
  virtual void Paint(TCanvas& canvas);
  // Where children are visible, in the control's coordinates.
  virtual TRectF ChildClipRect() const { return LocalRect(); }
  // What clips the painting of a child, in the control's coordinates;
  // nullopt when it is not clipped here.
  virtual std::optional<TRectF> ChildClip(const TControl& child) const;
  // Called after the position or size changed.
  virtual void Resized() {}
  virtual void StateChanged() { Repaint(); }
  // Called when the control gains or loses the focus.
  virtual void FocusChanged() {}

  // Gives the control its class's default size; constructors call it.
  void ApplyDefaultSize();
  // Paints the children from `first` on, clipped to ChildClipRect.
  void PaintChildren(TCanvas& canvas, std::size_t first);
  // Places the control where its parent's layout puts it. The parent paints
  // its own area when it asks for that layout, so the move asks for nothing.
  void PlaceByLayout(const TRectF& r);

 private:
  friend class TRoot;
  // The position or size changed (through their description or SetBounds).
  void PlaceChanged(TPropEffect effect);
  // Asks for the control's painting at `before` (in its parent's
  // coordinates) and where it is now.
  void RepaintMove(const TRectF& before);
  bool visible_ = true;
  bool enabled_ = true;
  int tabOrder_ = -1;
  std::string styleName_;
  bool needsLayout_ = true;
  // Its position and size when they last changed (x, y, width, height).
  std::array<float, 4> placed_{};
  bool placing_ = false;       // SetBounds is setting the fields: one change at its end
  bool quietPlacing_ = false;  // placed by layout: nothing to paint
  bool mouseOver_ = false;
  bool pressed_ = false;
  bool focused_ = false;
  int accessibleId_;
};

// A control whose look comes from a style, found by StyleLookup. When it is
// first painted it takes its own copy of the style (see ui/controls/styling.h).
class TStyledControl : public TControl {
  UI_CLASS(TStyledControl)

  explicit TStyledControl(TComponent* owner) : TControl(owner) {}
  ~TStyledControl() override;

  const std::string& StyleLookup() const { return styleLookup_; }
  void SetStyleLookup(const std::string& name);

  // The control's copy of its style (its first child), or nullptr while it
  // has none yet.
  TControl* StyleCopy() const { return styleCopy_; }
  // Takes the style copy now if there is none yet; false when no style is found.
  bool NeedStyle();
  // Drops the copy (and the one set aside); the next paint looks the style
  // up again.
  void FreeStyle();
  // Sets the copy aside and takes back the one set aside before, if it was
  // taken from the style book the control looks in now: a control that
  // switches between two looks (a list box that is also a drop-down's list)
  // keeps one copy for each instead of copying its style at every switch.
  void SwapStyleAside();
  // The copy set aside by SwapStyleAside, or nullptr.
  TControl* StyleAside() const { return aside_.copy; }
  // A part of the copy by its StyleName, without regard to letter case (a
  // search: a control finds the parts it paints with when the style is
  // applied).
  TControl* FindStylePart(std::string_view name) const;
  // The parts a control writes its own text with (a caption, an entry, a
  // row), found by StyleName once per copy, when first asked for: pointers
  // into the copy, null without one.
  struct TTextParts {
    const TControl* place = nullptr;          // where the text goes (TextPlaceName)
    const TControl* font = nullptr;           // "font"
    const TControl* color = nullptr;          // "foreground"
    const TControl* selectedColor = nullptr;  // "selectedforeground"
  };
  const TTextParts& TextParts() const;
  // What a control reads from the parts of its style: the bounds of a part
  // in the control's coordinates, the font of a font part, the colour of a
  // brush part; `fallback` when the style has no such part (null).
  TRectF PartRect(const TControl* part, const TRectF& fallback) const;
  static TFont PartFont(const TControl* part);
  static TAlphaColor PartColor(const TControl* part, TAlphaColor fallback);
  // The same for a part found by name.
  TRectF PartRect(std::string_view name, const TRectF& fallback) const;
  TFont PartFont(std::string_view name) const;
  TAlphaColor PartColor(std::string_view name, TAlphaColor fallback) const;

  // The names looked up when StyleLookup is empty or found nowhere: the class
  // name without its "T", then "style" ("buttonstyle"), for the class and its bases.
  virtual std::vector<std::string> DefaultStyleNames() const;
  // The name that is looked up first; StyleLookup unless a control names its style otherwise.
  virtual std::string EffectiveStyleLookup() const { return styleLookup_; }
  // The state that style objects read: "IsMouseOver", "IsPressed",
  // "IsFocused" (and what subclasses add); nullopt for an unknown name.
  virtual std::optional<bool> StyleState(std::string_view property) const;

  void PaintTree(TCanvas& canvas) override;
  bool PaintsOutside() const override { return TControl::PaintsOutside() || !ClipsStyle(); }
  // The choices of the copy's parts; before the copy is taken, every state
  // counts (as for a plain control).
  std::vector<std::uint64_t> StateLook() const override;

  // The colour the control writes its own text in: `styled` (what its style
  // says), or the palette's colour for its forced look's text role.
  TAlphaColor ShownTextColor(TAlphaColor styled) const;

 protected:
  // Called after the copy was taken or dropped (find the parts here).
  virtual void StyleApplied() {}
  // The part the control's text goes into.
  virtual std::string_view TextPlaceName() const { return "text"; }
  // Whether a style found under StyleLookup holds what this control draws
  // with; one that does not is passed over for the default style names.
  virtual bool SuitsStyle(const TControl& /*style*/) const { return true; }
  // Whether the style copy is clipped to the control's bounds (the control's
  // own painting and its children always are).
  virtual bool ClipsStyle() const { return true; }
  std::optional<TRectF> ChildClip(const TControl& child) const override;

 private:
  // Paints the copy; a style that fails is replaced by the default style once.
  void PaintStyle(TCanvas& canvas);
  // Under forced colours: the fill and frame of the forced look (before
  // everything else), and the focus indicator (over everything).
  void PaintForcedBox(TCanvas& canvas, const TForcedColors& colors, const TForcedLook& look) const;
  void PaintFocusIndicator(TCanvas& canvas, const TForcedColors& colors, const TForcedLook& look) const;

  // Takes the copy (or none); its parts are found again.
  void SetStyleCopy(TControl* copy);

  // Deletes a copy and its parts.
  static void DropCopy(TControl* copy);

  std::string styleLookup_;
  TControl* styleCopy_ = nullptr;  // owned by this control, also its first child
  // The style book the copy was taken under (its root's, or none).
  const IStyleSource* copySource_ = nullptr;
  // A copy set aside, owned by this control but no child of it, with the
  // book it came from and whether it was a default style.
  struct TAside {
    TControl* copy = nullptr;
    const IStyleSource* source = nullptr;
    bool usingDefault = false;
  } aside_;
  mutable TTextParts textParts_;
  mutable bool textPartsFound_ = true;  // textParts_ belong to styleCopy_
  bool usingDefault_ = false;           // the named style failed: only default names are looked up
  bool failed_ = false;                 // the default style failed too
  bool reported_ = false;
};

// A styled control with a text.
class TTextControl : public TStyledControl {
  UI_CLASS(TTextControl)

  explicit TTextControl(TComponent* owner) : TStyledControl(owner) {}

  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);
  // Its text, else the component's name.
  std::string AccName() const override;

 protected:
  virtual void TextChanged() {}

 private:
  std::string text_;
};

}  // namespace ui
