#include "ui/win32/startup_copy_win32.h"

// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "ui/win32/system_library.h"

namespace ui::startupcopy {

namespace {

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kUncPrefix = L"\\\\";
constexpr std::wstring_view kExtendedUncPrefix = L"\\\\?\\UNC\\";

class Win32ReadableFile : public IReadableFile {
 public:
  explicit Win32ReadableFile(HANDLE handle) : handle_(handle) {}
  ~Win32ReadableFile() override { CloseHandle(handle_); }
  Win32ReadableFile(const Win32ReadableFile&) = delete;
  Win32ReadableFile& operator=(const Win32ReadableFile&) = delete;

  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1U << 30));
    DWORD got = 0;
    if (!ReadFile(handle_, buffer.data(), want, &got, nullptr)) return std::nullopt;
    return got;
  }

 private:
  HANDLE handle_;
};

class Win32WritableFile : public IWritableFile {
 public:
  explicit Win32WritableFile(HANDLE handle) : handle_(handle) {}
  ~Win32WritableFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Win32WritableFile(const Win32WritableFile&) = delete;
  Win32WritableFile& operator=(const Win32WritableFile&) = delete;

  bool Write(std::span<const std::uint8_t> data) override {
    while (!data.empty()) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1U << 30));
      DWORD done = 0;
      if (!WriteFile(handle_, data.data(), want, &done, nullptr) || done == 0) return false;
      data = data.subspan(done);
    }
    return true;
  }

  bool Flush() override { return FlushFileBuffers(handle_) != FALSE; }

  // By the handle, which stays open: a file moved by its name would have to
  // be closed first, and could then be taken for a leftover before the move.
  MoveResult MoveNoReplace(const FsPath& to) override {
    // The call takes the system's own form of the path: "\??\C:\..." for
    // "\\?\C:\...".
    std::wstring target = ExtendedLengthPath(to);
    if (target.starts_with(kExtendedPrefix)) target[1] = L'?';
    const std::size_t bytes = target.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(info->FileName, target.data(), bytes);
    if (SetFileInformationByHandle(handle_, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) {
      return MoveResult::Moved;
    }
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? MoveResult::TargetExists : MoveResult::Failed;
  }

  bool Close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != FALSE;
  }

 private:
  HANDLE handle_;
};

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// `path` is in extended-length form. Creates the missing parents first when
// the system reports that the path above the folder is missing.
bool CreateFolderAndParents(const std::wstring& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_PATH_NOT_FOUND) {
    const std::size_t cut = path.find_last_of(L'\\');
    // Never cut into the prefix: the volume itself cannot be created.
    if (cut == std::wstring::npos || cut <= kExtendedPrefix.size()) return false;
    if (!CreateFolderAndParents(path.substr(0, cut))) return false;
    if (CreateDirectoryW(path.c_str(), nullptr)) return true;
    error = GetLastError();
  }
  return error == ERROR_ALREADY_EXISTS && IsFolder(path);
}

}  // namespace

