// Styles read from a style stream and built into objects once, when they are
// loaded: a style that cannot be built fails then, with the resource, the
// byte offset and the object path, never later while painting. The built
// objects are templates; a control paints its own copy.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ui/styles/lookup.h"
#include "ui/styles/stylestream.h"

namespace ui {

class TStyleContainer : public IStyleSource {
 public:
  TStyleContainer() = default;
  TStyleContainer(const TStyleContainer&) = delete;
  TStyleContainer& operator=(const TStyleContainer&) = delete;
  ~TStyleContainer() override;

  // Reads the stream and builds every style as objects owned by `owner`.
  // Throws EStreamError (resource `source`, offset in the stream, path).
  // Whatever was loaded before is dropped first.
  void Load(std::span<const std::uint8_t> data, const std::string& source, TComponent& owner);
  void Clear();

  const std::vector<StoredStyle>& Stored() const { return stored_; }
  // The built style at `i`, in stored order.
  TVisualObject* Style(std::size_t i) const { return built_.at(i); }
  std::size_t Count() const { return built_.size(); }

  TComponent* FindStyleResource(std::string_view name) const override;

 private:
  std::vector<StoredStyle> stored_;
  std::vector<TVisualObject*> built_;  // owned by the owner given to Load
};

// Checks run on every built style object: an empty string when the object is
// fine, else what is wrong. The controls layer installs the checks that need
// it (an image's SourceLookup must name a bitmap). `style` is the built root.
using TStyleCheck = std::function<std::string(const TVisualObject& object, const TVisualObject& style)>;
void SetStyleCheck(TStyleCheck check);

}  // namespace ui
