// Copies of stored objects, made through the class descriptions alone: every
// stored value is read with its getter and written with its setter, nested
// objects and collection items property by property.
#pragma once

#include <cstddef>

#include "ui/core/component.h"

namespace ui {

// Copies every stored value, nested object and collection of `from` onto
// `to`, which must be of the same class. References and events are not
// copied (they belong to a root).
void CopyProperties(const TObject& from, TObject& to);

// Creates a copy of `src` and of its visual subtree, owned by `owner`, the
// copy placed under `parent` at `index` (-1: last). Throws
// EArgumentError for a class that cannot be created by name.
TComponent* CloneTree(const TComponent& src, TComponent& owner, TVisualObject* parent, std::ptrdiff_t index = -1);

}  // namespace ui