std::wstring ExtendedLengthPath(const FsPath& path) {
  std::wstring p = path.native();
  std::replace(p.begin(), p.end(), L'/', L'\\');
  if (p.empty() || p.starts_with(kExtendedPrefix) || p.starts_with(kDevicePrefix)) return p;
  const DWORD size = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
  if (size == 0) return p;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(p.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return p;
  full.resize(length);
  if (full.starts_with(kUncPrefix)) return std::wstring(kExtendedUncPrefix) + full.substr(kUncPrefix.size());
  return std::wstring(kExtendedPrefix) + full;
}

std::optional<std::vector<FolderEntry>> Win32FileSystem::ListFolder(const FsPath& folder) {
  std::wstring pattern = ExtendedLengthPath(folder);
  if (!pattern.ends_with(L'\\')) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // A folder without any entry at all (the root of an empty volume).
    if (GetLastError() == ERROR_FILE_NOT_FOUND && IsFolder(ExtendedLengthPath(folder))) {
      return std::vector<FolderEntry>{};
    }
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  do {
    // Junctions and folder symbolic links carry the folder attribute too.
    const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool isDevice = (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0;
    entries.push_back(FolderEntry{FsPath(std::wstring(data.cFileName)), isFolder   ? EntryKind::Folder
                                                                        : isDevice ? EntryKind::Other
                                                                                   : EntryKind::File});
  } while (FindNextFileW(find, &data));
  // The end, or an error: what was listed so far is kept.
  FindClose(find);
  return entries;
}

std::optional<FileIdentity> Win32FileSystem::Identity(const FsPath& path) {
  // No access asked for: enough for the identity, and not stopped by the
  // sharing mode of whoever else has the file open. Links are followed.
  const HANDLE handle =
      CreateFileW(ExtendedLengthPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!ok) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool Win32FileSystem::CreateFolders(const FsPath& folder) { return CreateFolderAndParents(ExtendedLengthPath(folder)); }

std::unique_ptr<IReadableFile> Win32FileSystem::OpenForReading(const FsPath& file) {
  // Others may read along, but a file someone is writing is skipped rather
  // than copied half-written.
  const HANDLE handle = CreateFileW(ExtendedLengthPath(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32ReadableFile>(handle);
}

std::unique_ptr<IWritableFile> Win32FileSystem::CreateNewFile(const FsPath& file) {
  // DELETE for the move by handle; no sharing at all, so that nobody can
  // delete the file while it is open.
  const HANDLE handle = CreateFileW(ExtendedLengthPath(file).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32WritableFile>(handle);
}

MoveResult Win32FileSystem::MoveNoReplace(const FsPath& from, const FsPath& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails if the target exists.
  if (MoveFileExW(ExtendedLengthPath(from).c_str(), ExtendedLengthPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return MoveResult::Moved;
  }
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? MoveResult::TargetExists : MoveResult::Failed;
}

bool Win32FileSystem::RemoveFile(const FsPath& file) { return DeleteFileW(ExtendedLengthPath(file).c_str()) != FALSE; }

LeftoverCheck Win32FileSystem::RemoveLeftover(const FsPath& file) {
  if (DeleteFileW(ExtendedLengthPath(file).c_str())) return LeftoverCheck::Removed;
  return GetLastError() == ERROR_SHARING_VIOLATION ? LeftoverCheck::InUse : LeftoverCheck::CannotTell;
}

FsPath::string_type Win32FileSystem::LastErrorText() {
  const DWORD error = GetLastError();
  if (error == ERROR_SUCCESS) return {};
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The number without the C library's wide formatted output, which would
  // come along with std::to_wstring.
  const std::string number = std::to_string(error);
  std::wstring words = length > 0 && text != nullptr ? std::wstring(text, length)
                                                     : L"error " + std::wstring(number.begin(), number.end());
  LocalFree(text);
  // The system's text ends in a full stop and a line end.
  while (!words.empty() &&
         (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.' || words.back() == L' ')) {
    words.pop_back();
  }
  return words;
}

std::optional<std::int64_t> Win32FileSystem::SecondsSinceWritten(const FsPath& file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(ExtendedLengthPath(file).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // Both count 100-nanosecond ticks since the same moment.
  auto ticks = [](const FILETIME& t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  return (ticks(now) - ticks(data.ftLastWriteTime)) / 10'000'000;
}

std::uint64_t Win32FileSystem::TemporaryNameSeed() {
  // The process id sets programs running at once apart; the counter, runs.
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  return (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^ static_cast<std::uint64_t>(counter.QuadPart);
}

std::optional<FsPath> ExecutableFolder() {
  std::wstring name(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return std::nullopt;
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    // Cut short: try again with more room, up to the longest possible path.
    if (name.size() > 0x10000) return std::nullopt;
    name.resize(name.size() * 2);
  }
  const std::size_t cut = name.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return std::nullopt;
  return FsPath(name.substr(0, cut));
}

std::optional<FsPath> RoamingAppDataFolder() {
  // Loaded here, not imported: a start without a StartUp folder never needs
  // the shell or COM, and loading them is a large part of a start under some
  // systems.
  using GetKnownFolderPathFn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
  using TaskMemFreeFn = void(WINAPI*)(LPVOID);
  static const auto getKnownFolderPath =
      win32::SystemFunction<GetKnownFolderPathFn>(L"shell32.dll", "SHGetKnownFolderPath");
  static const auto taskMemFree = win32::SystemFunction<TaskMemFreeFn>(L"ole32.dll", "CoTaskMemFree");
  if (getKnownFolderPath == nullptr || taskMemFree == nullptr) return std::nullopt;
  PWSTR path = nullptr;
  const HRESULT hr = getKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path);
  std::optional<FsPath> folder;
  if (SUCCEEDED(hr) && path != nullptr) folder = FsPath(std::wstring(path));
  taskMemFree(path);  // also when the call failed
  return folder;
}

void RunStartUpCopy() {
  // Whatever is skipped leaves one line in the debugger output: the program
  // starts regardless, but a user who asks why nothing was copied can see it.
  const auto tell = [](const std::wstring& line) { OutputDebugStringW((line + L"\n").c_str()); };
  try {
    const std::optional<FsPath> executable = ExecutableFolder();
    if (!executable) {
      tell(L"Tryout: the StartUp folder was not copied: the program's own folder is unknown");
      return;
    }
    // Most starts have no StartUp folder: then there is nothing to copy and
    // no reason to find (and load what finds) the destination. Anything
    // other than a plain "not there" goes the whole way.
    const FsPath source = *executable / L"StartUp";
    if (GetFileAttributesW(ExtendedLengthPath(source).c_str()) == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    }
    const std::optional<FsPath> appData = RoamingAppDataFolder();
    if (!appData) {
      tell(L"Tryout: nothing was copied from the StartUp folder: the roaming application-data folder is unknown");
      return;
    }
    // The two roots are made absolute and extended once; the copy only ever
    // appends names that the system listed, which must not be reinterpreted.
    Win32FileSystem fs;
    const FsPath from(ExtendedLengthPath(source));
    const StartUpCopyResult result = CopyStartUpFolder(fs, from, FsPath(ExtendedLengthPath(*appData)));
    const std::wstring report = StartUpCopyReport(result, from);
    if (!report.empty()) tell(report);
  } catch (const std::bad_alloc&) {
    tell(L"Tryout: the StartUp folder was not copied: out of memory");
  } catch (...) {
    tell(L"Tryout: the StartUp folder was not copied: an internal error");
  }
}

}  // namespace ui::startupcopy
