#include "ui/core/resources.h"

namespace ui {

namespace {
const IResourceSource* g_source = nullptr;
}

std::optional<ResourceBytes> LinkedResources::Find(std::string_view name) const {
  for (const LinkedResource& r : table_) {
    if (name == r.name) return ResourceBytes(r.data, r.size);
  }
  return std::nullopt;
}

void SetResourceSource(const IResourceSource* source) { g_source = source; }
const IResourceSource* GetResourceSource() { return g_source; }

}  // namespace ui
