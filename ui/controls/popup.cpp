/*
 * Hosts a popup's content as a separate tree that takes its style book from the root of the
 * control that opened it.
 */
#include "ui/controls/popup.h"

namespace ui {

const ClassInfo& TPopupRoot::StaticClass() {
  static const ClassInfo info = DescribeClass<TPopupRoot, TVisualObject>("TPopupRoot", [](auto&) {});
  return info;
}

TPopupRoot::TPopupRoot(TControl* source)
    : TVisualObject(source), TRoot(static_cast<TVisualObject&>(*this)), source_(source) {}

const IStyleSource* TPopupRoot::StyleBookSource() const {
  const TRoot* owner = source_ != nullptr ? source_->Root() : nullptr;
  return owner != nullptr ? owner->StyleBookSource() : nullptr;
}

TPopupRoot::~TPopupRoot() {
  // Content that belongs to someone else (the drop-down list) stays alive.
  while (!Children().empty()) Children().back()->SetParent(nullptr);
  // Comes after the detaching loop, so children owned elsewhere are already out of the tree.
  DestroyComponents();
}

}  // namespace ui
