// The style book: a component that carries stored styles for the controls of
// its form. Its Styles collection holds one entry whose ResourcesBin is a
// style stream.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/core/component.h"
#include "ui/styles/stylestream.h"

namespace ui {

class TStyleCollectionItem : public TCollectionItem {
  UI_CLASS(TStyleCollectionItem)

  std::vector<std::uint8_t> ResourcesBin;
};

class TStyleBook : public TComponent {
  UI_CLASS(TStyleBook)

  explicit TStyleBook(TComponent* owner);

  TCollection Styles;
  // Where the designer shows the component's icon; no effect at run time.
  int Left = 0;
  int Top = 0;

  void Loaded() override;

  // The stored styles of the current entry, in stored order.
  const std::vector<StoredStyle>& StoredStyles() const { return styles_; }
  // A style by name, compared without regard to letter case.
  const StoredStyle* FindStyle(std::string_view name) const;

 private:
  std::vector<StoredStyle> styles_;
};

bool SameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace ui
