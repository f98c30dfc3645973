/*
 * Implements the parts that a style is made of: images cut from bitmaps, text, glyphs, check
 * boxes, and holders for fonts and brushes. Each class describes its stored properties in
 * StaticClass, and RegisterStyleObjectClasses makes the ones a stored style may name known. At
 * paint time a part asks its owner, the styled control, for its state, turns that into a link set
 * or a colour, and draws it. An image resolves its bitmap by name and caches the result, then
 * picks the bitmap version for the screen scale and the link entry for that version. CheckInStyle
 * tests the same data before any painting, and Paint tests again what it is about to use.
 */
#include "ui/controls/styleobjects.h"

#include <cmath>

#include "ui/controls/styling.h"
#include "ui/core/errors.h"
#include "ui/core/saturate.h"
#include "ui/graphics/nineslice.h"
#include "ui/graphics/png.h"
#include "ui/styles/linkchoice.h"

namespace ui {

namespace {

// A stored number for a message, to three decimals ("-0.5", "NaN"), without
// the C runtime's number formatting.
std::string NumberText(float value) {
  // NaN compares false with everything, so the range test below would let it through to llround,
  // whose result for it is unspecified.
  if (std::isnan(value)) return "NaN";
  // Also catches the infinities. Below this limit the value times 1000 stays under 1e12, well
  // inside a long long.
  if (std::fabs(value) >= 1e9F) return value < 0 ? "below -1e9" : "above 1e9";
  // Works in whole thousandths: -0.5 becomes -500, so the whole part is 0, the fraction 500, and
  // the text "-0.5". The sign is written separately because 0 as an integer cannot carry it.
  const long long thousandths = std::llround(static_cast<double>(value) * 1000.0);
  const long long magnitude = thousandths < 0 ? -thousandths : thousandths;
  const long long fraction = magnitude % 1000;
  std::string text = (thousandths < 0 ? "-" : "") + std::to_string(magnitude / 1000);
  if (fraction != 0) {
    // Adding 1000 keeps the leading zeros of the fraction: 50 thousandths give "1050", then "050",
    // and "05" once the trailing zero is dropped. The fraction is not 0 here, so the loop below
    // meets another digit before the string runs out.
    std::string digits = std::to_string(1000 + fraction).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  // A value that rounds to no thousandths, such as -0.0004, comes out as "0" without a sign,
  // because the sign is taken from the rounded number.
  return text;
}

// Style objects never take the mouse: their control does.
void MakeDecoration(TControl& c) { c.HitTest = false; }

// The colour a part of a style writes or marks with under forced colours:
// the text role of its owner's forced look (WindowText for an owner without
// one); nullopt while colours are not forced.
std::optional<TAlphaColor> ForcedPartColor(const TControl& part) {
  const TForcedColors* forced = part.ForcedColors();
  if (forced == nullptr) return std::nullopt;
  // The owner is asked and not the parent, because a part may sit inside layouts or other parts of
  // the same style.
  const auto* owner = DynamicCast<TStyledControl>(part.Owner());
  const std::optional<TForcedLook> look = owner != nullptr ? owner->ForcedLook() : std::nullopt;
  return (*forced)[look ? look->text : TSystemColor::WindowText];
}

// The cut-out `src` of `bitmap` as a mask: every pixel `color` with the
// source pixel's alpha.
TBitmap AlphaAsMask(const TBitmap& bitmap, const TRect& src, TAlphaColor color) {
  TBitmap mask(src.Width(), src.Height());
  // The colour's own alpha is dropped, so that the shape comes from the source alone: colour
  // 0xFF0000FF over a source pixel with alpha 0x80 gives 0x800000FF, and soft edges stay soft.
  const TAlphaColor rgb = color & 0x00FFFFFFU;
  for (int y = 0; y < src.Height(); ++y) {
    for (int x = 0; x < src.Width(); ++x) {
      mask.SetPixel(x, y, (bitmap.Pixel(src.Left + x, src.Top + y) & 0xFF000000U) | rgb);
    }
  }
  return mask;
}

}  // namespace

// --- links ------------------------------------------------------------------

const ClassInfo& TBitmapLink::StaticClass() {
  // As in the other StaticClass methods here, the description is a local static: it is built on
  // the first call, once even when threads race for it, and the returned reference stays valid
  // until the program ends.
  static const ClassInfo info = DescribeClass<TBitmapLink, TCollectionItem>("TBitmapLink", [](auto& b) {
    b.Prop("Scale", &TBitmapLink::Scale, TPropEffect::Repaint);
    b.Object("SourceRect", &TBitmapLink::SourceRect);
    b.Object("CapInsets", &TBitmapLink::CapInsets);
  });
  return info;
}

const ClassInfo& TBitmapLinks::StaticClass() {
  static const ClassInfo info = DescribeClass<TBitmapLinks, TCollection>("TBitmapLinks", [](auto&) {});
  return info;
}

// The factory makes each new item a TBitmapLink, which is what the unchecked static_cast in Link
// relies on.
TBitmapLinks::TBitmapLinks() : TCollection([] { return std::make_unique<TBitmapLink>(); }) {}

// The scales are listed in entry order, so the index that ChooseLinkEntry returns is also the
// index of the link. A negative index means no entry, which becomes nullptr.
const TBitmapLink* TBitmapLinks::Choose(float versionScale) const {
  std::vector<float> scales;
  scales.reserve(Count());
  for (std::size_t i = 0; i < Count(); ++i) scales.push_back(Link(i).Scale);
  const int at = ChooseLinkEntry(scales, versionScale);
  return at < 0 ? nullptr : &Link(static_cast<std::size_t>(at));
}

const ClassInfo& TTouchAnimation::StaticClass() {
  static const ClassInfo info = DescribeClass<TTouchAnimation, TPersistent>(
      "TTouchAnimation", [](auto& b) { b.Collection("Link", &TTouchAnimation::Link); });
  return info;
}

// --- bitmaps and layouts ----------------------------------------------------

const ClassInfo& TBitmapObject::StaticClass() {
  // The property goes through SetPng, so storing bytes decodes them and a broken image is reported
  // then and not at the first paint.
  static const ClassInfo info = DescribeClass<TBitmapObject, TControl>(
      "TBitmapObject", [](auto& b) { b.Prop("Png", &TBitmapObject::Png, &TBitmapObject::SetPng); });
  return info;
}

TBitmapObject::TBitmapObject(TComponent* owner) : TControl(owner) {
  MakeDecoration(*this);
  // The object only supplies pixels for image objects to cut from; it is not itself a visible part
  // of the style.
  SetVisible(false);
}

void TBitmapObject::SetPng(const std::vector<std::uint8_t>& png) {
  // Decoding goes into a local bitmap first, so when it fails the exception leaves both the stored
  // bytes and the versions as they were.
  TBitmap decoded;
  std::string error;
  if (!DecodePng(png.data(), png.size(), decoded, &error)) throw EArgumentError("not a PNG image: " + error);
  png_ = png;
  SetBitmap(std::move(decoded));
}

void TBitmapObject::SetBitmap(TBitmap bitmap) {
  // Starts from an empty set, so versions for other scales do not survive. Image objects cache the
  // pointer to this object and not to a version, so they draw the new bitmap at their next paint.
  versions_ = TMultiResBitmap();
  versions_.Add(1.0F, std::move(bitmap));
}

const ClassInfo& TLayout::StaticClass() {
  static const ClassInfo info = DescribeClass<TLayout, TControl>("TLayout", [](auto&) {});
  return info;
}

TLayout::TLayout(TComponent* owner) : TControl(owner) { MakeDecoration(*this); }

// --- images -----------------------------------------------------------------

const ClassInfo& TImageStyleObject::StaticClass() {
  static const ClassInfo info = DescribeClass<TImageStyleObject, TControl>("TImageStyleObject", [](auto& b) {
    b.Prop("SourceLookup", &TImageStyleObject::SourceLookup, TPropEffect::Repaint);
    b.Prop("WrapMode", &TImageStyleObject::WrapMode, TPropEffect::Repaint);
    b.Object("TouchAnimation", &TImageStyleObject::TouchAnimation);
  });
  return info;
}

TImageStyleObject::TImageStyleObject(TComponent* owner) : TControl(owner) { MakeDecoration(*this); }

const TBitmapObject* TImageStyleObject::SourceBitmap() const {
  // A bitmap of the pool goes when the pool changes; one of the style goes
  // with this object.
  if (source_ != nullptr && sourcePool_ == GlobalStylePool().Generation()) return source_;
  // A failed search leaves source_ null, so it is repeated at each call until the name resolves.
  source_ = FindSourceBitmap();
  sourcePool_ = GlobalStylePool().Generation();
  return source_;
}

void TImageStyleObject::PropertyChanged(TPropEffect effect) {
  // Any stored property may have changed the name, so the cached bitmap is dropped whatever the
  // effect is. This comes before the base handler, so that nothing it sets off can still see the
  // old bitmap.
  source_ = nullptr;
  TControl::PropertyChanged(effect);
}

const TBitmapObject* TImageStyleObject::FindSourceBitmap() const {
  // The style this object is part of: its topmost style-object ancestor.
  TVisualObject* top = const_cast<TImageStyleObject*>(this);
  // Climbs only through objects with the same owner, that is, parts of the same style copy. The
  // styled control that holds the copy ends the climb, and so does a styled control used as a
  // part, even when it has the same owner.
  while (top->Parent() != nullptr && top->Parent()->Owner() == Owner() &&
         DynamicCast<TStyledControl>(top->Parent()) == nullptr) {
    top = top->Parent();
  }
  // The style's own bitmap wins over one of the same name in the pool. An object found under the
  // name that is no bitmap counts as not found, and the pool is tried.
  if (auto* own = DynamicCast<TBitmapObject>(FindByStyleName(*top, SourceLookup))) return own;
  return DynamicCast<TBitmapObject>(FindInSource(GlobalStylePool(), SourceLookup));
}

namespace {
// Compares contents, entry by entry and in order; the same entries in another order count as
// different.
bool SameLinks(const TBitmapLinks& a, const TBitmapLinks& b) {
  if (&a == &b) return true;
  if (a.Count() != b.Count()) return false;
  auto same = [](const TBounds& x, const TBounds& y) {
    return x.Left == y.Left && x.Top == y.Top && x.Right == y.Right && x.Bottom == y.Bottom;
  };
  for (std::size_t i = 0; i < a.Count(); ++i) {
    const TBitmapLink& p = a.Link(i);
    const TBitmapLink& q = b.Link(i);
    if (p.Scale != q.Scale || !same(p.SourceRect, q.SourceRect) || !same(p.CapInsets, q.CapInsets)) return false;
  }
  return true;
}
}  // namespace

// Numbers the look and not the state. If a button's HotLink and NormalLink hold the same entries,
// both states give 0, the place of HotLink in AllLinks, so the number does not change when the
// pointer enters.
std::uint64_t TImageStyleObject::StateChoice() const {
  const TBitmapLinks& current = CurrentLinks();
  const std::vector<const TBitmapLinks*> all = AllLinks();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (SameLinks(*all[i], current)) return i;
  }
  // One past the last index, so it cannot be confused with the number of a listed set.
  return all.size();
}

// Returns the first problem found as text for a message, or an empty string when everything fits.
std::string TImageStyleObject::CheckInStyle(const TVisualObject& /*style*/) const {
  const TBitmapObject* source = SourceBitmap();
  if (source == nullptr) return "SourceLookup '" + SourceLookup + "' names no bitmap";
  // Must come before the loop, which dereferences the version it gets without a null test.
  if (source->Versions().IsEmpty()) return "the bitmap '" + SourceLookup + "' has no image";
  for (const TBitmapLinks* links : AllLinks()) {
    for (std::size_t i = 0; i < links->Count(); ++i) {
      const TBitmapLink& link = links->Link(i);
      const TBounds& r = link.SourceRect;
      // The scale is tested before it is used to look up a bitmap version below.
      if (!IsUsableLinkScale(link.Scale)) {
        return "a link has scale " + NumberText(link.Scale) + " (a finite scale of at least 0.01 is needed)";
      }
      // An entry cuts from the version drawn where its own scale is the
      // screen's.
      const TBitmapVersion& bitmap = *source->Versions().Version(link.Scale);
      // The size test is written as a negated "greater than" so that a NaN in any edge fails it;
      // "Right <= Left" would be false for NaN and let it pass.
      if (!(r.Right > r.Left && r.Bottom > r.Top) || r.Left < 0 || r.Top < 0 ||
          r.Right > static_cast<float>(bitmap.Width()) || r.Bottom > static_cast<float>(bitmap.Height())) {
        return "a link's source rectangle lies outside the " + std::to_string(bitmap.Width()) + " x " +
               std::to_string(bitmap.Height()) + " bitmap '" + SourceLookup + "'";
      }
    }
  }
  return {};
}

TStyledControl* TImageStyleObject::StyledOwner() const { return DynamicCast<TStyledControl>(Owner()); }

void TImageStyleObject::Paint(TCanvas& canvas) {
  // Under forced colours a stretched image (a face, a frame) is not drawn:
  // the control draws its forced look instead. A centred image (a glyph
  // such as an arrow) keeps its shape, drawn in the owner's text colour.
  const std::optional<TAlphaColor> forced = ForcedPartColor(*this);
  // Returns before the bitmap is looked up, so a stretched image with a missing bitmap raises no
  // error while colours are forced.
  if (forced && WrapMode != TImageWrapMode::Center) return;
  const TBitmapObject* source = SourceBitmap();
  if (source == nullptr) throw EResourceError("SourceLookup '" + SourceLookup + "' names no bitmap");
  // The bitmap's version for the screen scale, then the link entry for that
  // version's scale.
  const TBitmapVersion* version = source->Versions().Version(canvas.Scale());
  if (version == nullptr) throw EResourceError("the bitmap '" + SourceLookup + "' has no image");
  const TBitmapLink* link = CurrentLinks().Choose(version->scale);
  // A link set without entries is a valid look that draws nothing, for example a state without an
  // image; only a missing or unreadable bitmap is an error.
  if (link == nullptr) return;
  const TBitmap& bitmap = version->Bitmap();
  if (bitmap.IsEmpty())
    throw EResourceError("the bitmap '" + SourceLookup + "' cannot be decoded: " + version->DecodeError());
  const TBounds& s = link->SourceRect;
  const TRect src{RoundToInt(s.Left), RoundToInt(s.Top), RoundToInt(s.Right), RoundToInt(s.Bottom)};
  // The rounded rectangle is tested again here because links and bitmap can change after
  // CheckInStyle ran, and the drawing below reads pixels at these positions.
  if (src.IsEmpty() || src.Left < 0 || src.Top < 0 || src.Right > bitmap.Width() || src.Bottom > bitmap.Height()) {
    throw EResourceError("a link's source rectangle lies outside the bitmap");
  }
  // Guards the division below against zero, NaN and tiny scales.
  if (!IsUsableLinkScale(link->Scale)) throw EResourceError("a link's scale is not a finite scale of at least 0.01");
  // Device pixels per source pixel. On a screen of scale 1.5 an entry of scale 1 gives 1.5, so 4
  // source pixels stand for 6 device pixels; an entry of scale 2 gives 0.75, so they stand for 3.
  const float capScale = canvas.Scale() / link->Scale;
  const TRect dst = canvas.DeviceLocal(LocalRect());
  if (WrapMode == TImageWrapMode::Center) {
    const TRect at = CenterImage(TSize{src.Width(), src.Height()}, capScale, dst);
    if (forced) {
      // The mask holds only the cut-out, so its source rectangle starts at 0, 0 and not at the
      // position of src in the bitmap.
      canvas.DrawBitmapDevice(AlphaAsMask(bitmap, src, *forced), {0, 0, src.Width(), src.Height()}, at);
    } else {
      canvas.DrawBitmapDevice(bitmap, src, at);
    }
    return;
  }
  const TBounds& c = link->CapInsets;
  canvas.DrawSlices(bitmap, NineSlice(src, TEdgesF{c.Left, c.Top, c.Right, c.Bottom}, dst, capScale));
}

const ClassInfo& TButtonStyleObject::StaticClass() {
  static const ClassInfo info = DescribeClass<TButtonStyleObject, TImageStyleObject>("TButtonStyleObject", [](auto& b) {
    b.Collection("HotLink", &TButtonStyleObject::HotLink);
    b.Collection("FocusedLink", &TButtonStyleObject::FocusedLink);
    b.Collection("NormalLink", &TButtonStyleObject::NormalLink);
    b.Collection("PressedLink", &TButtonStyleObject::PressedLink);
    b.Prop("NormalTrigger", &TButtonStyleObject::GetNormalTrigger, &TButtonStyleObject::SetNormalTrigger);
    b.Prop("HotTrigger", &TButtonStyleObject::GetHotTrigger, &TButtonStyleObject::SetHotTrigger);
    b.Prop("FocusedTrigger", &TButtonStyleObject::GetFocusedTrigger, &TButtonStyleObject::SetFocusedTrigger);
    b.Prop("PressedTrigger", &TButtonStyleObject::GetPressedTrigger, &TButtonStyleObject::SetPressedTrigger);
  });
  return info;
}

TButtonStyleObject::TButtonStyleObject(TComponent* owner) : TImageStyleObject(owner) {
  // Every object starts from the same conditions, parsed once.
  for (std::size_t i = 0; i < kDefaultButtonConditions.size(); ++i) {
    conditions_[i] = std::string(kDefaultButtonConditions[i]);
  }
  // conditions_ and triggers_ run in parallel: each trigger is the parsed form of the text at the
  // same index. SetCondition keeps them in step.
  triggers_ = DefaultButtonConditions();
}

void TButtonStyleObject::SetCondition(TButtonLinkKind kind, const std::string& text) {
  const auto i = static_cast<std::size_t>(kind);
  // The same text parses to the same trigger (a copy sets what it copies).
  if (CheckedAt(conditions_, i, "button condition") == text) return;
  // Parsed before anything is assigned, so text that cannot be read throws and leaves the old
  // condition in force.
  auto parsed = TTrigger::Parse(text);
  if (!parsed) throw EArgumentError("'" + text + "' is not a condition");
  conditions_[i] = text;
  triggers_[i] = std::move(*parsed);
}

TButtonLinkKind TButtonStyleObject::CurrentKind() const {
  const TStyledControl* owner = StyledOwner();
  // Without a styled owner there is no state to ask for, so the object shows its normal look.
  if (owner == nullptr) return TButtonLinkKind::Normal;
  return ChooseButtonLink(triggers_, [owner](std::string_view p) { return owner->StyleState(p); });
}

const TBitmapLinks& TButtonStyleObject::CurrentLinks() const {
  switch (CurrentKind()) {
    case TButtonLinkKind::Hot: return HotLink;
    case TButtonLinkKind::Focused: return FocusedLink;
    case TButtonLinkKind::Pressed: return PressedLink;
    // Normal leaves the switch for the return below, which also serves a value outside the
    // enumeration.
    case TButtonLinkKind::Normal: break;
  }
  return NormalLink;
}

std::vector<const TBitmapLinks*> TButtonStyleObject::AllLinks() const {
  // StateChoice counts in this order, from 0 for HotLink to 3 for PressedLink, and CheckInStyle
  // tests only the sets named here, so a new link set must be added to this list.
  return {&HotLink, &FocusedLink, &NormalLink, &PressedLink};
}

const ClassInfo& TActiveStyleObject::StaticClass() {
  static const ClassInfo info = DescribeClass<TActiveStyleObject, TImageStyleObject>("TActiveStyleObject", [](auto& b) {
    b.Collection("ActiveLink", &TActiveStyleObject::ActiveLink);
    b.Collection("SourceLink", &TActiveStyleObject::SourceLink);
    b.Prop("ActiveTrigger", &TActiveStyleObject::ActiveTrigger, TPropEffect::Repaint);
  });
  return info;
}

bool TriggerHolds(const TControl& part, TStyleTrigger trigger) {
  const auto* owner = DynamicCast<TStyledControl>(part.Owner());
  if (owner == nullptr) return false;
  // Indexed by TStyleTrigger, so the order must match the enumeration: Selected is 3 and asks for
  // "IsSelected". A new trigger needs an entry here as well as in its EnumTraits.
  static constexpr std::array<const char*, 5> kStates = {"IsMouseOver", "IsPressed", "IsFocused", "IsSelected",
                                                         "IsChecked"};
  // An owner that does not know the state answers with no value, which counts as not holding, so
  // the part keeps its ordinary look.
  return owner->StyleState(CheckedAt(kStates, static_cast<std::size_t>(trigger), "style trigger")).value_or(false);
}

bool TActiveStyleObject::IsActive() const { return TriggerHolds(*this, ActiveTrigger); }

// --- text, glyph, check box -------------------------------------------------

const ClassInfo& TTextSettings::StaticClass() {
  static const ClassInfo info = DescribeClass<TTextSettings, TPersistent>("TTextSettings", [](auto& b) {
    b.Object("Font", &TTextSettings::Font);
    b.Color("FontColor", &TTextSettings::FontColor);
    b.Prop("WordWrap", &TTextSettings::WordWrap);
    b.Prop("HorzAlign", &TTextSettings::HorzAlign);
    b.Prop("VertAlign", &TTextSettings::VertAlign);
  });
  return info;
}

const ClassInfo& TActiveStyleTextObject::StaticClass() {
  static const ClassInfo info = DescribeClass<TActiveStyleTextObject, TControl>("TActiveStyleTextObject", [](auto& b) {
    b.Object("TextSettings", &TActiveStyleTextObject::TextSettings);
    b.Prop("ShadowVisible", &TActiveStyleTextObject::ShadowVisible, TPropEffect::Repaint);
    b.Prop("ActiveTrigger", &TActiveStyleTextObject::ActiveTrigger, TPropEffect::Repaint);
    b.Color("ActiveColor", &TActiveStyleTextObject::ActiveColor, TPropEffect::Repaint);
  });
  return info;
}

TActiveStyleTextObject::TActiveStyleTextObject(TComponent* owner) : TControl(owner) { MakeDecoration(*this); }

std::string TActiveStyleTextObject::OwnerText() const {
  // Read from the owner at each call, so the part keeps no copy of the text that could go stale.
  const auto* owner = DynamicCast<TTextControl>(Owner());
  return owner != nullptr ? owner->Text() : std::string();
}

void TActiveStyleTextObject::Paint(TCanvas& canvas) {
  // One line (WordWrap is not applied to list rows: a row has one line),
  // placed by the part but clipped only by the canvas.
  // Under forced colours the font stays and the colour is the owner's text role.
  canvas.FillText(LocalRect(), OwnerText(), TextSettings.Font.ToFont(), ForcedPartColor(*this).value_or(CurrentColor()),
                  TextSettings.HorzAlign, TextSettings.VertAlign, false);
}

const ClassInfo& TGlyph::StaticClass() {
  static const ClassInfo info = DescribeClass<TGlyph, TControl>("TGlyph", [](auto& b) {
    // Both properties ask for a new layout and not just a repaint, because they can show or hide
    // the glyph, and a hidden one takes no space.
    b.Prop("AutoHide", &TGlyph::GetAutoHide, &TGlyph::SetAutoHide, TPropEffect::Relayout);
    b.Prop("ImageIndex", &TGlyph::GetImageIndex, &TGlyph::SetImageIndex, TPropEffect::Relayout);
  });
  return info;
}

TGlyph::TGlyph(TComponent* owner) : TControl(owner) {
  MakeDecoration(*this);
  // The defaults are AutoHide on and image index -1, so a new glyph starts hidden.
  UpdateShown();
}

void TGlyph::SetAutoHide(bool v) {
  autoHide_ = v;
  UpdateShown();
}

void TGlyph::SetImageIndex(int v) {
  imageIndex_ = v;
  UpdateShown();
}

void TGlyph::UpdateShown() {
  // With AutoHide on, visibility follows the image index: -1 hides the glyph, 0 and above show it.
  // With AutoHide off, Visible is left as it stands.
  if (autoHide_) SetVisible(HasImage());
}

const ClassInfo& TCheckBox::StaticClass() {
  static const ClassInfo info = DescribeClass<TCheckBox, TTextControl>(
      "TCheckBox", [](auto& b) { b.Prop("IsChecked", &TCheckBox::IsChecked, TPropEffect::Repaint); });
  return info;
}

// Called in this constructor because virtual calls made while a base class is being constructed do
// not reach the overrides of DefaultWidth and DefaultHeight in this class.
TCheckBox::TCheckBox(TComponent* owner) : TTextControl(owner) { ApplyDefaultSize(); }

std::optional<bool> TCheckBox::StyleState(std::string_view property) const {
  // Adds the one state that this class keeps itself; parts of the check box's style reach it
  // through TriggerHolds with the Checked trigger. Other names go on to the base class.
  if (property == "IsChecked") return IsChecked;
  return TTextControl::StyleState(property);
}

// --- fonts and brushes ------------------------------------------------------

const ClassInfo& TFontSettings::StaticClass() {
  static const ClassInfo info = DescribeClass<TFontSettings, TPersistent>("TFontSettings", [](auto& b) {
    b.Prop("Family", &TFontSettings::Family);
    b.Prop("Size", &TFontSettings::Size);
    // The style record is stored as bytes: reading the property encodes the record and writing it
    // decodes the bytes, while ToFont works on the decoded fields.
    b.Prop("StyleExt", &TFontSettings::GetStyleExt, &TFontSettings::SetStyleExt);
  });
  return info;
}

const ClassInfo& TFontObject::StaticClass() {
  static const ClassInfo info =
      DescribeClass<TFontObject, TControl>("TFontObject", [](auto& b) { b.Object("Font", &TFontObject::Font); });
  return info;
}

TFontObject::TFontObject(TComponent* owner) : TControl(owner) { MakeDecoration(*this); }

const ClassInfo& TBrushSettings::StaticClass() {
  static const ClassInfo info = DescribeClass<TBrushSettings, TPersistent>(
      "TBrushSettings", [](auto& b) { b.Color("Color", &TBrushSettings::Color); });
  return info;
}

const ClassInfo& TBrushObject::StaticClass() {
  static const ClassInfo info =
      DescribeClass<TBrushObject, TControl>("TBrushObject", [](auto& b) { b.Object("Brush", &TBrushObject::Brush); });
  return info;
}

TBrushObject::TBrushObject(TComponent* owner) : TControl(owner) { MakeDecoration(*this); }

// Lists the classes that a style can name as objects of their own. TImageStyleObject is absent
// because it is abstract, and link sets, fonts and brush settings because they are stored as
// members of the objects listed.
void RegisterStyleObjectClasses() {
  for (const ClassInfo* c :
       {&TLayout::StaticClass(), &TButtonStyleObject::StaticClass(), &TActiveStyleObject::StaticClass(),
        &TFontObject::StaticClass(), &TBrushObject::StaticClass(), &TBitmapObject::StaticClass(),
        &TActiveStyleTextObject::StaticClass(), &TGlyph::StaticClass(), &TCheckBox::StaticClass()}) {
    RegisterClass(*c);
  }
}

}  // namespace ui
