// Styles read from a style stream and built into objects once. Load builds
// every style at once: a style that cannot be built fails then, with the
// resource, the byte offset and the object path. LoadOnFirstUse checks only
// the stream's index and reads and builds each style when it is first asked
// for (the same checks, the same errors, at that moment): a program that
// uses a few of many styles pays for those. The built objects are templates;
// a control paints its own copy.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "ui/core/errors.h"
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
  // Keeps a copy of the stream and checks its index (an EStreamError if that
  // is bad); each style is read, built and checked when FindStyleResource or
  // Style first asks for it, and throws then what Load would have thrown. A
  // style that failed fails again, the same way, every time it is asked for.
  void LoadOnFirstUse(std::span<const std::uint8_t> data, const std::string& source, TComponent& owner);
  // Builds every style not built yet; throws the first failure (the check
  // that nothing in the stream is damaged, whether or not it is used).
  void BuildAll() const;
  void Clear();

  // The stored styles (Load only: LoadOnFirstUse fills in a style's tree
  // when it builds it).
  const std::vector<StoredStyle>& Stored() const { return stored_; }
  // The built style at `i`, in stored order (built now if it was not yet).
  TVisualObject* Style(std::size_t i) const;
  std::size_t Count() const { return built_.size(); }
  // Whether the style at `i` has been built.
  bool IsBuilt(std::size_t i) const { return CheckedAt(built_, i, "TStyleContainer::IsBuilt") != nullptr; }

  TComponent* FindStyleResource(std::string_view name) const override;

 private:
  TVisualObject* Build(std::size_t i) const;

  // Filled in as styles are built when they are loaded on first use.
  mutable std::vector<StoredStyle> stored_;
  mutable std::vector<TVisualObject*> built_;  // owned by the owner given to Load; nullptr: not built yet
  // For LoadOnFirstUse: the stream, its index, and each style's failure.
  std::vector<std::uint8_t> data_;
  std::vector<StyleIndexEntry> index_;
  mutable std::vector<std::exception_ptr> failed_;
  std::string source_;
  TComponent* owner_ = nullptr;
};

}  // namespace ui
