/*
 * Looks up linked resources by exact name, derives resource table names, and holds the source that
 * forms are loaded from.
 */
#include "ui/core/resources.h"

namespace ui {

namespace {
// Not owned, and null until a source is installed.
const IResourceSource* g_source = nullptr;
}

std::optional<ResourceBytes> LinkedResources::Find(std::string_view name) const {
  for (const LinkedResource& r : table_) {
    if (name == r.name) return ResourceBytes(r.data, r.size);
  }
  return std::nullopt;
}

std::string ResourceId(std::string_view name) {
  std::string id;
  id.reserve(name.size());
  for (const char c : name) {
    if (c >= 'a' && c <= 'z') {
      id += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      id += c;
    } else {
      // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores.
      id += '_';
    }
  }
  return id;
}

void SetResourceSource(const IResourceSource* source) { g_source = source; }
const IResourceSource* GetResourceSource() { return g_source; }

}  // namespace ui
