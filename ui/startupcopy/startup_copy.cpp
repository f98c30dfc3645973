#include "ui/startupcopy/startup_copy.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace ui::startupcopy {

namespace {

constexpr std::string_view kTemporaryPrefix = "~startup-copy-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryDigits = 16;
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::size_t kCopyBufferSize = std::size_t{256} * 1024;

// Spreads the file system's seed over the names of one run: every name of a
// run differs, and two seeds that differ in any bit give unrelated names.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

// Compares a native name (narrow or wide) with a piece of ASCII at `pos`.
bool HasAsciiAt(const FsPath::string_type& name, std::size_t pos, std::string_view ascii) {
  if (name.size() < pos + ascii.size()) return false;
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    if (name[pos + i] != static_cast<FsPath::value_type>(ascii[i])) return false;
  }
  return true;
}

bool IsDotOrDotDot(const FsPath& name) {
  const FsPath::string_type& n = name.native();
  return (n.size() == 1 && n[0] == '.') || (n.size() == 2 && n[0] == '.' && n[1] == '.');
}

class StartUpCopier {
 public:
  explicit StartUpCopier(ICopyFileSystem& fs) : fs_(fs), buffer_(kCopyBufferSize), random_(fs.TemporaryNameSeed()) {}

  StartUpCopyResult Run(const FsPath& source, const FsPath& destination) {
    const std::optional<FileIdentity> sourceId = fs_.Identity(source);
    if (!sourceId) {
      Problem(StartUpCopyProblem::What::NotRead, source);
      return result_;
    }
    std::optional<std::vector<FolderEntry>> entries = fs_.ListFolder(source);
    if (!entries) {
      Problem(StartUpCopyProblem::What::NotRead, source);
      return result_;
    }
    result_.sourceFound = true;
    if (!fs_.CreateFolders(destination)) {
      FolderFailed(StartUpCopyProblem::What::NotCreated, destination);
      return result_;
    }
    const std::optional<FileIdentity> destinationId = fs_.Identity(destination);
    if (!destinationId) {
      FolderFailed(StartUpCopyProblem::What::NotRead, destination);
      return result_;
    }
    Enter(source, *sourceId, std::move(*entries), destination, *destinationId);

    // Depth first with an explicit stack: a deep tree cannot exhaust the
    // (small) stack of the program's main thread.
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      if (frame.next == frame.entries.size()) {
        Leave();
        continue;
      }
      const FolderEntry& entry = frame.entries[frame.next++];
      if (IsDotOrDotDot(entry.name)) continue;
      if (entry.kind == EntryKind::File) {
        CopyOneFile(frame.source / entry.name, frame.destination, entry.name);
      } else if (entry.kind == EntryKind::Folder) {
        // `frame` may move when a folder is entered; take what is needed first.
        FsPath childSource = frame.source / entry.name;
        FsPath childDestination = frame.destination / entry.name;
        CopyFolder(childSource, childDestination);
      }
    }
    return result_;
  }

 private:
  struct Frame {
    FsPath source;
    FsPath destination;
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
    FileIdentity sourceId;
    FileIdentity destinationId;
  };

  bool IsBeingCopied(const FileIdentity& id) const { return ancestors_.contains(id); }

  // Keeps the first problem of the run, with the system's words for the call
  // that just failed: call it before anything else touches the file system.
  void Problem(StartUpCopyProblem::What what, const FsPath& path) {
    if (result_.firstProblem) return;
    result_.firstProblem = StartUpCopyProblem{what, path, fs_.LastErrorText()};
  }
  void FolderFailed(StartUpCopyProblem::What what, const FsPath& path) {
    Problem(what, path);
    ++result_.foldersFailed;
  }
  void FileFailed(StartUpCopyProblem::What what, const FsPath& path) {
    Problem(what, path);
    ++result_.filesFailed;
  }

  void Enter(FsPath source, FileIdentity sourceId, std::vector<FolderEntry> entries, FsPath destination,
             FileIdentity destinationId) {
    RemoveTemporaries(destination);
    ancestors_.insert(sourceId);
    ancestors_.insert(destinationId);
    stack_.push_back(Frame{std::move(source), std::move(destination), std::move(entries), 0, sourceId, destinationId});
  }

  void Leave() {
    const Frame& frame = stack_.back();
    ancestors_.erase(ancestors_.find(frame.sourceId));
    ancestors_.erase(ancestors_.find(frame.destinationId));
    stack_.pop_back();
  }

  void CopyFolder(const FsPath& source, const FsPath& destination) {
    const std::optional<FileIdentity> sourceId = fs_.Identity(source);
    if (!sourceId) {
      FolderFailed(StartUpCopyProblem::What::NotRead, source);
      return;
    }
    if (IsBeingCopied(*sourceId)) {
      ++result_.linksNotFollowed;
      return;
    }
    // The source is listed before anything is created, so a folder that
    // cannot be read leaves no empty copy behind.
    std::optional<std::vector<FolderEntry>> entries = fs_.ListFolder(source);
    if (!entries) {
      FolderFailed(StartUpCopyProblem::What::NotRead, source);
      return;
    }
    if (!fs_.CreateFolders(destination)) {
      FolderFailed(StartUpCopyProblem::What::NotCreated, destination);
      return;
    }
    const std::optional<FileIdentity> destinationId = fs_.Identity(destination);
    if (!destinationId) {
      FolderFailed(StartUpCopyProblem::What::NotRead, destination);
      return;
    }
    // A destination folder that already existed as a link into the folders
    // being copied would have the copy write into its own source.
    if (IsBeingCopied(*destinationId)) {
      ++result_.linksNotFollowed;
      return;
    }
    ++result_.foldersEntered;
    Enter(source, *sourceId, std::move(*entries), destination, *destinationId);
  }

  // Deletes what an interrupted earlier run left in `folder`: only files that
  // carry the temporary pattern, whose writer is gone, and that are not this
  // run's own. Where the system cannot tell about the writer, stale ones.
  void RemoveTemporaries(const FsPath& folder) {
    const std::optional<std::vector<FolderEntry>> entries = fs_.ListFolder(folder);
    if (!entries) return;
    for (const FolderEntry& entry : *entries) {
      if (entry.kind != EntryKind::File || !IsCopyTemporaryName(entry.name)) continue;
      if (own_.contains(entry.name.native())) continue;
      const FsPath path = folder / entry.name;
      switch (fs_.RemoveLeftover(path)) {
        case LeftoverCheck::Removed: ++result_.temporariesRemoved; continue;
        case LeftoverCheck::InUse: continue;
        case LeftoverCheck::CannotTell: break;
      }
      const std::optional<std::int64_t> age = fs_.SecondsSinceWritten(path);
      if (!age || *age < kStaleTemporarySeconds) continue;
      if (fs_.RemoveFile(path)) ++result_.temporariesRemoved;
    }
  }

  FsPath NewTemporaryName() {
    std::uint64_t bits = random_.Next();
    FsPath::string_type name(kTemporaryPrefix.begin(), kTemporaryPrefix.end());
    name.resize(kTemporaryPrefix.size() + kTemporaryDigits);
    for (std::size_t i = name.size(); i > kTemporaryPrefix.size(); --i) {
      name[i - 1] = static_cast<FsPath::value_type>(kHexDigits[bits & 0xF]);
      bits >>= 4;
    }
    name.append(kTemporarySuffix.begin(), kTemporarySuffix.end());
    return FsPath(std::move(name));
  }

  void CopyOneFile(const FsPath& source, const FsPath& folder, const FsPath& name) {
    const FsPath target = folder / name;
    // Saves copying what is already there. The check alone would not protect
    // a file that appears later; the move below does that.
    if (fs_.Identity(target)) {
      ++result_.filesKept;
      return;
    }
    std::unique_ptr<IReadableFile> in = fs_.OpenForReading(source);
    if (!in) {
      FileFailed(StartUpCopyProblem::What::NotRead, source);
      return;
    }
    const FsPath temporaryName = NewTemporaryName();
    const FsPath temporary = folder / temporaryName;
    std::unique_ptr<IWritableFile> out = fs_.CreateNewFile(temporary);
    if (!out) {
      FileFailed(StartUpCopyProblem::What::NotWritten, target);
      return;
    }
    own_.insert(temporaryName.native());
    // The temporary stays open until it is in place: while it is, no other
    // copy of the program takes it for a leftover.
    MoveResult moved = MoveResult::Failed;
    if (Transfer(*in, source, *out, target)) {
      moved = out->MoveNoReplace(target);
      if (moved == MoveResult::Failed) Problem(StartUpCopyProblem::What::NotWritten, target);
    }
    // Once moved, the bytes are on the disk (flushed before the move), so a
    // failing close loses nothing.
    out->Close();
    out.reset();
    in.reset();
    switch (moved) {
      case MoveResult::Moved: ++result_.filesCopied; return;
      case MoveResult::TargetExists:
        fs_.RemoveFile(temporary);
        ++result_.filesKept;
        return;
      case MoveResult::Failed:
        fs_.RemoveFile(temporary);
        ++result_.filesFailed;
        return;
    }
  }

  // Copies the bytes and flushes them; on failure notes which side failed.
  bool Transfer(IReadableFile& in, const FsPath& source, IWritableFile& out, const FsPath& target) {
    while (true) {
      const std::optional<std::size_t> read = in.Read(buffer_);
      if (!read) {
        Problem(StartUpCopyProblem::What::NotRead, source);
        return false;
      }
      if (*read == 0) break;
      if (!out.Write(std::span<const std::uint8_t>(buffer_.data(), *read))) {
        Problem(StartUpCopyProblem::What::NotWritten, target);
        return false;
      }
    }
    if (!out.Flush()) {
      Problem(StartUpCopyProblem::What::NotWritten, target);
      return false;
    }
    return true;
  }

  ICopyFileSystem& fs_;
  std::vector<std::uint8_t> buffer_;
  SplitMix64 random_;
  std::vector<Frame> stack_;
  // The identities of every folder on the stack, source and destination side.
  // A multiset, since a destination folder may be a link to its own source.
  std::multiset<FileIdentity> ancestors_;
  // The name of every temporary this run created (wherever a folder link
  // shows it): never a leftover to delete.
  std::set<FsPath::string_type> own_;
  StartUpCopyResult result_;
};

}  // namespace

