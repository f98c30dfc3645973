/*
 * Resolves style names to objects: a depth-first search compares StyleName properties inside a
 * tree, and a lookup over sources tries a whole resource name before splitting it at dots.
 * LookupStyle drives FindInSource, which hands the rest of a dotted name to WalkDown, and that
 * searches each level with FindByStyleName. The searches share one plain counter, raised without
 * locking.
 */
#include "ui/styles/lookup.h"

namespace ui {

std::string StyleNameOf(const TObject& object) {
  const PropInfo* p = object.GetClass().FindProperty("StyleName");
  // A StyleName that is not a stored string reads as empty, which matches nothing because the
  // searches refuse empty names.
  if (p == nullptr || !p->IsValue() || p->kind != PropKind::String) return {};
  return p->get(object).text;
}

namespace {
std::uint64_t searches = 0;
}  // namespace

std::uint64_t StyleNameSearches() { return searches; }

TVisualObject* FindByStyleName(TVisualObject& root, std::string_view name) {
  ++searches;
  if (name.empty()) return nullptr;
  if (SameTextIgnoringCase(StyleNameOf(root), name)) return &root;
  for (TVisualObject* child : root.Children()) {
    if (TVisualObject* found = FindByStyleName(*child, name)) return found;
  }
  return nullptr;
}

namespace {
void FindEach(TVisualObject& object, std::span<const std::string_view> names, std::span<TVisualObject*> found,
              std::size_t& left) {
  const std::string name = StyleNameOf(object);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A filled slot is skipped, so the first match in depth-first order wins. A name listed twice
    // fills both slots from one object and lowers left twice.
    if (found[i] == nullptr && !names[i].empty() && SameTextIgnoringCase(name, names[i])) {
      found[i] = &object;
      --left;
    }
  }
  for (TVisualObject* child : object.Children()) {
    if (left == 0) return;
    FindEach(*child, names, found, left);
  }
}

// The first object strictly below `parent` whose StyleName is `name`.
TVisualObject* FindBelow(TVisualObject& parent, std::string_view name) {
  // Starting at the children keeps the parent from matching itself, so "a.a" needs a second object
  // below the first.
  for (TVisualObject* c : parent.Children()) {
    if (TVisualObject* found = FindByStyleName(*c, name)) return found;
  }
  return nullptr;
}

// Walks `path` ("a.b.c") down from `resource`, one segment at a time, each
// segment at any depth below the object the previous one found. An empty
// segment names nothing.
TComponent* WalkDown(TComponent* resource, std::string_view path) {
  auto* at = DynamicCast<TVisualObject>(resource);
  while (at != nullptr) {
    const std::size_t dot = path.find('.');
    at = FindBelow(*at, path.substr(0, dot));
    if (dot == std::string_view::npos) return at;
    path = path.substr(dot + 1);
  }
  return nullptr;
}

}  // namespace

void FindByStyleNames(TVisualObject& root, std::span<const std::string_view> names, std::span<TVisualObject*> found) {
  ++searches;
  // Counts non-empty names only; an empty one is never found and would keep the walk from stopping
  // early.
  std::size_t left = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    found[i] = nullptr;
    if (!names[i].empty()) ++left;
  }
  if (left > 0) FindEach(root, names, found, left);
}

TComponent* FindInSource(const IStyleSource& source, std::string_view name) {
  ++searches;
  if (name.empty()) return nullptr;
  if (TComponent* whole = source.FindStyleResource(name)) return whole;
  // Each shorter prefix once, longest first; what follows it is walked down.
  for (std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0; dot = name.rfind('.', dot - 1)) {
    // For "a.b.c" this tries resource "a.b" with "c" below it, then "a" with "b.c". A leading dot
    // ends the loop, since dot - 1 would wrap.
    if (TComponent* found = WalkDown(source.FindStyleResource(name.substr(0, dot)), name.substr(dot + 1))) return found;
  }
  return nullptr;
}

TStyleFound LookupStyle(const TStyleChain& chain, std::string_view name, const std::vector<std::string>& defaultNames) {
  if (!name.empty()) {
    for (const IStyleSource* source : chain.named) {
      if (source == nullptr) continue;
      if (TComponent* found = FindInSource(*source, name)) return {found, false, std::string(name)};
    }
  }
  for (const IStyleSource* source : chain.defaults) {
    if (source == nullptr) continue;
    for (const std::string& fallback : defaultNames) {
      if (TComponent* found = FindInSource(*source, fallback)) return {found, true, fallback};
    }
  }
  return {};
}

}  // namespace ui
