#include "ui/styles/stylebook.h"

#include <memory>

namespace ui {

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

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

void TStyleBook::Loaded() {
  TComponent::Loaded();
  styles_.clear();
  // No platform is stored for the entries: the book uses its first one.
  if (Styles.Count() == 0) return;
  const auto& bin = static_cast<TStyleCollectionItem&>(Styles.Item(0)).ResourcesBin;
  if (bin.empty()) return;
  styles_ = ReadStyleStream(bin, Name() + ".Styles[0].ResourcesBin");
}

const StoredStyle* TStyleBook::FindStyle(std::string_view name) const {
  for (const StoredStyle& s : styles_) {
    if (SameTextIgnoringCase(s.name, name)) return &s;
  }
  return nullptr;
}

}  // namespace ui
