/*
 * Holds the style sources shared by the whole program and gives each styled control its own copy
 * of the style it looks up. A paint goes from PaintTree to PaintStyle, where NeedStyle searches
 * the form's book, the active style and the pool, clones the match into the control as its first
 * child, and the clone is then painted. The pool and the active style are function statics filled
 * from the resources on demand. The current copy changes through SetStyleCopy, which resets the
 * cached text parts with it. A style that throws while painting is dropped in favour of the
 * default one, and then of none.
 */
#include "ui/controls/styling.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "ui/controls/root.h"
#include "ui/controls/styleobjects.h"
#include "ui/core/copy.h"
#include "ui/core/resources.h"
#include "ui/core/textcase.h"
#include "ui/graphics/png.h"

namespace ui {

// --- global pool ------------------------------------------------------------

namespace {

struct PoolState {
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  bool skinTried = false;
  std::uint64_t generation = 1;
};

PoolState& Pool() {
  static PoolState state;
  return state;
}

// Runs at each lookup but does its work once. Without a resource source it leaves skinTried false,
// so a source installed later is still picked up.
void LoadSkin(TStylePool& pool) {
  PoolState& state = Pool();
  if (state.skinTried) return;
  const IResourceSource* resources = GetResourceSource();
  if (resources == nullptr) return;  // perhaps there are resources later
  // Set before the load is tried, so that a missing or damaged bitmap is reported once and not
  // again at every lookup; Clear allows another try.
  state.skinTried = true;
  TMultiResBitmap versions;
  std::string error;
  if (!LoadMultiResBitmap(*resources, kSkinBitmapName, versions, &error)) {
    ReportStyleProblem(std::string(kSkinBitmapName) + ": " + error);
    return;
  }
  pool.AddBitmap(kSkinBitmapName, std::move(versions));
}

}  // namespace

std::vector<TComponent*> TStylePool::Items() const {
  std::vector<TComponent*> items;
  // A snapshot of the pointers: AddBitmap deletes objects while it loops over the result, which
  // would upset a loop over the owner's own list.
  for (std::size_t i = 0; i < Pool().owner->ComponentCount(); ++i) items.push_back(Pool().owner->Component(i));
  return items;
}

TComponent* TStylePool::FindStyleResource(std::string_view name) const {
  // The lookup is const for its callers but may fill the pool, and so raise Generation, on the
  // way.
  LoadSkin(const_cast<TStylePool&>(*this));
  for (TComponent* c : Items()) {
    if (SameTextIgnoringCase(StyleNameOf(*c), name)) return c;
  }
  return nullptr;
}

void TStylePool::AddBitmap(const std::string& name, TBitmap bitmap) {
  TMultiResBitmap versions;
  versions.Add(1.0F, std::move(bitmap));
  AddBitmap(name, std::move(versions));
}

// Names match without regard to letter case, so adding "A.png" destroys an existing "a.png".
// Pointers handed out earlier for that name dangle from then on, which the raised generation tells
// their holders.
void TStylePool::AddBitmap(const std::string& name, TMultiResBitmap versions) {
  for (TComponent* c : Items()) {
    if (SameTextIgnoringCase(StyleNameOf(*c), name)) delete c;
  }
  auto* object = new TBitmapObject(Pool().owner.get());
  object->SetStyleName(name);
  object->SetVersions(std::move(versions));
  ++Pool().generation;
}

void TStylePool::Clear() {
  Pool().owner->DestroyComponents();
  Pool().skinTried = false;
  ++Pool().generation;
}

std::uint64_t TStylePool::Generation() const { return Pool().generation; }

TStylePool& GlobalStylePool() {
  static TStylePool pool;
  return pool;
}

// --- active style -----------------------------------------------------------

namespace {

// The order of the members matters: they are destroyed in reverse, so the container goes before
// the owner that was passed to it for its styles.
struct ActiveState {
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TStyleContainer styles;
  bool loaded = false;
};

ActiveState& Active() {
  static ActiveState state;
  return state;
}

}  // namespace

const TStyleContainer& ActiveStyle() {
  ActiveState& a = Active();
  if (!a.loaded) {
    const IResourceSource* resources = GetResourceSource();
    auto data = resources != nullptr ? resources->Find(kActiveStyleResource) : std::nullopt;
    if (data) {
      // Set only once the resource is found, so an early call with no resources gives the empty
      // container and a later one tries again. It comes before the load, so a load that throws is
      // not repeated until ResetActiveStyle.
      a.loaded = true;
      a.styles.LoadOnFirstUse(*data, kActiveStyleResource, *a.owner);
    }
  }
  return a.styles;
}

void ResetActiveStyle() {
  Active().styles.Clear();
  Active().loaded = false;
}

namespace {
const IStyleSource* BookOf(const TControl& control) {
  const TRoot* root = control.Root();
  return root != nullptr ? root->StyleBookSource() : nullptr;
}
}  // namespace

// The first list serves the style name, the second the default names, which is why the pool is
// only in the first. The book is null for a control without a root or a root without a book.
TStyleChain StyleChainFor(const TControl& control) {
  const IStyleSource* book = BookOf(control);
  const IStyleSource* active = &ActiveStyle();
  return TStyleChain{{book, active, &GlobalStylePool()}, {book, active}};
}

// --- problems and checks ----------------------------------------------------

namespace {
std::function<void(const std::string&)>& ProblemHandler() {
  static std::function<void(const std::string&)> handler = [](const std::string& message) {
    // Plain stdio without a format: the stream library would bring its whole
    // locale support into the program for this one line, and a formatting
    // call the C runtime's number formatting.
    std::fputs("style: ", stderr);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
  };
  return handler;
}
}  // namespace

void SetStyleProblemHandler(std::function<void(const std::string&)> handler) { ProblemHandler() = std::move(handler); }

void ReportStyleProblem(const std::string& message) {
  // An empty handler is allowed and silences the reports.
  if (ProblemHandler()) ProblemHandler()(message);
}

// A part that exists but is no brush object gives the fallback too, just like a missing one.
TAlphaColor BrushColorOf(TVisualObject& style, std::string_view name, TAlphaColor fallback) {
  const auto* brush = DynamicCast<TBrushObject>(FindByStyleName(style, name));
  return brush != nullptr ? brush->Brush.Color : fallback;
}

// --- TStyledControl ---------------------------------------------------------

const ClassInfo& TStyledControl::StaticClass() {
  static const ClassInfo info = DescribeClass<TStyledControl, TControl>("TStyledControl", [](auto& b) {
    b.Prop("StyleLookup", &TStyledControl::StyleLookup, &TStyledControl::SetStyleLookup, TPropEffect::Repaint);
  });
  return info;
}

TStyledControl::~TStyledControl() = default;

void TStyledControl::SetStyleLookup(const std::string& name) {
  if (name == styleLookup_) return;
  styleLookup_ = name;
  // Both flags describe how the old name fared. Left set, they would keep the new name from being
  // looked up. The new style is built by the next NeedStyle.
  usingDefault_ = false;
  failed_ = false;
  FreeStyle();
}

// Goes from the control's own class up to, but not including, TTextControl or TStyledControl, so
// the most specific name comes first. A class TFancyButton derived from TButton yields
// "fancybuttonstyle", then "buttonstyle".
std::vector<std::string> TStyledControl::DefaultStyleNames() const {
  std::vector<std::string> names;
  for (const ClassInfo* c = &GetClass(); c != nullptr; c = c->parent) {
    if (c == &TTextControl::StaticClass() || c == &TStyledControl::StaticClass()) break;
    std::string name = c->name.size() > 1 && c->name[0] == 'T' ? c->name.substr(1) : c->name;
    for (char& ch : name) ch = LowerAscii(ch);
    names.push_back(name + "style");
  }
  return names;
}

// Answers nullopt for a property it does not know, which is different from a known state that is
// false. The names must match exactly, letter case included.
std::optional<bool> TStyledControl::StyleState(std::string_view property) const {
  if (property == "IsMouseOver") return IsMouseOver();
  if (property == "IsPressed") return IsPressed();
  if (property == "IsFocused") return IsFocused();
  if (property == "IsEnabled") return Enabled();
  return std::nullopt;
}

namespace {
void MakeDecorationTree(TControl& c, bool clip) {
  c.HitTest = false;
  c.ClipToBounds = clip;
  for (TVisualObject* child : c.Children()) {
    if (auto* cc = DynamicCast<TControl>(child)) MakeDecorationTree(*cc, clip);
  }
}
}  // namespace

// Makes sure there is a copy to paint and answers whether there is. After failed_ it gives up at
// once; when merely nothing was found it leaves no mark, so the next paint searches again.
bool TStyledControl::NeedStyle() {
  if (styleCopy_ != nullptr) return true;
  if (failed_) return false;
  TStyleFound found =
      LookupStyle(StyleChainFor(*this), usingDefault_ ? std::string() : EffectiveStyleLookup(), DefaultStyleNames());
  // A named style can be found and still not fit this kind of control. The search is then repeated
  // with an empty name, which leaves only the default style names.
  if (!found.isDefault && found.style != nullptr) {
    const auto* named = DynamicCast<TControl>(found.style);
    if (named != nullptr && !SuitsStyle(*named)) found = LookupStyle(StyleChainFor(*this), {}, DefaultStyleNames());
  }
  const auto* style = DynamicCast<TControl>(found.style);
  if (style == nullptr) return false;
  // The control owns the clone and is its parent. It must be child 0: PaintTree starts the
  // ordinary children at index 1 whenever there is a copy.
  auto* copy = static_cast<TControl*>(CloneTree(*style, *this, this, 0));
  // The copy shows whatever its stored Visible says, covers the control less
  // its own margins, and leaves the mouse to the control.
  copy->SetVisible(true);
  copy->Align = TAlignLayout::Contents;
  MakeDecorationTree(*copy, ClipsStyle());
  SetStyleCopy(copy);
  // Remembered so that SwapStyleAside can tell whether a copy put aside still belongs to the
  // current book.
  copySource_ = BookOf(*this);
  usingDefault_ = found.isDefault;
  Realign();
  StyleApplied();
  return true;
}

// A parent does not destroy its children, their owner does, so deleting only the root would leave
// its parts behind as components of the control. The loop ends because each deleted child leaves
// its parent's list.
void TStyledControl::DropCopy(TControl* copy) {
  // Children first, then the copy itself.
  std::function<void(TVisualObject*)> drop = [&](TVisualObject* o) {
    while (!o->Children().empty()) drop(o->Children().back());
    delete o;
  };
  drop(copy);
}

void TStyledControl::FreeStyle() {
  // The slot is emptied before the copy is destroyed, so nothing called during the deletion finds
  // the dying copy in it.
  if (aside_.copy != nullptr) DropCopy(std::exchange(aside_, {}).copy);
  if (styleCopy_ == nullptr) return;
  TControl* copy = styleCopy_;
  // The pointer and the cached parts are cleared first, for the same reason as with the copy put
  // aside.
  SetStyleCopy(nullptr);
  DropCopy(copy);
  StyleApplied();
  Repaint();
}

// Exchanges the shown copy with the one put aside. The first call stores the current copy and
// leaves none, so the next paint builds a second; another call brings the first back without
// cloning it again. A stored copy has no parent but is still owned by the control.
void TStyledControl::SwapStyleAside() {
  TAside back = std::exchange(aside_, {});
  if (styleCopy_ != nullptr) {
    aside_ = {styleCopy_, copySource_, usingDefault_};
    SetStyleCopy(nullptr);
    aside_.copy->SetParent(nullptr);
  }
  // A copy from another style book, or from a named style that has failed
  // since, is looked up again at the next paint.
  if (back.copy != nullptr && (back.source != BookOf(*this) || back.usingDefault != usingDefault_)) {
    DropCopy(back.copy);
    back.copy = nullptr;
  }
  if (back.copy != nullptr) {
    back.copy->SetParent(this, 0);
    SetStyleCopy(back.copy);
    copySource_ = back.source;
    Realign();
  }
  StyleApplied();
  Repaint();
}

// The cached parts point into the old copy, so they are reset with it. With no copy the search
// counts as done, and TextParts answers four null parts without touching styleCopy_.
void TStyledControl::SetStyleCopy(TControl* copy) {
  styleCopy_ = copy;
  textParts_ = {};
  textPartsFound_ = copy == nullptr;
}

// Finds the four parts in a single search on first use and keeps them until the copy changes,
// while FindStylePart searches at each call.
const TStyledControl::TTextParts& TStyledControl::TextParts() const {
  if (!textPartsFound_) {
    textPartsFound_ = true;
    const std::array<std::string_view, 4> names = {TextPlaceName(), "font", "foreground", "selectedforeground"};
    std::array<TVisualObject*, 4> found{};
    FindByStyleNames(*styleCopy_, names, found);
    auto part = [](TVisualObject* o) -> const TControl* { return DynamicCast<TControl>(o); };
    textParts_ = {part(found[0]), part(found[1]), part(found[2]), part(found[3])};
  }
  return textParts_;
}

TControl* TStyledControl::FindStylePart(std::string_view name) const {
  if (styleCopy_ == nullptr) return nullptr;
  return DynamicCast<TControl>(FindByStyleName(*styleCopy_, name));
}

// Adds up the positions from the part to the control, whose own position is left out, so the
// result is in the control's coordinates. A part at (4, 2) in a copy at (1, 1) starts at (5, 3).
TRectF TStyledControl::PartRect(const TControl* part, const TRectF& fallback) const {
  if (part == nullptr) return fallback;
  float x = 0;
  float y = 0;
  for (const TVisualObject* o = part; o != nullptr && o != this; o = o->Parent()) {
    if (const auto* c = DynamicCast<TControl>(const_cast<TVisualObject*>(o))) {
      x += c->Position.X;
      y += c->Position.Y;
    }
  }
  return TRectF::FromSize(x, y, part->Size.Width, part->Size.Height);
}

TFont TStyledControl::PartFont(const TControl* part) {
  const auto* font = DynamicCast<TFontObject>(const_cast<TControl*>(part));
  return font != nullptr ? font->Font.ToFont() : TFont{};
}

TAlphaColor TStyledControl::PartColor(const TControl* part, TAlphaColor fallback) {
  const auto* brush = DynamicCast<TBrushObject>(const_cast<TControl*>(part));
  return brush != nullptr ? brush->Brush.Color : fallback;
}

TRectF TStyledControl::PartRect(std::string_view name, const TRectF& fallback) const {
  return PartRect(FindStylePart(name), fallback);
}

TFont TStyledControl::PartFont(std::string_view name) const { return PartFont(FindStylePart(name)); }

TAlphaColor TStyledControl::PartColor(std::string_view name, TAlphaColor fallback) const {
  return PartColor(FindStylePart(name), fallback);
}

namespace {
// Depth first in child order, so an unchanged tree gives its choices in the same places each time
// and two results can be compared item by item.
void CollectStateChoices(const TVisualObject& parent, std::vector<std::uint64_t>& out) {
  for (const TVisualObject* child : parent.Children()) {
    if (const auto* c = DynamicCast<TControl>(const_cast<TVisualObject*>(child))) out.push_back(c->StateChoice());
    CollectStateChoices(*child, out);
  }
}
}  // namespace

std::vector<std::uint64_t> TStyledControl::StateLook() const {
  // Under forced colours the forced look is all that the state decides.
  if (ForcedColors() != nullptr) {
    if (const std::optional<TForcedLook> look = ForcedLook()) return {look->Key()};
  }
  if (styleCopy_ == nullptr) return TControl::StateLook();
  std::vector<std::uint64_t> choices{styleCopy_->StateChoice()};
  CollectStateChoices(*styleCopy_, choices);
  return choices;
}

// Tries at most twice. If a named style throws, the first round drops it and sets usingDefault_,
// and the second builds the default style. If the style that throws is already the default,
// failed_ is set and NeedStyle refuses until SetStyleLookup names another style.
void TStyledControl::PaintStyle(TCanvas& canvas) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::size_t depth = canvas.SaveDepth();
    try {
      if (!NeedStyle()) return;
      ApplyLayout();
      styleCopy_->PaintTree(canvas);
      return;
    } catch (const std::exception& e) {
      // The exception may have left saves, clips and translations of the style's objects on the
      // canvas; without this the control's own painting would inherit them.
      canvas.RestoreTo(depth);
      const std::string name = Name().empty() ? ClassName() : Name();
      if (!reported_) {
        reported_ = true;
        ReportStyleProblem(name + ": the style " + (usingDefault_ ? "default " : "") + "could not be applied (" +
                           e.what() + ")" + (usingDefault_ ? "" : "; using the default style"));
      }
      // The named style failed: take the default style instead; if that
      // fails too, the control paints without a style.
      const bool wasDefault = usingDefault_;
      FreeStyle();
      usingDefault_ = true;
      if (wasDefault) {
        failed_ = true;
        return;
      }
    }
  }
}

