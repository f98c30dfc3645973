#include "ui/styles/stylecontainer.h"

#include "ui/core/loader.h"

namespace ui {

namespace {

TStyleCheck& Check() {
  static TStyleCheck check;
  return check;
}

// Walks the built objects beside their stored nodes (same order) and runs the check.
void CheckTree(const TVisualObject& object, const ObjectNode& node, const TVisualObject& style, const std::string& path,
               std::size_t base, const std::string& source) {
  if (Check()) {
    const std::string problem = Check()(object, style);
    if (!problem.empty()) throw EStreamError(source, base + node.offset, path, problem);
  }
  const auto& children = object.Children();
  for (std::size_t i = 0; i < node.children.size() && i < children.size(); ++i) {
    CheckTree(*children[i], node.children[i], style, path + "." + NodeLabel(node.children[i]), base, source);
  }
}

// Deletes an object and everything below it, children first.
void DeleteTree(TVisualObject* object) {
  while (!object->Children().empty()) DeleteTree(object->Children().back());
  delete object;
}

}  // namespace

void SetStyleCheck(TStyleCheck check) { Check() = std::move(check); }

TStyleContainer::~TStyleContainer() = default;

void TStyleContainer::Clear() {
  for (auto it = built_.rbegin(); it != built_.rend(); ++it) DeleteTree(*it);
  built_.clear();
  stored_.clear();
}

void TStyleContainer::Load(std::span<const std::uint8_t> data, const std::string& source, TComponent& owner) {
  Clear();
  std::vector<StoredStyle> stored = ReadStyleStream(data, source);
  std::vector<TVisualObject*> built;
  try {
    for (const StoredStyle& s : stored) {
      const std::string path = s.name;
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
      built.push_back(root);
      if (!SameTextIgnoringCase(StyleNameOf(*root), s.name)) {
        throw EStreamError(source, s.offset + s.tree.offset, path,
                           "style '" + s.name + "': its root's StyleName is '" + StyleNameOf(*root) + "'");
      }
      try {
        CheckTree(*root, s.tree, *root, path, s.offset, source);
      } catch (const EStreamError& e) {
        throw EStreamError(source, e.Offset(), e.Path(), "style '" + s.name + "': " + e.Reason());
      }
    }
  } catch (...) {
    for (auto it = built.rbegin(); it != built.rend(); ++it) DeleteTree(*it);
    throw;
  }
  stored_ = std::move(stored);
  built_ = std::move(built);
}

TComponent* TStyleContainer::FindStyleResource(std::string_view name) const {
  for (std::size_t i = 0; i < stored_.size(); ++i) {
    if (SameTextIgnoringCase(stored_[i].name, name)) return built_[i];
  }
  return nullptr;
}

}  // namespace ui
