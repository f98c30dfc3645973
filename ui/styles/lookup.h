// Style lookup: where a control's style comes from. A source finds style
// objects by name; the lookup asks an ordered list of sources.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/component.h"
#include "ui/core/textcase.h"

namespace ui {

// How many searches by name (FindByStyleName, FindInSource) were made so
// far. Painting is meant to make none: a control finds its parts when its
// style is applied.
std::uint64_t StyleNameSearches();

// The StyleName of an object (its stored "StyleName" property), or empty.
std::string StyleNameOf(const TObject& object);
// The first object at or below `root` whose StyleName is `name`, compared
// without regard to case (depth first, in child order), or nullptr.
TVisualObject* FindByStyleName(TVisualObject& root, std::string_view name);
// Several names in one walk: found[i] is what FindByStyleName(root,
// names[i]) finds (`found` holds as many entries as `names`).
void FindByStyleNames(TVisualObject& root, std::span<const std::string_view> names, std::span<TVisualObject*> found);

// A place that holds named style resources: a style book, the platform's
// active style, the global pool.
class IStyleSource {
 public:
  virtual ~IStyleSource() = default;
  // The resource stored under exactly this name (without regard to case), or nullptr.
  virtual TComponent* FindStyleResource(std::string_view name) const = 0;
};

// A name in one source: the whole name first; else "Parent.Child", the part
// named Child (at any depth) of the resource named Parent, and further
// segments ("Parent.Child.Part") each below the part found before it. Since
// resource names may hold dots ("Windows 10 Desktopstyle.png"), every prefix
// ending before a dot is tried as the resource, longest first, each once: a
// name with n dots costs at most n + 1 look-ups in the source.
TComponent* FindInSource(const IStyleSource& source, std::string_view name);

// Where a control looks: `named` for its own StyleLookup (style book, active
// style, global pool), `defaults` for its default style names (style book,
// active style). Null entries are skipped.
struct TStyleChain {
  std::vector<const IStyleSource*> named;
  std::vector<const IStyleSource*> defaults;
};

struct TStyleFound {
  TComponent* style = nullptr;
  bool isDefault = false;  // found by a default name
  std::string name;        // the name it was found under
};

// `name` in every source of chain.named in order; when it is empty or found
// nowhere, `defaultNames` (in their order) in the first source of
// chain.defaults that has one of them, then in the next source.
TStyleFound LookupStyle(const TStyleChain& chain, std::string_view name, const std::vector<std::string>& defaultNames);

}  // namespace ui
