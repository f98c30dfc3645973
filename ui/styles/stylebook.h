// The style book: a component that carries stored styles for the controls of
// its form. Its Styles collection holds one entry whose ResourcesBin is a
// style stream.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/core/component.h"
#include "ui/styles/stylecontainer.h"

namespace ui {

class TStyleCollectionItem : public TCollectionItem {
  UI_CLASS(TStyleCollectionItem)

  std::vector<std::uint8_t> ResourcesBin;
};

class TStyleBook : public TComponent, public IStyleSource {
  UI_CLASS(TStyleBook)

  explicit TStyleBook(TComponent* owner);
  ~TStyleBook() override;

  TCollection Styles;
  // Where the designer shows the component's icon; no effect at run time.
  int Left = 0;
  int Top = 0;

  // Reads the current entry's style stream and builds and checks every style.
  void Loaded() override;

  // The stored styles of the current entry, in stored order.
  const std::vector<StoredStyle>& StoredStyles() const { return styles_.Stored(); }
  // A stored style by name, compared without regard to letter case.
  const StoredStyle* FindStyle(std::string_view name) const;
  // The built styles (templates that controls copy).
  const TStyleContainer& Built() const { return styles_; }
  TComponent* FindStyleResource(std::string_view name) const override { return styles_.FindStyleResource(name); }

 private:
  TStyleContainer styles_;
};

}  // namespace ui
