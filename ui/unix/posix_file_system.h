// The copy step's file system on POSIX systems (see
// ui/startupcopy/startup_copy.h). The native unit tests run the copy step on it.
#pragma once

#include "ui/startupcopy/startup_copy.h"

namespace ui::startupcopy {

class PosixFileSystem : public ICopyFileSystem {
 public:
  // How MoveNoReplace gets its guarantee. The default takes renameat2 with
  // RENAME_NOREPLACE where the kernel and file system have it and falls back
  // to link() + unlink() where they do not. LinkOnly always takes the fallback
  // (to test it on file systems that have both).
  enum class NoReplaceMove { RenameOrLink, LinkOnly };

  explicit PosixFileSystem(NoReplaceMove move = NoReplaceMove::RenameOrLink) : move_(move) {}

  std::optional<std::vector<FolderEntry>> ListFolder(const FsPath& folder) override;
  std::optional<FileIdentity> Identity(const FsPath& path) override;
  bool CreateFolders(const FsPath& folder) override;
  std::unique_ptr<IReadableFile> OpenForReading(const FsPath& file) override;
  // The new file carries an exclusive advisory lock (flock) until it is
  // closed: the sign that its writer is alive.
  std::unique_ptr<IWritableFile> CreateNewFile(const FsPath& file) override;
  bool RemoveFile(const FsPath& file) override;
  // Removed when the lock can be taken, InUse when another open file holds
  // it, CannotTell where the file system has no locks.
  LeftoverCheck RemoveLeftover(const FsPath& file) override;
  std::optional<std::int64_t> SecondsSinceWritten(const FsPath& file) override;
  std::uint64_t TemporaryNameSeed() override;
  FsPath::string_type LastErrorText() override;

  // Renames `from` to `to` in one step, and only if nothing is named `to`
  // (what the files it creates use to move into place).
  MoveResult MoveNoReplace(const FsPath& from, const FsPath& to) const;

 private:
  NoReplaceMove move_;
};

}  // namespace ui::startupcopy
