// The copy step's file system on POSIX systems, built only where WIN32 is not
// defined. The native unit tests run the copy step on it.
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
  std::unique_ptr<IWritableFile> CreateNewFile(const FsPath& file) override;
  MoveResult MoveNoReplace(const FsPath& from, const FsPath& to) override;
  bool RemoveFile(const FsPath& file) override;
  std::optional<std::int64_t> SecondsSinceWritten(const FsPath& file) override;
  std::uint64_t TemporaryNameSeed() override;

 private:
  NoReplaceMove move_;
};

}  // namespace ui::startupcopy
