// The start-up copy step: before the application object is initialised, the
// folder "StartUp" next to the executable is merged into the user's roaming
// application-data folder. A file is copied only where no file of its name
// exists yet; whatever is already there (left by the user or by an earlier
// start) is never replaced, not even when it differs.
//
// The algorithm is portable. Everything it asks of the operating system goes
// through ICopyFileSystem; ui/unix/posix_file_system.h implements it for
// POSIX systems and ui/win32/startup_copy_win32.h for Windows.
//
// A file is copied so that no partial file ever appears under its final name:
//   1. its bytes go to a new temporary file in the destination folder, created
//      exclusively and named "~startup-copy-<16 lowercase hex digits>.tmp";
//   2. the temporary is flushed to the disk;
//   3. still open, it is moved to the final name by a move that never
//      replaces: a file that appeared there in the meantime wins and the
//      temporary is deleted; only then is it closed.
// While its writer has it open, a temporary says so to anyone who asks: on
// POSIX systems the writer holds an advisory lock on it, on Windows its
// handle refuses deletion. When the step visits a folder, it deletes every
// temporary whose writer is gone (a crash, a kill, a power loss) at once, and
// keeps those of a copy of the program still running. Where the system cannot
// tell (a file system without locks), a temporary counts as left behind once
// it was last written at least a day ago (kStaleTemporarySeconds). The step
// never deletes its own.
//
// Folder links are followed, except a link back into a folder that is being
// copied or written (one of the current folder's ancestors, on either side):
// folders are told apart by their file identity, so such a link is noticed
// whatever path leads to it, and the copy never recurses forever.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ui::startupcopy {

// A path in the operating system's own form (wide on Windows), so that every
// name the system can list can be passed back to it unchanged. It is only the
// string: the copy step does nothing with paths but append listed names to
// them, and the system calls resolve everything else.
class FsPath {
 public:
#if defined(_WIN32)
  using value_type = wchar_t;
  static constexpr value_type kSeparator = L'\\';
#else
  using value_type = char;
  static constexpr value_type kSeparator = '/';
#endif
  using string_type = std::basic_string<value_type>;

  FsPath() = default;
  FsPath(string_type native) : native_(std::move(native)) {}  // NOLINT(google-explicit-constructor)
  FsPath(const value_type* native) : native_(native) {}       // NOLINT(google-explicit-constructor)

  const string_type& native() const { return native_; }
  const value_type* c_str() const { return native_.c_str(); }
  bool empty() const { return native_.empty(); }

  // `name` below this folder: one separator between them, none added where
  // this path is empty or already ends in one.
  friend FsPath operator/(const FsPath& folder, const FsPath& name) {
    if (folder.native_.empty()) return name;
    string_type joined = folder.native_;
    if (!IsSeparator(joined.back())) joined += kSeparator;
    joined += name.native_;
    return FsPath(std::move(joined));
  }

  // The path without its last name and the separators before it: "a/b/c" ->
  // "a/b", "/a" -> "/", "a" -> "" (nothing above it).
  FsPath parent_path() const {
    std::size_t end = native_.size();
    while (end > 0 && IsSeparator(native_[end - 1])) --end;   // trailing separators
    while (end > 0 && !IsSeparator(native_[end - 1])) --end;  // the last name
    const std::size_t nameStart = end;
    while (end > 0 && IsSeparator(native_[end - 1])) --end;  // separators before it
    if (end == 0 && nameStart > 0) end = 1;                  // the root itself
    return FsPath(native_.substr(0, end));
  }

  friend bool operator==(const FsPath&, const FsPath&) = default;

 private:
  static bool IsSeparator(value_type c) { return c == kSeparator || c == '/'; }

  string_type native_;
};

enum class EntryKind {
  File,    // a file, or a link to one
  Folder,  // a folder, or a link to one (junction, symbolic link)
  Other,   // anything else: devices, sockets, links that lead nowhere
};

struct FolderEntry {
  FsPath name;  // a single name, without the folder
  EntryKind kind = EntryKind::Other;
};

// What tells two folders apart regardless of the path that leads to them:
// device and inode number on POSIX, volume serial and file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;

  // clang-tidy 14 takes the defaulted comparison for a comparison with 0.
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;  // NOLINT(modernize-use-nullptr)
};

class IReadableFile {
 public:
  virtual ~IReadableFile() = default;  // closes the file
  // Reads up to buffer.size() bytes: how many were read, 0 at the end of the
  // file, nothing on an error.
  virtual std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) = 0;
};

enum class MoveResult {
  Moved,
  TargetExists,  // something has the target's name; nothing was changed
  Failed,
};