// The style copy is held to the whole control or, with nullopt, not at all. Other children are
// held to the control and, if ClipToBounds is set, also to ChildClipRect.
std::optional<TRectF> TStyledControl::ChildClip(const TControl& child) const {
  if (&child == styleCopy_) return ClipsStyle() ? std::optional<TRectF>(LocalRect()) : std::nullopt;
  const TRectF local = LocalRect();
  return ClipToBounds ? ChildClipRect().Intersect(local) : local;
}

TAlphaColor TStyledControl::ShownTextColor(TAlphaColor styled) const {
  const TForcedColors* forced = ForcedColors();
  if (forced == nullptr) return styled;
  const std::optional<TForcedLook> look = ForcedLook();
  return look ? (*forced)[look->text] : styled;
}

// The fill comes first, because it covers the whole rectangle and would hide the frame.
void TStyledControl::PaintForcedBox(TCanvas& canvas, const TForcedColors& colors, const TForcedLook& look) const {
  if (look.fill) canvas.FillRect(LocalRect(), colors[*look.fill]);
  if (look.frame) canvas.DrawFrame(LocalRect(), 1, colors[*look.frame]);
}

void TStyledControl::PaintFocusIndicator(TCanvas& canvas, const TForcedColors& colors, const TForcedLook& look) const {
  if (!look.focus) return;
  // A one-unit line (at least one pixel) inside the frame, a unit away from it.
  TRectF r = LocalRect();
  const TRectF inner{r.Left + kFocusIndicatorInset, r.Top + kFocusIndicatorInset, r.Right - kFocusIndicatorInset,
                     r.Bottom - kFocusIndicatorInset};
  // A control no wider or no higher than twice the inset leaves no inner rectangle; the line then
  // runs along its outer edge so that focus still shows.
  if (!inner.IsEmpty()) r = inner;
  canvas.DrawFrame(r, 1, colors[*look.focus]);
}

