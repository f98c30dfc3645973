// Turns a stored component tree into live objects: creates the children by
// class name with the root as owner, binds them to the root's published
// fields, sets properties in stored order, binds events to the root's
// published methods and resolves component references once the whole tree
// has been read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ui/core/component.h"
#include "ui/core/stream.h"

namespace ui {

// Reads `data` (a component stream) into `root`, whose class must be the
// stream's root class. On failure throws EStreamError; the root may then hold
// part of the tree and must be discarded by the caller.
void ReadRootComponent(TComponent& root, std::span<const std::uint8_t> data, const std::string& source);
void LoadRootComponent(TComponent& root, const ObjectNode& tree, const std::string& source);

// Builds a stored tree (its top object included) as objects owned by `owner`,
// the top placed under `parent` (which may be nullptr). Used for styles: no
// fields, events or references. On failure nothing created stays behind.
// `path` names the top in error messages (empty: its own name or class).
TComponent* LoadSubtree(TComponent& owner, TVisualObject* parent, const ObjectNode& tree, const std::string& source,
                        const std::string& path = "");

// Applies a list of stored properties to one object (and its nested objects).
// Used for collection items and by the style system for style trees. Events
// and references are not allowed here, since there is no root to bind to.
void ApplyProperties(TObject& target, const PropertyList& props, const std::string& source, const std::string& path);

}  // namespace ui
