// Named binary resources (the stored forms). On Windows they are RCDATA
// resources of the executable; elsewhere the same bytes are linked in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ui {

using ResourceBytes = std::span<const std::uint8_t>;

class IResourceSource {
 public:
  virtual ~IResourceSource() = default;
  virtual std::optional<ResourceBytes> Find(std::string_view name) const = 0;
};

struct LinkedResource {
  const char* name;
  const std::uint8_t* data;
  std::size_t size;
};

// Resources compiled into the program as byte arrays.
class LinkedResources : public IResourceSource {
 public:
  explicit LinkedResources(std::span<const LinkedResource> table) : table_(table) {}
  std::optional<ResourceBytes> Find(std::string_view name) const override;

 private:
  std::span<const LinkedResource> table_;
};

// The name a resource carries in an executable's resource table: letters in
// upper case, digits kept, anything else '_' ("Windows 10 Desktopstyle.png"
// becomes "WINDOWS_10_DESKTOPSTYLE_PNG"; "TFORM1" stays as it is).
std::string ResourceId(std::string_view name);

// The source that forms are loaded from. The program installs one at start-up.
void SetResourceSource(const IResourceSource* source);
const IResourceSource* GetResourceSource();

}  // namespace ui
