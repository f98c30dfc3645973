#include "ui/controls/combobox.h"

#include <algorithm>
#include <vector>

#include "ui/controls/accessibility.h"
#include "ui/controls/forms.h"
#include "ui/graphics/dropdown_place.h"

namespace ui {

const ClassInfo& TComboBox::StaticClass() {
  static const ClassInfo info = DescribeClass<TComboBox, TStyledControl>("TComboBox", [](auto& b) {
    b.Object("Items", &TComboBox::Items);
    b.Prop("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex);
    b.Prop("ItemHeight", &TComboBox::ItemHeight, &TComboBox::SetItemHeight);
    b.Prop("DropDownCount", &TComboBox::DropDownCount);
    b.Prop("ListBoxResource", &TComboBox::ListBoxResource, &TComboBox::SetListBoxResource);
    b.Event("OnChange", &TComboBox::OnChange);
  });
  return info;
}

TComboBox::TComboBox(TComponent* owner) : TStyledControl(owner), listBox_(new TListBox(this)) {
  CanFocus = true;
  ApplyDefaultSize();
  listBox_->OnChange = [this](TObject*) {
    Repaint();
    NotifyAccessibility(*this, TAccEvent::ValueChange);
    if (OnChange) OnChange(this);
  };
  listBox_->onItemsChanged = [this] { Repaint(); };
  listBox_->onChoose = [this](int index) { Choose(index); };
  listBox_->SetDropDownOwner(this);
}

TComboBox::~TComboBox() {
  if (dropped_) CloseUp(false);
  popup_.reset();
}

void TComboBox::BeginLoading() {
  TStyledControl::BeginLoading();
  listBox_->BeginLoading();
}

void TComboBox::Loaded() {
  TStyledControl::Loaded();
  listBox_->Loaded();
}

int TComboBox::ItemIndex() const { return listBox_->ItemIndex(); }

void TComboBox::SetItemIndex(int index) {
  listBox_->SetItemIndex(index);
  // Setting the index that is already selected still shows it afresh.
  Repaint();
}

void TComboBox::SetItemHeight(float height) { listBox_->SetItemHeight(height); }

std::string TComboBox::Text() const {
  TListBoxItem* item = listBox_->ItemByIndex(listBox_->ItemIndex());
  return item != nullptr ? item->Text() : std::string();
}

int TComboBox::DropDownRows() const { return std::min(listBox_->Count(), std::max(1, DropDownCount)); }

void TComboBox::DropDown() {
  if (dropped_ || listBox_->Count() == 0) return;
  auto* form = dynamic_cast<TCustomForm*>(Root());
  if (form == nullptr) return;
  if (!popup_) {
    popup_ = std::make_unique<TPopupRoot>(this);
    popup_->onDismiss = [this] { CloseUp(false); };
    // The list fills the popup, whatever size it got.
    popup_->onPlace = [this](const TPopupGeometry& got) {
      droppedAbove_ = got.above;
      listBox_->SetBounds(kPopupPadding, kPopupPadding, got.width - 2 * kPopupPadding, got.height - 2 * kPopupPadding);
      listBox_->ScrollIntoView(listBox_->ItemIndex());
      listBox_->ApplyLayout();
      Repaint();
    };
  }
  // The list asks to open below the combo box, as wide as it and with its
  // rows; where the screen has no room it may open above, move sideways or
  // show fewer whole rows.
  TPopupRequest request;
  request.anchor = AbsoluteRect();
  request.width = Width();
  request.rows.resize(static_cast<std::size_t>(DropDownRows()));
  for (std::size_t i = 0; i < request.rows.size(); ++i) request.rows[i] = listBox_->RowHeight(static_cast<int>(i));
  request.chrome = 2 * TListBox::kInset + 2 * kPopupPadding;
  listBox_->SetParent(popup_.get());
  listBox_->SetDropDownMode(true);
  dropped_ = true;
  form->OpenPopup(*popup_, request);
  Repaint();
  NotifyAccessibility(*listBox_, TAccEvent::Show);
  NotifyAccessibility(*this, TAccEvent::StateChange);
  if (TListBoxItem* row = listBox_->ItemByIndex(listBox_->Highlight()); row != nullptr && IsFocused()) {
    NotifyAccessibility(*row, TAccEvent::Focus);
  }
}

void TComboBox::CloseUp(bool commit) {
  if (!dropped_) return;
  dropped_ = false;
  const int chosen = listBox_->Highlight();
  if (auto* form = dynamic_cast<TCustomForm*>(Root())) form->ClosePopup(*popup_);
  NotifyAccessibility(*listBox_, TAccEvent::Hide);  // while it is still in the popup
  listBox_->SetDropDownMode(false);
  listBox_->SetParent(nullptr);
  if (commit && chosen >= 0) listBox_->SetItemIndex(chosen);
  Repaint();
  NotifyAccessibility(*this, TAccEvent::StateChange);
  if (IsFocused()) NotifyAccessibility(*this, TAccEvent::Focus);  // back from the rows
}

void TComboBox::StyleApplied() {
  if (StyleCopy() == nullptr) listBox_->FreeStyle();
}

void TComboBox::Choose(int index) {
  listBox_->SetHighlight(index);
  CloseUp(true);
}

void TComboBox::MouseDown(TMouseButton button, TShiftState, TPointF) {
  // A click on an open combo box closes it before it gets here (the form
  // dismisses popups on any click outside them).
  if (button == TMouseButton::Left) DropDown();
}

bool TComboBox::MouseWheel(TShiftState, int delta, TPointF) {
  if (dropped_) return listBox_->MouseWheel(0, delta, {});
  // A closed combo box with the focus steps through its entries.
  if (!IsFocused() || delta == 0) return false;
  listBox_->MoveByKey(delta > 0 ? TKey::Up : TKey::Down);
  return true;
}

bool TComboBox::KeyDown(TKey key, TShiftState shift) {
  const bool alt = (shift & ssAlt) != 0;
  const bool ctrl = (shift & ssCtrl) != 0;
  if (key == TKey::F4) {
    // Alt+F4 closes the window; it is never ours.
    if (alt || ctrl) return false;
    dropped_ ? CloseUp(true) : DropDown();
    return true;
  }
  if (alt && (key == TKey::Down || key == TKey::Up)) {
    dropped_ ? CloseUp(true) : DropDown();
    return true;
  }
  if (alt || ctrl) return false;
  if (dropped_) {
    switch (key) {
      case TKey::Return: CloseUp(true); return true;
      case TKey::Escape: CloseUp(false); return true;
      case TKey::Tab: CloseUp(true); return false;  // the form moves the focus on
      default: return listBox_->MoveByKey(key);
    }
  }
  switch (key) {
    case TKey::Left: return listBox_->MoveByKey(TKey::Up);
    case TKey::Right: return listBox_->MoveByKey(TKey::Down);
    default: return listBox_->MoveByKey(key);
  }
}

bool TComboBox::KeyChar(char32_t ch, std::uint32_t timeMs) { return listBox_->KeyChar(ch, timeMs); }

void TComboBox::FocusChanged() {
  if (!IsFocused() && dropped_) CloseUp(false);
}

TAccStates TComboBox::AccStates(TAccStates common) const {
  return common | asHasPopup | (dropped_ ? asExpanded : asCollapsed);
}

bool TComboBox::AccDoDefault() {
  if (dropped_) {
    CloseUp(true);
  } else {
    // The drop-down closes when the combo box loses the focus, so it opens
    // only with the focus.
    if (TRoot* root = Root()) root->SetFocused(this);
    DropDown();
  }
  return true;
}

TControl* TComboBox::AccFocusedPart() const {
  return dropped_ ? listBox_->ItemByIndex(listBox_->Highlight()) : nullptr;
}

TForcedLook TComboBox::ForcedLookFor(const TForcedState& s) {
  using enum TSystemColor;
  if (!s.enabled) return {Window, GrayText, GrayText, std::nullopt};
  const auto focus = [&](TSystemColor text) { return s.focused ? std::optional(text) : std::nullopt; };
  if (s.pressed) return {Highlight, WindowText, HighlightText, focus(HighlightText)};
  return {Window, s.hot ? Highlight : WindowText, WindowText, focus(WindowText)};
}

void TComboBox::Paint(TCanvas& canvas) {
  // Frame and arrow come from the style; the current entry is written into
  // its part "content" with its "font" and "foreground".
  const TTextParts& parts = TextParts();
  canvas.FillText(PartRect(parts.place, LocalRect()), Text(), PartFont(parts.font),
                  ShownTextColor(PartColor(parts.color, claBlack)));
}

}  // namespace ui
