// The start-up copy step on Windows (see ui/startupcopy/startup_copy.h): the file
// system for it on the wide-character API, and the entry point the program
// calls before it initialises the application object.
#pragma once

#include <optional>
#include <string>

#include "ui/startupcopy/startup_copy.h"

namespace ui::startupcopy {

// Copies the folder "StartUp" next to the executable into the user's roaming
// application-data folder. Never fails and never shows anything: whatever
// goes wrong is skipped, so the program starts regardless.
void RunStartUpCopy();

// Every path is passed to the system in extended-length form ("\\?\C:\...",
// "\\?\UNC\server\share\..."), so paths of any length up to the system's
// limit of about 32767 characters work.
class Win32FileSystem : public ICopyFileSystem {
 public:
  std::optional<std::vector<FolderEntry>> ListFolder(const FsPath& folder) override;
  std::optional<FileIdentity> Identity(const FsPath& path) override;
  bool CreateFolders(const FsPath& folder) override;
  std::unique_ptr<IReadableFile> OpenForReading(const FsPath& file) override;
  // The new file is open without sharing deletion until it is closed: the
  // sign that its writer is alive. It moves into place by its handle.
  std::unique_ptr<IWritableFile> CreateNewFile(const FsPath& file) override;
  bool RemoveFile(const FsPath& file) override;
  // Deleting a file whose writer still has it open fails with a sharing
  // violation: InUse.
  LeftoverCheck RemoveLeftover(const FsPath& file) override;
  std::optional<std::int64_t> SecondsSinceWritten(const FsPath& file) override;
  std::uint64_t TemporaryNameSeed() override;
  FsPath::string_type LastErrorText() override;

  // Renames `from` to `to` in one step, and only if nothing is named `to`.
  static MoveResult MoveNoReplace(const FsPath& from, const FsPath& to);
};

// `path` in extended-length form: made absolute, "/" turned into "\", the
// prefix added. Paths that already carry it, and device paths ("\\.\"), are
// returned with only the slashes turned.
std::wstring ExtendedLengthPath(const FsPath& path);

// The folder of the running executable (from its module file name, not the
// working directory), and the user's roaming application-data folder.
std::optional<FsPath> ExecutableFolder();
std::optional<FsPath> RoamingAppDataFolder();

}  // namespace ui::startupcopy
