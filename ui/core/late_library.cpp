#include "ui/core/late_library.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <mutex>

namespace ui {

namespace {

std::mutex& Guard() {
  static std::mutex guard;
  return guard;
}

// Loaded libraries by soname (null: tried and missing). Never closed: the
// program keeps the addresses it looked up.
std::map<std::string, void*>& Handles() {
  static auto& handles = *new std::map<std::string, void*>();
  return handles;
}

void* Handle(const char* soname) {
  std::map<std::string, void*>& handles = Handles();
  auto it = handles.find(soname);
  if (it == handles.end()) {
    // Local: the library's names stay out of the program's own look-ups.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) dlerror();  // the caller's failure says what is missing
    it = handles.emplace(soname, handle).first;
  }
  return it->second;
}

}  // namespace

void* LateSymbol(const char* soname, const char* name) {
  const std::lock_guard<std::mutex> lock(Guard());
  void* library = Handle(soname);
  if (library == nullptr) return nullptr;
  void* found = dlsym(library, name);
  if (found == nullptr) dlerror();
  return found;
}

std::string LateLibraryFile(const char* soname) {
  const std::lock_guard<std::mutex> lock(Guard());
  const auto it = Handles().find(soname);
  if (it == Handles().end() || it->second == nullptr) return {};
  link_map* map = nullptr;
  if (dlinfo(it->second, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
  return map->l_name;
}

}  // namespace ui