// Paints from back to front: forced fill and frame, style, the control's own painting, children,
// focus line. The style is painted at one of two places, before or after the clip is narrowed,
// depending on ClipsStyle.
void TStyledControl::PaintTree(TCanvas& canvas) {
  if (!Visible() || Size.Width <= 0 || Size.Height <= 0) return;
  // Under forced colours the control draws its fill and frame from the
  // palette; the style's objects draw no images then (see TImageStyleObject).
  const TForcedColors* forced = ForcedColors();
  const std::optional<TForcedLook> look = forced != nullptr ? ForcedLook() : std::nullopt;
  const std::size_t depth = canvas.SaveDepth();
  canvas.Save();
  canvas.Translate(Position.X, Position.Y);
  if (look) PaintForcedBox(canvas, *forced, *look);
  const bool clipStyle = ClipsStyle();
  // A style that may overflow the control is clipped only by its parent.
  if (!clipStyle) PaintStyle(canvas);
  canvas.IntersectClip(LocalRect());
  if (!canvas.ClipDevice().IsEmpty()) {
    // The style is not clipped by the control's viewport; the children are.
    if (clipStyle) PaintStyle(canvas);
    // PaintStyle returns before its own layout call when there is no style, so the layout is
    // brought up to date here for Paint and the children.
    ApplyLayout();
    Paint(canvas);
    // The start index is worked out only now because PaintStyle may have just created or dropped
    // the copy. The copy is already painted, so it is skipped.
    PaintChildren(canvas, styleCopy_ != nullptr ? 1 : 0);
    if (look) PaintFocusIndicator(canvas, *forced, *look);
  }
  canvas.RestoreTo(depth);
}

}  // namespace ui
