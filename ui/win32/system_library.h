// Loading DLLs of the system only from the system folder, never from the
// program's folder, the current folder or PATH, where a planted DLL of the
// same name would run inside the program.
#pragma once

#include <windows.h>

#include <string>

namespace ui::win32 {

// Restricts where the process looks for DLLs to the system folder (and
// folders the program adds explicitly). Call it first thing in main. On
// systems without SetDefaultDllDirectories it still takes the current
// folder out of the search. Returns whether the restriction took effect.
bool RestrictDllSearchToSystem();

// The system folder ("...\System32"), or empty if the system does not say.
std::wstring SystemFolder();

// Loads a system DLL by its bare file name ("shcore.dll") from the system
// folder, or returns nullptr: names with a folder part are refused, and a
// DLL missing from the system folder is never looked for anywhere else.
HMODULE LoadSystemLibrary(const wchar_t* name);

// How LoadSystemLibrary loads on systems without LOAD_LIBRARY_SEARCH_SYSTEM32:
// the full path in the system folder. Callers use LoadSystemLibrary.
HMODULE LoadFromSystemFolderPath(const wchar_t* name);

// A function of a system DLL looked up at run time, or nullptr where the
// system lacks the DLL or the function.
template <class Fn>
Fn FunctionOf(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

template <class Fn>
Fn SystemFunction(const wchar_t* module, const char* name) {
  return FunctionOf<Fn>(LoadSystemLibrary(module), name);
}

// A function of a system DLL that every process of the program has loaded
// already (user32, ntdll): nothing is loaded, nullptr where it is missing.
template <class Fn>
Fn LoadedSystemFunction(const wchar_t* module, const char* name) {
  return FunctionOf<Fn>(GetModuleHandleW(module), name);
}

}  // namespace ui::win32