// A new file, open for writing, that tells others its writer is alive until
// it is closed (see above).
class IWritableFile {
 public:
  virtual ~IWritableFile() = default;                          // closes the file unless Close did
  virtual bool Write(std::span<const std::uint8_t> data) = 0;  // all of it, or false
  virtual bool Flush() = 0;                                    // to the disk
  // Gives the file, still open, the name `to` in one step, and only if
  // nothing has that name yet.
  virtual MoveResult MoveNoReplace(const FsPath& to) = 0;
  virtual bool Close() = 0;
};

enum class LeftoverCheck {
  Removed,     // its writer was gone; the file is deleted
  InUse,       // a writer still has it open; nothing was changed
  CannotTell,  // the system cannot say (or the file cannot be opened); nothing was changed
};

// The operating-system side of the copy step. No method throws for a failure
// of the file system; each reports it in its result.
class ICopyFileSystem {
 public:
  virtual ~ICopyFileSystem() = default;

  // Every entry of a folder, links followed to tell files from folders ("."
  // and ".." may or may not be among them). Nothing if the folder cannot be
  // listed: it does not exist, is not a folder, or access is denied.
  virtual std::optional<std::vector<FolderEntry>> ListFolder(const FsPath& folder) = 0;
  // The identity of what `path` leads to, links followed; nothing if it
  // cannot be reached.
  virtual std::optional<FileIdentity> Identity(const FsPath& path) = 0;
  // Creates a folder and any missing parents. True if it is a folder now.
  virtual bool CreateFolders(const FsPath& folder) = 0;
  virtual std::unique_ptr<IReadableFile> OpenForReading(const FsPath& file) = 0;
  // Creates a file that must not exist yet; nothing if it exists or cannot be made.
  virtual std::unique_ptr<IWritableFile> CreateNewFile(const FsPath& file) = 0;
  virtual bool RemoveFile(const FsPath& file) = 0;
  // Deletes the temporary `file` if no writer (of this or another program)
  // has it open any more.
  virtual LeftoverCheck RemoveLeftover(const FsPath& file) = 0;
  // How many seconds ago `file` was last written, by the system clock
  // (negative for a time ahead of the clock); nothing if it cannot be told.
  virtual std::optional<std::int64_t> SecondsSinceWritten(const FsPath& file) = 0;
  // Bits for the names of temporary files: they differ between two programs
  // running at once and, very likely, between runs.
  virtual std::uint64_t TemporaryNameSeed() = 0;
  // The system's own words for why the call that failed last on this thread
  // failed ("No space left on device"); empty if it has none.
  virtual FsPath::string_type LastErrorText() = 0;
};

// The first thing a run could not copy, for the one line that tells a user why.
struct StartUpCopyProblem {
  enum class What { NotRead, NotCreated, NotWritten };
  What what = What::NotRead;
  FsPath path;                  // the source entry that was not read, or the destination not made or written
  FsPath::string_type because;  // the system's words for it (may be empty)
};

// What one run did. The program writes one line for a user from it where
// something was skipped (StartUpCopyReport); the step shows nothing.
struct StartUpCopyResult {
  bool sourceFound = false;                        // the source folder exists and could be listed
  std::size_t filesCopied = 0;                     // new files moved into place
  std::size_t filesKept = 0;                       // a file of the name was already there; left as it was
  std::size_t filesFailed = 0;                     // could not be read or written; skipped
  std::size_t foldersEntered = 0;                  // sub-folders copied (created, or already there)
  std::size_t foldersFailed = 0;                   // could not be listed or created; skipped with their content
  std::size_t linksNotFollowed = 0;                // folder links back into the folders being copied
  std::size_t temporariesRemoved = 0;              // left behind by an interrupted earlier run
  std::optional<StartUpCopyProblem> firstProblem;  // set whenever something above failed
};

// How old a temporary must be before a run deletes it as a leftover, where the
// system cannot tell whether its writer is still alive.
inline constexpr std::int64_t kStaleTemporarySeconds = std::int64_t{24} * 60 * 60;

// Copies the content of `source` into `destination` (created with its parents
// if missing) at any depth, as described above. If `source` cannot be listed
// nothing at all is touched. Failures of single files and folders are skipped
// and counted; exceptions other than from memory exhaustion or from `fs`
// itself do not occur.
StartUpCopyResult CopyStartUpFolder(ICopyFileSystem& fs, const FsPath& source, const FsPath& destination);

// The line (without a line end) that tells a user what a run skipped and why,
// in the system's form of text: "Tryout: the StartUp folder was copied in
// part: ..."; empty when everything was copied. `source` is the StartUp folder.
FsPath::string_type StartUpCopyReport(const StartUpCopyResult& result, const FsPath& source);

// True for names of the form the step gives its temporary files.
bool IsCopyTemporaryName(const FsPath& name);

}  // namespace ui::startupcopy
