#include "ui/unix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace ui::startupcopy {

namespace {

class PosixReadableFile : public IReadableFile {
 public:
  explicit PosixReadableFile(int fd) : fd_(fd) {}
  ~PosixReadableFile() override { ::close(fd_); }
  PosixReadableFile(const PosixReadableFile&) = delete;
  PosixReadableFile& operator=(const PosixReadableFile&) = delete;

  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override {
    while (true) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return std::nullopt;
    }
  }

 private:
  int fd_;
};

class PosixWritableFile : public IWritableFile {
 public:
  PosixWritableFile(const PosixFileSystem& fs, int fd, FsPath path) : fs_(fs), fd_(fd), path_(std::move(path)) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixWritableFile(const PosixWritableFile&) = delete;
  PosixWritableFile& operator=(const PosixWritableFile&) = delete;

  bool Write(std::span<const std::uint8_t> data) override {
    while (!data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data = data.subspan(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool Flush() override { return ::fsync(fd_) == 0; }

  // The lock belongs to the open file, not to its name: it stays through the
  // move, so the file is never without a live writer's sign before it is in
  // place.
  MoveResult MoveNoReplace(const FsPath& to) override {
    const MoveResult result = fs_.MoveNoReplace(path_, to);
    if (result == MoveResult::Moved) path_ = to;
    return result;
  }

  bool Close() override {
    const int fd = fd_;
    fd_ = -1;
    // After close() fails the descriptor is gone all the same; no retry.
    return ::close(fd) == 0;
  }

 private:
  const PosixFileSystem& fs_;
  int fd_;
  FsPath path_;
};

// Locks for file systems that have none (some network file systems) fail
// with one of these; anything else is an answer.
bool LocksUnsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL; }

}  // namespace

std::optional<std::vector<FolderEntry>> PosixFileSystem::ListFolder(const FsPath& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<FolderEntry> entries;
  while (true) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr) break;  // the end, or an error: what was listed so far is kept
    FolderEntry entry{FsPath(d->d_name), EntryKind::Other};
    // stat, not lstat: links count as what they lead to.
    struct stat st = {};
    if (::fstatat(::dirfd(dir), d->d_name, &st, 0) == 0) {
      if (S_ISREG(st.st_mode)) entry.kind = EntryKind::File;
      if (S_ISDIR(st.st_mode)) entry.kind = EntryKind::Folder;
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return entries;
}

std::optional<FileIdentity> PosixFileSystem::Identity(const FsPath& path) {
  struct stat st = {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool PosixFileSystem::CreateFolders(const FsPath& folder) {
  if (::mkdir(folder.c_str(), 0777) == 0) return true;
  if (errno == ENOENT) {
    const FsPath parent = folder.parent_path();
    if (parent.empty() || parent == folder || !CreateFolders(parent)) return false;
    if (::mkdir(folder.c_str(), 0777) == 0) return true;
  }
  if (errno != EEXIST) return false;
  struct stat st = {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::unique_ptr<IReadableFile> PosixFileSystem::OpenForReading(const FsPath& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixReadableFile>(fd);
}

std::unique_ptr<IWritableFile> PosixFileSystem::CreateNewFile(const FsPath& file) {
  // Between creating the file and locking it another copy's sweep may lock it
  // first and delete it as a leftover. The lock is waited for (a sweep holds
  // it only to delete), up to a second, and a file that lost its name is made
  // again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    int locked = -1;
    for (int wait = 0; wait < 1000; ++wait) {
      locked = ::flock(fd, LOCK_EX | LOCK_NB);
      if (locked == 0 || (errno != EWOULDBLOCK && errno != EINTR)) break;
      const timespec millisecond{0, 1'000'000};
      ::nanosleep(&millisecond, nullptr);
    }
    if (locked != 0 && !LocksUnsupported(errno)) {
      const int error = errno;
      ::close(fd);
      ::unlink(file.c_str());
      errno = error;
      return nullptr;
    }
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    return std::make_unique<PosixWritableFile>(*this, fd, file);
  }
  errno = EAGAIN;
  return nullptr;
}

MoveResult PosixFileSystem::MoveNoReplace(const FsPath& from, const FsPath& to) const {
#ifdef RENAME_NOREPLACE
  if (move_ == NoReplaceMove::RenameOrLink) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return MoveResult::Moved;
    if (errno == EEXIST) return MoveResult::TargetExists;
    // Anything but "not supported here" is a real failure.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return MoveResult::Failed;
  }
#endif
  // A hard link is never made over an existing name. Where even links are not
  // supported the move fails: a plain rename() would replace.
  if (::link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? MoveResult::TargetExists : MoveResult::Failed;
  // Should this fail, the file is in place all the same and the temporary
  // name goes at the next start.
  ::unlink(from.c_str());
  return MoveResult::Moved;
}

bool PosixFileSystem::RemoveFile(const FsPath& file) { return ::unlink(file.c_str()) == 0; }

LeftoverCheck PosixFileSystem::RemoveLeftover(const FsPath& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return LeftoverCheck::CannotTell;
  LeftoverCheck result = LeftoverCheck::CannotTell;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) result = LeftoverCheck::InUse;
  } else {
    // Locked: no writer has it open. The name must still lead to the file
    // that was locked (a writer may have moved it into place meanwhile).
    struct stat opened = {};
    struct stat named = {};
    if (::fstat(fd, &opened) == 0 && ::lstat(file.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino && ::unlink(file.c_str()) == 0) {
      result = LeftoverCheck::Removed;
    }
  }
  ::close(fd);  // also lets go of the lock
  return result;
}

std::optional<std::int64_t> PosixFileSystem::SecondsSinceWritten(const FsPath& file) {
  struct stat st = {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return std::nullopt;
  return static_cast<std::int64_t>(now.tv_sec) - static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

FsPath::string_type PosixFileSystem::LastErrorText() {
  const int error = errno;
  return error != 0 ? FsPath::string_type(std::strerror(error)) : FsPath::string_type();
}

std::uint64_t PosixFileSystem::TemporaryNameSeed() {
  // The process id sets programs running at once apart; the clock, runs.
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (static_cast<std::uint64_t>(::getpid()) << 40) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
         static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace ui::startupcopy