StartUpCopyResult CopyStartUpFolder(ICopyFileSystem& fs, const FsPath& source, const FsPath& destination) {
  return StartUpCopier(fs).Run(source, destination);
}

namespace {

// A path as a user would write it: without the extended-length prefix.
FsPath::string_type Shown(const FsPath& path) {
#if defined(_WIN32)
  const std::wstring& p = path.native();
  if (p.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + p.substr(8);
  if (p.starts_with(L"\\\\?\\")) return p.substr(4);
#endif
  return path.native();
}

}  // namespace

FsPath::string_type StartUpCopyReport(const StartUpCopyResult& result, const FsPath& source) {
  using String = FsPath::string_type;
  const auto text = [](std::string_view ascii) { return String(ascii.begin(), ascii.end()); };
  const auto count = [&](std::size_t n, std::string_view one, std::string_view many) {
    const std::string digits = std::to_string(n);
    return text(digits) + text(" ") + text(n == 1 ? one : many);
  };
  const auto quoted = [&](const FsPath& path) { return text("\"") + Shown(path) + text("\""); };
  const std::size_t failed = result.filesFailed + result.foldersFailed;
  const bool nothing =
      !result.sourceFound || (failed > 0 && result.filesCopied + result.filesKept + result.foldersEntered == 0);
  String line;
  if (nothing) {
    line = text("Tryout: nothing was copied from the StartUp folder ") + quoted(source);
  } else if (failed > 0) {
    line = text("Tryout: the StartUp folder was copied in part: ");
    if (result.filesFailed > 0) line += count(result.filesFailed, "file", "files");
    if (result.filesFailed > 0 && result.foldersFailed > 0) line += text(" and ");
    if (result.foldersFailed > 0) line += count(result.foldersFailed, "folder", "folders");
    line += text(" skipped");
  } else {
    return {};
  }
  if (const auto& p = result.firstProblem) {
    line += text(nothing ? ": " : "; the first: ") + quoted(p->path);
    switch (p->what) {
      case StartUpCopyProblem::What::NotRead: line += text(" could not be read"); break;
      case StartUpCopyProblem::What::NotCreated: line += text(" could not be created"); break;
      case StartUpCopyProblem::What::NotWritten: line += text(" could not be written"); break;
    }
    if (!p->because.empty()) line += text(" (") + p->because + text(")");
  }
  return line;
}

bool IsCopyTemporaryName(const FsPath& name) {
  const FsPath::string_type& n = name.native();
  const std::size_t digitsEnd = kTemporaryPrefix.size() + kTemporaryDigits;
  if (n.size() != digitsEnd + kTemporarySuffix.size()) return false;
  if (!HasAsciiAt(n, 0, kTemporaryPrefix) || !HasAsciiAt(n, digitsEnd, kTemporarySuffix)) return false;
  for (std::size_t i = kTemporaryPrefix.size(); i < digitsEnd; ++i) {
    const auto c = n[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace ui::startupcopy
