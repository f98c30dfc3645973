#include "ui/styles/stylebook.h"

#include <memory>

namespace ui {

const ClassInfo& TStyleCollectionItem::StaticClass() {
  static const ClassInfo info = DescribeClass<TStyleCollectionItem, TCollectionItem>(
      "TStyleCollectionItem", [](auto& b) { b.Prop("ResourcesBin", &TStyleCollectionItem::ResourcesBin); });
  return info;
}

const ClassInfo& TStyleBook::StaticClass() {
  static const ClassInfo info = DescribeClass<TStyleBook, TComponent>("TStyleBook", [](auto& b) {
    b.Collection("Styles", &TStyleBook::Styles);
    b.Prop("Left", &TStyleBook::Left);
    b.Prop("Top", &TStyleBook::Top);
  });
  return info;
}

TStyleBook::TStyleBook(TComponent* owner)
    : TComponent(owner), Styles([] { return std::make_unique<TStyleCollectionItem>(); }) {}

TStyleBook::~TStyleBook() {
  // The built styles are owned components; forget them before they go.
  styles_.Clear();
}

void TStyleBook::Loaded() {
  TComponent::Loaded();
  styles_.Clear();
  // No platform is stored for the entries: the book uses its first one.
  if (Styles.Count() == 0) return;
  const auto& bin = static_cast<TStyleCollectionItem&>(Styles.Item(0)).ResourcesBin;
  if (bin.empty()) return;
  styles_.Load(bin, Name() + ".Styles[0].ResourcesBin", *this);
}

const StoredStyle* TStyleBook::FindStyle(std::string_view name) const {
  for (const StoredStyle& s : styles_.Stored()) {
    if (SameTextIgnoringCase(s.name, name)) return &s;
  }
  return nullptr;
}

}  // namespace ui
