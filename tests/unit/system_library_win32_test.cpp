// Loading system DLLs: only from the system folder, whatever lies beside the
// program or in the current folder. Runs under Wine on Linux.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "ui/win32/system_library.h"

namespace {

using namespace ui::win32;

// A DLL that the build puts beside the test program (tests/unit/tools/planted_dll.c).
constexpr const wchar_t* kPlanted = L"tryout_planted.dll";

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::wstring ModulePath(HMODULE module) {
  wchar_t buffer[MAX_PATH * 2] = {};
  const DWORD n = GetModuleFileNameW(module, buffer, static_cast<DWORD>(std::size(buffer)));
  return std::wstring(buffer, n);
}

std::wstring ProgramFolder() {
  std::wstring path = ModulePath(nullptr);
  return path.substr(0, path.find_last_of(L"\\/"));
}

bool IsInSystemFolder(HMODULE module) {
  const std::wstring folder = Lower(SystemFolder());
  const std::wstring path = Lower(ModulePath(module));
  return !folder.empty() && path.rfind(folder + L"\\", 0) == 0;
}

TEST(SystemLibrary, LoadsSystemDllsFromTheSystemFolder) {
  ASSERT_FALSE(SystemFolder().empty());
  for (const wchar_t* name : {L"user32.dll", L"shcore.dll", L"SHCORE.DLL"}) {
    for (auto load : {&LoadSystemLibrary, &LoadFromSystemFolderPath}) {
      HMODULE module = load(name);
      ASSERT_NE(module, nullptr) << std::wstring(name);
      EXPECT_TRUE(IsInSystemFolder(module));
      FreeLibrary(module);
    }
  }
  EXPECT_NE((SystemFunction<UINT(WINAPI*)(HWND)>(L"user32.dll", "GetDpiForWindow")), nullptr);
  EXPECT_EQ((SystemFunction<void(WINAPI*)()>(L"user32.dll", "NoSuchFunction")), nullptr);
  EXPECT_EQ((SystemFunction<void(WINAPI*)()>(L"no_such_library.dll", "F")), nullptr);
}

TEST(SystemLibrary, RefusesNamesWithAFolderPart) {
  const std::wstring full = SystemFolder() + L"\\user32.dll";
  for (const wchar_t* name :
       {L"", L".", L"..", L".\\user32.dll", L"../user32.dll", L"sub/user32.dll", L"c:user32.dll", full.c_str()}) {
    EXPECT_EQ(LoadSystemLibrary(name), nullptr);
    EXPECT_EQ(LoadFromSystemFolderPath(name), nullptr);
  }
  EXPECT_EQ(LoadSystemLibrary(nullptr), nullptr);
}

TEST(SystemLibrary, NeverLoadsADllPlantedBesideTheProgramOrInTheCurrentFolder) {
  const std::wstring planted = ProgramFolder() + L"\\" + kPlanted;
  ASSERT_NE(GetFileAttributesW(planted.c_str()), INVALID_FILE_ATTRIBUTES) << "the build puts the DLL beside the tests";
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(ProgramFolder().c_str()));
  // Before anything has loaded it under its name.
  EXPECT_EQ(LoadSystemLibrary(kPlanted), nullptr);
  EXPECT_EQ(LoadFromSystemFolderPath(kPlanted), nullptr);
  // The file itself is a loadable DLL: only where it lies keeps it out.
  HMODULE direct = LoadLibraryExW(planted.c_str(), nullptr, 0);
  EXPECT_NE(direct, nullptr);
  if (direct != nullptr) FreeLibrary(direct);
  // With the process restricted, even a plain load by name does not find it.
  EXPECT_TRUE(RestrictDllSearchToSystem());
  HMODULE byName = LoadLibraryW(kPlanted);
  EXPECT_EQ(byName, nullptr);
  if (byName != nullptr) FreeLibrary(byName);
  SetCurrentDirectoryW(previous);
}

}  // namespace
