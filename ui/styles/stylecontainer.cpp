#include "ui/styles/stylecontainer.h"

#include "ui/core/errors.h"
#include "ui/core/loader.h"

namespace ui {

namespace {

// Where CheckTree is: the stored node and the way down to it. The path of
// labels is put together only for an error.
struct CheckPlace {
  const ObjectNode& node;
  const CheckPlace* parent;
};

std::string PathOf(const CheckPlace& place, const std::string& top) {
  if (place.parent == nullptr) return top;
  return PathOf(*place.parent, top) + "." + NodeLabel(place.node);
}

// Walks the built objects beside their stored nodes (same order) and runs the check.
void CheckTree(const TVisualObject& object, const CheckPlace& place, const TVisualObject& style, const std::string& top,
               std::size_t base, const std::string& source) {
  const std::string problem = object.CheckInStyle(style);
  if (!problem.empty()) throw EStreamError(source, base + place.node.offset, PathOf(place, top), problem);
  const auto& children = object.Children();
  const auto& nodes = place.node.children;
  for (std::size_t i = 0; i < nodes.size() && i < children.size(); ++i) {
    CheckTree(*children[i], CheckPlace{nodes[i], &place}, style, top, base, source);
  }
}

// Deletes an object and everything below it, children first.
void DeleteTree(TVisualObject* object) {
  while (!object->Children().empty()) DeleteTree(object->Children().back());
  delete object;
}

// Builds one stored style as objects owned by `owner` and runs the checks on
// it; throws with offsets in the whole stream.
TVisualObject* BuildStyle(const StoredStyle& s, const std::string& source, TComponent& owner) {
  const std::string& path = s.name;
  TComponent* top = nullptr;
  try {
    top = LoadSubtree(owner, nullptr, s.tree, source, path);
  } catch (const EStreamError& e) {
    // Offsets inside a style count from its own tree; report them in the whole stream.
    throw EStreamError(source, s.offset + e.Offset(), e.Path(), "style '" + s.name + "': " + e.Reason());
  }
  auto* root = DynamicCast<TVisualObject>(top);
  if (root == nullptr) {
    delete top;  // not visual, so it has no children
    throw EStreamError(source, s.offset + s.tree.offset, path,
                       "style '" + s.name + "': a " + s.tree.className + " cannot be a style");
  }
  try {
    if (!SameTextIgnoringCase(StyleNameOf(*root), s.name)) {
      throw EStreamError(source, s.offset + s.tree.offset, path,
                         "style '" + s.name + "': its root's StyleName is '" + StyleNameOf(*root) + "'");
    }
    try {
      CheckTree(*root, CheckPlace{s.tree, nullptr}, *root, path, s.offset, source);
    } catch (const EStreamError& e) {
      throw EStreamError(source, e.Offset(), e.Path(), "style '" + s.name + "': " + e.Reason());
    }
  } catch (...) {
    DeleteTree(root);
    throw;
  }
  return root;
}

}  // namespace

TStyleContainer::~TStyleContainer() = default;

void TStyleContainer::Clear() {
  for (auto it = built_.rbegin(); it != built_.rend(); ++it) {
    if (*it != nullptr) DeleteTree(*it);
  }
  built_.clear();
  stored_.clear();
  data_.clear();
  index_.clear();
  failed_.clear();
  source_.clear();
  owner_ = nullptr;
}

void TStyleContainer::Load(std::span<const std::uint8_t> data, const std::string& source, TComponent& owner) {
  Clear();
  std::vector<StoredStyle> stored = ReadStyleStream(data, source);
  std::vector<TVisualObject*> built;
  built.reserve(stored.size());
  try {
    for (const StoredStyle& s : stored) built.push_back(BuildStyle(s, source, owner));
  } catch (...) {
    for (auto it = built.rbegin(); it != built.rend(); ++it) DeleteTree(*it);
    throw;
  }
  stored_ = std::move(stored);
  built_ = std::move(built);
}

void TStyleContainer::LoadOnFirstUse(std::span<const std::uint8_t> data, const std::string& source, TComponent& owner) {
  Clear();
  std::vector<StyleIndexEntry> index = ReadStyleIndex(data, source);
  data_.assign(data.begin(), data.end());
  stored_.resize(index.size());
  for (std::size_t i = 0; i < index.size(); ++i) {
    stored_[i].name = index[i].name;
    stored_[i].offset = index[i].offset;
  }
  index_ = std::move(index);
  built_.assign(index_.size(), nullptr);
  failed_.assign(index_.size(), nullptr);
  source_ = source;
  owner_ = &owner;
}

TVisualObject* TStyleContainer::Build(std::size_t i) const {
  if (built_[i] != nullptr) return built_[i];
  if (failed_[i]) std::rethrow_exception(failed_[i]);
  try {
    stored_[i].tree = ReadStyleTree(data_, index_[i], source_);
    built_[i] = BuildStyle(stored_[i], source_, *owner_);
  } catch (...) {
    failed_[i] = std::current_exception();
    throw;
  }
  return built_[i];
}

TVisualObject* TStyleContainer::Style(std::size_t i) const {
  if (i >= built_.size()) throw ERangeError("TStyleContainer::Style");
  return Build(i);
}

void TStyleContainer::BuildAll() const {
  for (std::size_t i = 0; i < built_.size(); ++i) Build(i);
}

TComponent* TStyleContainer::FindStyleResource(std::string_view name) const {
  for (std::size_t i = 0; i < stored_.size(); ++i) {
    if (SameTextIgnoringCase(stored_[i].name, name)) return Build(i);
  }
  return nullptr;
}

}  // namespace ui
