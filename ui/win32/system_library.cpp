#include "ui/win32/system_library.h"

#include <cwchar>

namespace ui::win32 {

namespace {

// From the SDK; older headers may lack them.
constexpr DWORD kSearchSystem32 = 0x00000800;         // LOAD_LIBRARY_SEARCH_SYSTEM32
constexpr DWORD kWithAlteredSearchPath = 0x00000008;  // LOAD_WITH_ALTERED_SEARCH_PATH

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
using SetDllDirectoryWFn = BOOL(WINAPI*)(LPCWSTR);

// kernel32 is in every process; looking a function up in it loads nothing.
template <class Fn>
Fn Kernel32Function(const char* name) {
  return LoadedSystemFunction<Fn>(L"kernel32.dll", name);
}

// The LOAD_LIBRARY_SEARCH_* flags exist where AddDllDirectory does
// (Windows 8, and Windows 7 with KB2533623).
bool HasSearchFlags() {
  static const bool has = Kernel32Function<FARPROC>("AddDllDirectory") != nullptr;
  return has;
}

bool IsBareFileName(const wchar_t* name) {
  if (name == nullptr || *name == L'\0') return false;
  if (std::wcspbrk(name, L"\\/:") != nullptr) return false;
  return std::wcscmp(name, L".") != 0 && std::wcscmp(name, L"..") != 0;
}

}  // namespace

bool RestrictDllSearchToSystem() {
  auto setDefault = Kernel32Function<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories");
  if (setDefault != nullptr && setDefault(kSearchSystem32) != FALSE) return true;
  // Without it, at least the current folder leaves the search order.
  auto setDllDirectory = Kernel32Function<SetDllDirectoryWFn>("SetDllDirectoryW");
  if (setDllDirectory != nullptr) setDllDirectory(L"");
  return false;
}

std::wstring SystemFolder() {
  const UINT needed = GetSystemDirectoryW(nullptr, 0);
  if (needed == 0) return {};
  std::wstring folder(needed, L'\0');
  const UINT length = GetSystemDirectoryW(folder.data(), needed);
  if (length == 0 || length >= needed) return {};
  folder.resize(length);
  return folder;
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  if (!IsBareFileName(name)) return nullptr;
  if (HasSearchFlags()) return LoadLibraryExW(name, nullptr, kSearchSystem32);
  return LoadFromSystemFolderPath(name);
}

HMODULE LoadFromSystemFolderPath(const wchar_t* name) {
  if (!IsBareFileName(name)) return nullptr;
  std::wstring path = SystemFolder();
  if (path.empty()) return nullptr;
  if (path.back() != L'\\') path += L'\\';
  path += name;
  // A full path is loaded as it stands; its own imports are then looked for
  // beside it, in the system folder, first.
  return LoadLibraryExW(path.c_str(), nullptr, kWithAlteredSearchPath);
}

}  // namespace ui::win32
