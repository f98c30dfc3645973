// The start-up copy step on real temporary folders through the POSIX file
// system: what is copied, what is never touched, and what happens when the
// file system fails, the process dies half-way, or another writer races the
// copy. The Win32 file system has its own tests in startup_copy_win32_test.cpp.
#include "ui/startupcopy/startup_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/file_helpers.h"

namespace {

using namespace ui::startupcopy;

FsPath Ascii(const char* text) {
  const std::string narrow(text);
  return FsPath(FsPath::string_type(narrow.begin(), narrow.end()));
}

TEST(StartUpCopyNames, OnlyTheTemporaryPatternIsRecognised) {
  struct Case {
    const char* name;
    bool temporary;
  };
  const Case cases[] = {
      {"~startup-copy-0123456789abcdef.tmp", true},
      {"~startup-copy-ffffffffffffffff.tmp", true},
      {"~startup-copy-0123456789ABCDEF.tmp", false},   // upper case is never made
      {"~startup-copy-0123456789abcde.tmp", false},    // 15 digits
      {"~startup-copy-0123456789abcdef0.tmp", false},  // 17 digits
      {"~startup-copy-0123456789abcdeg.tmp", false},   // not a hex digit
      {"~startup-copy-0123456789abcdef.tmp.bak", false},
      {"~startup-copy-0123456789abcdef.TMP", false},
      {"x~startup-copy-0123456789abcdef.tmp", false},
      {"startup-copy-0123456789abcdef.tmp", false},
      {"~startup-copy-.tmp", false},
      {"settings.tmp", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCopyTemporaryName(Ascii(c.name)), c.temporary) << c.name;
}

TEST(StartUpCopyPaths, JoinsNamesAndFindsTheParentOnTheStringAlone) {
  const std::string sep(1, static_cast<char>(FsPath::kSeparator));
  struct Case {
    std::string folder;
    std::string name;
    std::string joined;
  };
  const Case joins[] = {
      {"a", "b", "a" + sep + "b"},
      {"a" + sep, "b", "a" + sep + "b"},  // no second separator
      {"a/", "b", "a/b"},                 // "/" counts as a separator everywhere
      {"", "b", "b"},                     // nothing to put it under
      {"a", "", "a" + sep},
      {"a" + sep + "b", "~c d.txt", "a" + sep + "b" + sep + "~c d.txt"},
  };
  for (const Case& c : joins) {
    EXPECT_EQ((Ascii(c.folder.c_str()) / Ascii(c.name.c_str())).native(), Ascii(c.joined.c_str()).native())
        << c.folder << " / " << c.name;
  }

  struct Parent {
    std::string path;
    std::string parent;
  };
  const Parent parents[] = {
      {"a/b/c", "a/b"}, {"a/b/c/", "a/b"},  // a trailing separator names the same folder
      {"a//b", "a"},    {"/a", "/"},        // the root stays
      {"/", ""},        {"a", ""},         {"", ""},
  };
  for (const Parent& c : parents) {
    EXPECT_EQ(Ascii(c.path.c_str()).parent_path().native(), Ascii(c.parent.c_str()).native()) << c.path;
  }
}

}  // namespace

#if !defined(_WIN32)

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "ui/unix/posix_file_system.h"

namespace {

namespace stdfs = std::filesystem;

// The copy step's paths and the standard library's, both in the system's form.
stdfs::path Std(const FsPath& path) { return stdfs::path(path.native()); }
FsPath Fs(const stdfs::path& path) { return FsPath(path.native()); }

// ---- Helpers on real folders ----

using file_helpers::Bytes;
using file_helpers::Put;
using file_helpers::Slurp;

bool Exists(const stdfs::path& path) { return stdfs::exists(stdfs::symlink_status(path)); }

// Moves a file's modification time `seconds` into the past (the future for a
// negative count), as if it had been written then.
void WrittenAgo(const stdfs::path& file, std::int64_t seconds) {
  stdfs::last_write_time(file, stdfs::last_write_time(file) - std::chrono::seconds(seconds));
}

// Every temporary of the copy step below `root`, links not followed.
std::vector<stdfs::path> Temporaries(const stdfs::path& root) {
  std::vector<stdfs::path> found;
  if (!stdfs::is_directory(stdfs::symlink_status(root))) return found;
  for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
    if (IsCopyTemporaryName(Fs(entry.path().filename()))) found.push_back(entry.path());
  }
  return found;
}

// Everything about a tree that the copy step could change: kind, permissions,
// modification time (to the nanosecond) and content or link target of every
// entry, the root included. Links are recorded, not followed.
std::map<std::string, std::string> Snapshot(const stdfs::path& root) {
  std::map<std::string, std::string> out;
  const auto record = [&](const stdfs::path& path) {
    const std::string key = path.lexically_relative(root).string();
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0) {
      out[key] = "missing";
      return;
    }
    std::string d = "mode " + std::to_string(st.st_mode) + " mtime " + std::to_string(st.st_mtim.tv_sec) + "." +
                    std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) d += " content " + Slurp(path);
    if (S_ISLNK(st.st_mode)) d += " -> " + stdfs::read_symlink(path).string();
    out[key] = d;
  };
  record(root);
  if (stdfs::is_directory(stdfs::symlink_status(root))) {
    for (const auto& entry : stdfs::recursive_directory_iterator(root)) record(entry.path());
  }
  return out;
}

// ---- A file system that watches, fails and races ----

enum class Op {
  ListFolder,
  Identity,
  CreateFolders,
  OpenForReading,
  Read,
  CreateNewFile,
  Write,
  Flush,
  Close,
  MoveNoReplace,
  RemoveFile
};

const char* OpName(Op op) {
  static const char* const names[] = {"ListFolder", "Identity",      "CreateFolders", "OpenForReading",
                                      "Read",       "CreateNewFile", "Write",         "Flush",
                                      "Close",      "MoveNoReplace", "RemoveFile"};
  return names[static_cast<int>(op)];
}

// Thrown to stand for the process dying at that point: nothing after it runs,
// open files are closed as the system would close them.
struct SimulatedCrash {};

// Thrown when a run asks the file system for more than its budget of calls: a
// copy that recurses without end fails at once instead of running on.
struct Runaway {};

enum class Effect { Fail, Crash };

struct Fault {
  Op op;
  // What the operation is for: the name of the folder or file; for the
  // temporary being written and its move, the name it is copied to.
  std::string name;
  Effect effect = Effect::Fail;
  int skip = 0;  // matching calls to let through first
};

class ObservedFileSystem : public ICopyFileSystem {
 public:
  explicit ObservedFileSystem(ICopyFileSystem& inner, std::optional<Fault> fault = std::nullopt)
      : inner_(inner), fault_(std::move(fault)) {}

  void Count(Op op) {
    ++calls[op];
    if (++total_ > budget) throw Runaway{};
  }
  // Counts the call; true if the fault strikes it.
  bool Strikes(Op op, const std::string& name) {
    Count(op);
    if (!fault_ || fault_->op != op || fault_->name != name) return false;
    return matched_++ == fault_->skip;
  }
  // Carries the fault out: throws for a crash, returns for a failure.
  void Fire() {
    ++faultsInjected;
    if (fault_->effect == Effect::Crash) throw SimulatedCrash{};
  }

  std::optional<std::vector<FolderEntry>> ListFolder(const FsPath& folder) override {
    if (Strikes(Op::ListFolder, Std(folder).filename().string())) {
      Fire();
      return std::nullopt;
    }
    std::optional<std::vector<FolderEntry>> entries = inner_.ListFolder(folder);
    if (entries && sorted) {
      std::sort(entries->begin(), entries->end(),
                [](const FolderEntry& a, const FolderEntry& b) { return a.name.native() < b.name.native(); });
    }
    return entries;
  }
  std::optional<FileIdentity> Identity(const FsPath& path) override {
    Count(Op::Identity);
    return inner_.Identity(path);
  }
  bool CreateFolders(const FsPath& folder) override {
    if (Strikes(Op::CreateFolders, Std(folder).filename().string())) {
      Fire();
      return false;
    }
    return inner_.CreateFolders(folder);
  }
  std::unique_ptr<IReadableFile> OpenForReading(const FsPath& file) override;
  std::unique_ptr<IWritableFile> CreateNewFile(const FsPath& file) override;
  bool RemoveFile(const FsPath& file) override {
    Count(Op::RemoveFile);
    if (refuseRemove && refuseRemove(file)) return false;
    return inner_.RemoveFile(file);
  }
  LeftoverCheck RemoveLeftover(const FsPath& file) override {
    Count(Op::RemoveFile);
    if (noLocks) return LeftoverCheck::CannotTell;
    return inner_.RemoveLeftover(file);
  }
  std::uint64_t TemporaryNameSeed() override { return seed ? *seed : inner_.TemporaryNameSeed(); }
  std::optional<std::int64_t> SecondsSinceWritten(const FsPath& file) override {
    if (age) return age(file);
    return inner_.SecondsSinceWritten(file);
  }
  FsPath::string_type LastErrorText() override { return inner_.LastErrorText(); }

  int Mutations() {
    return calls[Op::CreateFolders] + calls[Op::CreateNewFile] + calls[Op::MoveNoReplace] + calls[Op::RemoveFile];
  }

  std::map<Op, int> calls;
  int faultsInjected = 0;
  int budget = std::numeric_limits<int>::max();
  std::function<void(const FsPath& target)> beforeMove;           // runs just before the real move
  std::function<void(const std::string& name)> beforeWrite;       // runs before each write of a copy
  std::optional<std::uint64_t> seed;                              // instead of the inner file system's
  std::vector<std::string> created;                               // names given to CreateNewFile, in order
  std::function<std::optional<std::int64_t>(const FsPath&)> age;  // instead of the inner file system's
  std::function<bool(const FsPath&)> refuseRemove;                // true: RemoveFile fails without removing
  bool noLocks = false;                                           // as a file system without locks
  bool sorted = false;                                            // ListFolder gives names in byte order

 private:
  ICopyFileSystem& inner_;
  std::optional<Fault> fault_;
  int matched_ = 0;
  int total_ = 0;
  std::string copying_;  // the name of the file last opened for reading
};

class ObservedReadable : public IReadableFile {
 public:
  ObservedReadable(ObservedFileSystem& owner, std::unique_ptr<IReadableFile> inner, std::string name)
      : owner_(owner), inner_(std::move(inner)), name_(std::move(name)) {}
  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override {
    if (owner_.Strikes(Op::Read, name_)) {
      owner_.Fire();
      return std::nullopt;
    }
    return inner_->Read(buffer);
  }

 private:
  ObservedFileSystem& owner_;
  std::unique_ptr<IReadableFile> inner_;
  std::string name_;
};

class ObservedWritable : public IWritableFile {
 public:
  ObservedWritable(ObservedFileSystem& owner, std::unique_ptr<IWritableFile> inner, std::string name)
      : owner_(owner), inner_(std::move(inner)), name_(std::move(name)) {}
  bool Write(std::span<const std::uint8_t> data) override {
    if (owner_.beforeWrite) owner_.beforeWrite(name_);
    if (owner_.Strikes(Op::Write, name_)) {
      // Half of the data reaches the file before it goes wrong (a full disk).
      inner_->Write(data.first(data.size() / 2));
      owner_.Fire();
      return false;
    }
    return inner_->Write(data);
  }
  bool Flush() override {
    if (owner_.Strikes(Op::Flush, name_)) {
      owner_.Fire();
      return false;
    }
    return inner_->Flush();
  }
  MoveResult MoveNoReplace(const FsPath& to) override {
    if (owner_.Strikes(Op::MoveNoReplace, Std(to).filename().string())) {
      owner_.Fire();
      return MoveResult::Failed;
    }
    if (owner_.beforeMove) owner_.beforeMove(to);
    return inner_->MoveNoReplace(to);
  }
  bool Close() override {
    if (owner_.Strikes(Op::Close, name_)) {
      owner_.Fire();
      return false;
    }
    return inner_->Close();
  }

 private:
  ObservedFileSystem& owner_;
  std::unique_ptr<IWritableFile> inner_;
  std::string name_;
};

std::unique_ptr<IReadableFile> ObservedFileSystem::OpenForReading(const FsPath& file) {
  copying_ = Std(file).filename().string();
  if (Strikes(Op::OpenForReading, copying_)) {
    Fire();
    return nullptr;
  }
  auto inner = inner_.OpenForReading(file);
  if (!inner) return nullptr;
  return std::make_unique<ObservedReadable>(*this, std::move(inner), copying_);
}

std::unique_ptr<IWritableFile> ObservedFileSystem::CreateNewFile(const FsPath& file) {
  if (Strikes(Op::CreateNewFile, copying_)) {
    Fire();
    return nullptr;
  }
  created.push_back(Std(file).filename().string());
  auto inner = inner_.CreateNewFile(file);
  if (!inner) return nullptr;
  return std::make_unique<ObservedWritable>(*this, std::move(inner), copying_);
}

// ---- The tests ----

class StartUpCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (stdfs::temp_directory_path() / "startup-copy-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    UseCase("main");
  }
  void TearDown() override {
    std::error_code ignored;
    stdfs::remove_all(root_, ignored);
  }

  // Points source_ and destination_ into a fresh folder of their own, for
  // tests that run a table of cases.
  void UseCase(const std::string& name) {
    caseRoot_ = root_ / name;
    source_ = caseRoot_ / "Program" / "StartUp";
    destination_ = caseRoot_ / "Roaming";
  }

  StartUpCopyResult Run(ICopyFileSystem& fs) { return CopyStartUpFolder(fs, Fs(source_), Fs(destination_)); }
  StartUpCopyResult Run() { return Run(posix_); }

  void ExpectCopied(const std::string& relative) {
    EXPECT_EQ(Slurp(destination_ / relative), Slurp(source_ / relative)) << relative;
    EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(destination_ / relative))) << relative;
  }

  stdfs::path root_;
  stdfs::path caseRoot_;
  stdfs::path source_;
  stdfs::path destination_;
  PosixFileSystem posix_;
};

TEST_F(StartUpCopyTest, WithoutAStartUpFolderNothingIsTouched) {
  struct Case {
    const char* name;
    bool sourceIsAFile;  // "StartUp" is there, but as a file
    bool destinationExists;
  };
  const Case cases[] = {
      {"no StartUp, destination there", false, true},
      {"no StartUp, no destination", false, false},
      {"StartUp is a file", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseCase(c.name);
    stdfs::create_directories(source_.parent_path());
    if (c.sourceIsAFile) Put(source_, "not a folder");
    if (c.destinationExists) {
      Put(destination_ / "settings.ini", "mine");
      Put(destination_ / "Vendor" / "data.bin", Bytes(100, 1));
      stdfs::create_directories(destination_ / "Empty");
      // Even a leftover temporary stays: the step does not run at all.
      Put(destination_ / "~startup-copy-0123456789abcdef.tmp", "leftover");
    }
    const auto before = Snapshot(destination_);

    ObservedFileSystem observed(posix_);
    const StartUpCopyResult result = Run(observed);

    EXPECT_FALSE(result.sourceFound);
    EXPECT_EQ(result.filesCopied + result.temporariesRemoved + result.foldersEntered, 0U);
    EXPECT_EQ(observed.Mutations(), 0) << "the file system was asked to change something";
    EXPECT_EQ(Snapshot(destination_), before);
  }
}

TEST_F(StartUpCopyTest, CopiesMissingFilesByteForByteAndCreatesTheDestination) {
  // The destination is missing with its parent: both are created.
  destination_ = caseRoot_ / "Users" / "me" / "Roaming";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty.txt", ""},
      {"all bytes.bin",
       [] {
         std::string s;
         for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
         return s;
       }()},
      // Larger than the copy buffer, not a multiple of it.
      {"large.bin", Bytes(std::size_t{3} * 256 * 1024 + 17, 2)},
      {"Grüße – ü.txt", "unicode name"},
      {"Vendor/App/settings.ini", "[main]\nkey=value\n"},
      {".hidden", "dot file"},
  };
  for (const auto& [name, content] : files) Put(source_ / name, content);

  const StartUpCopyResult result = Run();

  EXPECT_TRUE(result.sourceFound);
  EXPECT_EQ(result.filesCopied, files.size());
  EXPECT_EQ(result.filesKept + result.filesFailed + result.foldersFailed, 0U);
  EXPECT_EQ(result.foldersEntered, 2U);
  for (const auto& [name, content] : files) {
    EXPECT_EQ(Slurp(destination_ / name), content) << name;
    EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(destination_ / name))) << name;
  }
  EXPECT_TRUE(Temporaries(destination_).empty());

  // A second start finds everything in place and changes nothing.
  const auto before = Snapshot(destination_);
  const StartUpCopyResult again = Run();
  EXPECT_EQ(again.filesCopied, 0U);
  EXPECT_EQ(again.filesKept, files.size());
  EXPECT_EQ(Snapshot(destination_), before);
}

TEST_F(StartUpCopyTest, TemporaryNamesDifferWithinARunAndBetweenSeeds) {
  // Two programs starting at once get different seeds (the process id is in
  // them); their temporaries must then never meet, nor two of one run.
  auto namesFor = [&](const std::string& name, std::uint64_t seed) {
    UseCase(name);
    for (int i = 0; i < 40; ++i) Put(source_ / ("file" + std::to_string(i)), "x");
    ObservedFileSystem observed(posix_);
    observed.seed = seed;
    EXPECT_EQ(Run(observed).filesCopied, 40U);
    return observed.created;
  };
  const std::vector<std::string> first = namesFor("first", 1);
  const std::vector<std::string> second = namesFor("second", 2);
  const std::set<std::string> firstSet(first.begin(), first.end());
  EXPECT_EQ(firstSet.size(), first.size()) << "a name was used twice within one run";
  for (const std::string& name : first) EXPECT_TRUE(IsCopyTemporaryName(Fs(name))) << name;
  for (const std::string& name : second) EXPECT_EQ(firstSet.count(name), 0U) << name;
  EXPECT_NE(posix_.TemporaryNameSeed(), PosixFileSystem().TemporaryNameSeed()) << "two reads gave one seed";
}

TEST_F(StartUpCopyTest, NeverReplacesWhatIsAlreadyThere) {
  struct Case {
    const char* name;
    std::function<void(const stdfs::path& source, const stdfs::path& target)> setUp;  // target: same name in dest
    std::size_t kept;
    std::size_t foldersFailed;
  };
  const Case cases[] = {
      {"a file with other content",
       [](const stdfs::path& s, const stdfs::path& t) {
         Put(s, "new content from StartUp");
         Put(t, "the user's");
       },
       1, 0},
      {"an empty file",
       [](const stdfs::path& s, const stdfs::path& t) {
         Put(s, "content");
         Put(t, "");
       },
       1, 0},
      {"a folder where StartUp has a file",
       [](const stdfs::path& s, const stdfs::path& t) {
         Put(s, "content");
         Put(t / "inner.txt", "inner");
       },
       1, 0},
      {"a file where StartUp has a folder",
       [](const stdfs::path& s, const stdfs::path& t) {
         Put(s / "inner.txt", "inner");
         Put(t, "the user's");
       },
       0, 1},
      {"a link that leads nowhere",
       [](const stdfs::path& s, const stdfs::path& t) {
         Put(s, "content");
         stdfs::create_directories(t.parent_path());
         stdfs::create_symlink(t.parent_path() / "nowhere", t);
       },
       1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseCase(c.name);
    c.setUp(source_ / "entry", destination_ / "entry");
    Put(source_ / "sibling.txt", "sibling");
    const auto before = Snapshot(destination_ / "entry");

    const StartUpCopyResult result = Run();

    EXPECT_EQ(Snapshot(destination_ / "entry"), before);
    EXPECT_EQ(result.filesKept, c.kept);
    EXPECT_EQ(result.foldersFailed, c.foldersFailed);
    EXPECT_EQ(result.filesCopied, 1U);
    ExpectCopied("sibling.txt");
    EXPECT_FALSE(Exists(caseRoot_ / "nowhere"));
    EXPECT_TRUE(Temporaries(destination_).empty());
  }
}

TEST_F(StartUpCopyTest, RecreatesDeepAndEmptyFolders) {
  stdfs::path deep = source_;
  std::string relative;
  for (int i = 0; i < 50; ++i) {
    deep /= "level" + std::to_string(i);
    relative += "level" + std::to_string(i) + "/";
    if (i == 24) Put(deep / "middle.txt", "middle");
  }
  Put(deep / "bottom.txt", "bottom");
  stdfs::create_directories(source_ / "empty");
  stdfs::create_directories(source_ / "empty parent" / "empty child");

  const StartUpCopyResult result = Run();

  EXPECT_EQ(result.foldersEntered, 50U + 3U);
  EXPECT_EQ(result.filesCopied, 2U);
  ExpectCopied(relative + "bottom.txt");
  std::string middle;
  for (int i = 0; i <= 24; ++i) middle += "level" + std::to_string(i) + "/";
  ExpectCopied(middle + "middle.txt");
  EXPECT_TRUE(stdfs::is_directory(destination_ / "empty"));
  EXPECT_TRUE(stdfs::is_empty(destination_ / "empty"));
  EXPECT_TRUE(stdfs::is_directory(destination_ / "empty parent" / "empty child"));
  EXPECT_TRUE(stdfs::is_empty(destination_ / "empty parent" / "empty child"));
}

TEST_F(StartUpCopyTest, CopiesPathsLongerThan260Characters) {
  const std::string segment(120, 'n');
  const std::string relative = segment + "1/" + segment + "2/" + segment + "3/" + std::string(100, 'f') + ".txt";
  Put(source_ / relative, "far down");
  ASSERT_GT((destination_ / relative).string().size(), 400U);

  const StartUpCopyResult result = Run();

  EXPECT_EQ(result.filesCopied, 1U);
  ExpectCopied(relative);
}

TEST_F(StartUpCopyTest, FollowsFolderLinksButNeverBackIntoTheFoldersBeingCopied) {
  struct Case {
    const char* name;
    std::function<void(const stdfs::path& root, const stdfs::path& source, const stdfs::path& destination)> setUp;
    std::vector<std::string> copied;   // relative paths that must be copies of their source
    std::vector<std::string> folders;  // must be real folders in the destination
    std::vector<std::string> absent;   // must not exist in the destination
    std::size_t filesCopied;
    std::size_t linksNotFollowed;
  };
  const Case cases[] = {
      {"links to ancestors",
       [](const stdfs::path&, const stdfs::path& s, const stdfs::path&) {
         Put(s / "top.txt", "top");
         Put(s / "a" / "one.txt", "one");
         stdfs::create_directories(s / "a" / "b");
         stdfs::create_directory_symlink("..", s / "a" / "loop");         // to StartUp
         stdfs::create_directory_symlink(".", s / "a" / "self");          // to a
         stdfs::create_directory_symlink("../..", s / "a" / "b" / "up");  // to StartUp
         stdfs::create_directory_symlink(s, s / "absolute");              // to StartUp, by another path
       },
       {"top.txt", "a/one.txt"},
       {"a", "a/b"},
       {"a/loop", "a/self", "a/b/up", "absolute"},
       2,
       4},
      {"links that lead elsewhere",
       [](const stdfs::path& root, const stdfs::path& s, const stdfs::path&) {
         Put(root / "elsewhere" / "f.txt", "f");
         Put(root / "elsewhere" / "sub" / "g.txt", "g");
         stdfs::create_directories(s);
         stdfs::create_directory_symlink(root / "elsewhere", s / "ext");
         stdfs::create_symlink(root / "elsewhere" / "f.txt", s / "file link.txt");
         stdfs::create_symlink(root / "nowhere", s / "dangling");
       },
       {"ext/f.txt", "ext/sub/g.txt", "file link.txt"},
       {"ext", "ext/sub"},
       {"dangling"},
       3,
       0},
      {"a link to a sibling folder",
       [](const stdfs::path&, const stdfs::path& s, const stdfs::path&) {
         Put(s / "a" / "one.txt", "one");
         stdfs::create_directories(s / "b");
         stdfs::create_directory_symlink("../a", s / "b" / "to a");
       },
       {"a/one.txt", "b/to a/one.txt"},
       {"a", "b", "b/to a"},
       {},
       2,
       0},
      {"a link to the destination",
       [](const stdfs::path&, const stdfs::path& s, const stdfs::path& d) {
         Put(s / "x.txt", "x");
         stdfs::create_directories(d);
         stdfs::create_directory_symlink(d, s / "into destination");
       },
       {"x.txt"},
       {},
       {"into destination"},
       1,
       1},
      {"a destination folder that is a link to StartUp",
       [](const stdfs::path&, const stdfs::path& s, const stdfs::path& d) {
         Put(s / "top.txt", "top");
         Put(s / "a" / "one.txt", "one");
         stdfs::create_directories(d);
         stdfs::create_directory_symlink(s, d / "a");
       },
       {"top.txt"},
       {},
       {},
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseCase(c.name);
    c.setUp(caseRoot_, source_, destination_);
    const auto sourceBefore = Snapshot(source_);
    ObservedFileSystem bounded(posix_);
    bounded.budget = 1000;  // a few dozen calls are needed

    StartUpCopyResult result;
    ASSERT_NO_THROW(result = Run(bounded)) << "the copy ran away";

    EXPECT_EQ(result.filesCopied, c.filesCopied);
    EXPECT_EQ(result.linksNotFollowed, c.linksNotFollowed);
    EXPECT_EQ(result.filesFailed + result.foldersFailed, 0U);
    for (const std::string& file : c.copied) ExpectCopied(file);
    for (const std::string& folder : c.folders) {
      EXPECT_TRUE(stdfs::is_directory(stdfs::symlink_status(destination_ / folder))) << folder;
    }
    for (const std::string& path : c.absent) EXPECT_FALSE(Exists(destination_ / path)) << path;
    EXPECT_EQ(Snapshot(source_), sourceBefore) << "the copy wrote into its source";
  }
}

TEST_F(StartUpCopyTest, SkipsWhatTheSystemFailsOnAndCopiesTheRest) {
  // "bad.bin" spans several reads; "sub" holds a file of its own.
  using What = StartUpCopyProblem::What;
  struct Case {
    Fault fault;
    std::string missing;  // not in the destination after the run
    std::size_t filesFailed;
    std::size_t foldersFailed;
    What what;      // the problem the run reports
    bool inSource;  // about the source entry (else the destination's)
  };
  const Case cases[] = {
      {{Op::OpenForReading, "bad.bin"}, "bad.bin", 1, 0, What::NotRead, true},  // locked, access denied, vanished
      {{Op::Read, "bad.bin"}, "bad.bin", 1, 0, What::NotRead, true},
      {{Op::Read, "bad.bin", Effect::Fail, 1}, "bad.bin", 1, 0, What::NotRead, true},  // after the first chunk
      {{Op::CreateNewFile, "bad.bin"}, "bad.bin", 1, 0, What::NotWritten, false},
      {{Op::Write, "bad.bin"}, "bad.bin", 1, 0, What::NotWritten, false},  // full disk, half the chunk written
      {{Op::Flush, "bad.bin"}, "bad.bin", 1, 0, What::NotWritten, false},
      {{Op::MoveNoReplace, "bad.bin"}, "bad.bin", 1, 0, What::NotWritten, false},
      {{Op::ListFolder, "sub"}, "sub", 0, 1, What::NotRead, true},
      {{Op::CreateFolders, "sub"}, "sub", 0, 1, What::NotCreated, false},
  };
  for (const Case& c : cases) {
    const std::string name =
        std::string(OpName(c.fault.op)) + " " + c.fault.name + " skip " + std::to_string(c.fault.skip);
    SCOPED_TRACE(name);
    UseCase(name);
    Put(source_ / "a.txt", "a");
    Put(source_ / "bad.bin", Bytes(std::size_t{600} * 1024, 3));
    Put(source_ / "z.txt", "z");
    Put(source_ / "sub" / "b.txt", "b");

    ObservedFileSystem observed(posix_, c.fault);
    const StartUpCopyResult result = Run(observed);

    EXPECT_EQ(observed.faultsInjected, 1);
    EXPECT_FALSE(Exists(destination_ / c.missing));
    EXPECT_EQ(result.filesFailed, c.filesFailed);
    EXPECT_EQ(result.foldersFailed, c.foldersFailed);
    ASSERT_TRUE(result.firstProblem.has_value());
    EXPECT_EQ(result.firstProblem->what, c.what);
    EXPECT_EQ(Std(result.firstProblem->path), (c.inSource ? source_ : destination_) / c.missing);
    for (const char* file : {"a.txt", "z.txt", "bad.bin", "sub/b.txt"}) {
      if (!std::string(file).starts_with(c.missing)) ExpectCopied(file);
    }
    EXPECT_TRUE(Temporaries(destination_).empty()) << "a failed copy left its temporary";

    // Nothing about the failure sticks: the next start copies what was skipped.
    const StartUpCopyResult next = Run();
    EXPECT_EQ(next.filesCopied, 1U);
    ExpectCopied(c.missing == "sub" ? "sub/b.txt" : "bad.bin");
    EXPECT_FALSE(next.firstProblem.has_value());
  }
}

TEST_F(StartUpCopyTest, AFailingCloseAfterTheMoveLosesNothing) {
  // The bytes were flushed to the disk before the move; the file counts as copied.
  Put(source_ / "a.txt", "a");
  ObservedFileSystem observed(posix_, Fault{Op::Close, "a.txt"});
  const StartUpCopyResult result = Run(observed);
  EXPECT_EQ(observed.faultsInjected, 1);
  EXPECT_EQ(result.filesCopied, 1U);
  EXPECT_EQ(result.filesFailed, 0U);
  ExpectCopied("a.txt");
  EXPECT_TRUE(Temporaries(destination_).empty());
}

TEST_F(StartUpCopyTest, ReportsWhatWasSkippedAndWhyInOneLine) {
  // The system's own words for real failures.
  UseCase("under a file");
  Put(source_ / "a.txt", "a");
  Put(caseRoot_ / "file", "not a folder");
  destination_ = caseRoot_ / "file" / "Roaming";
  StartUpCopyResult result = Run();
  EXPECT_EQ(StartUpCopyReport(result, Fs(source_)), "Tryout: nothing was copied from the StartUp folder \"" +
                                                        source_.string() + "\": \"" + destination_.string() +
                                                        "\" could not be created (Not a directory)");

  UseCase("a file where a folder goes");
  Put(source_ / "a.txt", "a");
  Put(source_ / "sub" / "b.txt", "b");
  Put(destination_ / "sub", "a file");
  result = Run();
  EXPECT_EQ(result.filesCopied, 1U);
  EXPECT_EQ(StartUpCopyReport(result, Fs(source_)),
            "Tryout: the StartUp folder was copied in part: 1 folder skipped; the first: \"" +
                (destination_ / "sub").string() + "\" could not be created (File exists)");

  // The wording for each kind of result.
  using What = StartUpCopyProblem::What;
  const auto problem = [](What what, const char* path, const char* because) {
    return std::optional<StartUpCopyProblem>(StartUpCopyProblem{what, FsPath(path), because});
  };
  struct Case {
    const char* what;
    bool sourceFound;
    std::size_t copied, kept, filesFailed, foldersFailed;
    std::optional<StartUpCopyProblem> problem;
    std::string expected;
  };
  const Case cases[] = {
      {"all copied", true, 3, 1, 0, 0, std::nullopt, ""},
      {"source unreadable", false, 0, 0, 0, 0, problem(What::NotRead, "/p/StartUp", "Permission denied"),
       R"(Tryout: nothing was copied from the StartUp folder "/p/StartUp": "/p/StartUp" could not be read )"
       "(Permission denied)"},
      {"files and folders skipped", true, 1, 0, 2, 1, problem(What::NotWritten, "/d/x.bin", "No space left on device"),
       R"(Tryout: the StartUp folder was copied in part: 2 files and 1 folder skipped; the first: "/d/x.bin" could )"
       "not be written (No space left on device)"},
      {"one file, no words from the system", true, 0, 4, 1, 0, problem(What::NotRead, "/p/a", ""),
       R"(Tryout: the StartUp folder was copied in part: 1 file skipped; the first: "/p/a" could not be read)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartUpCopyResult r;
    r.sourceFound = c.sourceFound;
    r.filesCopied = c.copied;
    r.filesKept = c.kept;
    r.filesFailed = c.filesFailed;
    r.foldersFailed = c.foldersFailed;
    r.firstProblem = c.problem;
    EXPECT_EQ(StartUpCopyReport(r, FsPath("/p/StartUp")), c.expected);
  }
}

TEST_F(StartUpCopyTest, AnInterruptedCopyLeavesNoPartialFileAndIsCompletedNextTime) {
  struct Case {
    Op op;
    bool partial;  // the temporary holds only part of the file when the process dies
  };
  // (A death at the close comes after the move: the file is in place.)
  const Case cases[] = {
      {Op::Write, true},
      {Op::Flush, false},
      {Op::MoveNoReplace, false},
  };
  const std::string content = Bytes(std::size_t{600} * 1024, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(OpName(c.op));
    UseCase(OpName(c.op));
    Put(source_ / "sub" / "big.bin", content);
    Put(source_ / "first.txt", "first");

    ObservedFileSystem crashing(posix_, Fault{c.op, "big.bin", Effect::Crash, c.op == Op::Write ? 1 : 0});
    EXPECT_THROW(Run(crashing), SimulatedCrash);

    EXPECT_FALSE(Exists(destination_ / "sub" / "big.bin"));
    const auto left = Temporaries(destination_);
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left[0].parent_path(), destination_ / "sub");
    const auto leftSize = stdfs::file_size(left[0]);
    if (c.partial) {
      EXPECT_GT(leftSize, 0U);
      EXPECT_LT(leftSize, content.size());
    } else {
      EXPECT_EQ(leftSize, content.size());
    }

    // The directory order decides whether the sibling came before the crash.
    const std::size_t siblingDone = Exists(destination_ / "first.txt") ? 1 : 0;
    // The next start, at once: the leftover's writer is gone, so it goes.
    const StartUpCopyResult next = Run();

    EXPECT_EQ(next.temporariesRemoved, 1U);
    EXPECT_EQ(next.filesCopied, 2U - siblingDone);
    EXPECT_EQ(Slurp(destination_ / "sub" / "big.bin"), content);
    EXPECT_TRUE(Temporaries(destination_).empty());
    ExpectCopied("first.txt");
  }
}

TEST_F(StartUpCopyTest, RemovesOnlyItsOwnLeftoversInTheFoldersItVisits) {
  Put(source_ / "a.txt", "a");
  Put(source_ / "sub" / "b.txt", "b");
  const std::vector<std::string> leftovers = {"~startup-copy-0123456789abcdef.tmp",
                                              "sub/~startup-copy-fedcba9876543210.tmp"};
  const std::vector<std::string> kept = {
      "~startup-copy-0123456789ABCDEF.tmp",
      "~startup-copy-123.tmp",
      "notes.tmp",
      "sub/~startup-copy-0123456789abcdef.tmp.bak",
      // A folder of the pattern is nothing the step made.
      "~startup-copy-00000000000000ff.tmp/inside.txt",
      // A folder StartUp does not have is never visited.
      "other/~startup-copy-0123456789abcdef.tmp",
  };
  // None of them open: what keeps a file is its name and place.
  for (const std::string& name : leftovers) Put(destination_ / name, "leftover");
  for (const std::string& name : kept) Put(destination_ / name, "keep me");

  const StartUpCopyResult result = Run();

  EXPECT_EQ(result.temporariesRemoved, leftovers.size());
  for (const std::string& name : leftovers) EXPECT_FALSE(Exists(destination_ / name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(Slurp(destination_ / name), "keep me") << name;
  ExpectCopied("a.txt");
  ExpectCopied("sub/b.txt");
}

TEST_F(StartUpCopyTest, AnotherRunningCopysTemporarySurvivesAndStillMovesIntoPlace) {
  // Whether a temporary goes depends on its writer, not on its age; only
  // where the file system has no locks does its age decide.
  struct Case {
    const char* what;
    bool writerAlive;  // the other copy still has the temporary open
    bool noLocks;
    std::int64_t age;  // seconds since the temporary was last written
    bool removed;
  };
  const Case cases[] = {
      {"writer alive, just written", true, false, 0, false},
      {"writer alive, a year old", true, false, 365 * kStaleTemporarySeconds, false},
      {"writer gone, just written", false, false, 0, true},
      {"writer gone, written in the future (a clock set back)", false, false, -std::int64_t{60} * 60, true},
      // A minute short: the check runs a moment after the temporary was
      // dated, longer on a loaded machine under the sanitizers.
      {"no locks, a minute short of a day", true, true, kStaleTemporarySeconds - 60, false},
      {"no locks, a day old", false, true, kStaleTemporarySeconds, true},
      {"no locks, written in the future", false, true, -std::int64_t{60} * 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseCase(c.what);
    Put(source_ / "sub" / "mine.txt", "mine");
    // The other copy is writing sub/theirs.txt: its temporary is complete but
    // not yet moved.
    const stdfs::path theirs = destination_ / "sub" / "~startup-copy-00000000c0ffee00.tmp";
    stdfs::create_directories(theirs.parent_path());
    std::unique_ptr<IWritableFile> writer = posix_.CreateNewFile(Fs(theirs));
    ASSERT_NE(writer, nullptr);
    const std::string content = "theirs";
    ASSERT_TRUE(writer->Write(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())));
    ASSERT_TRUE(writer->Flush());
    if (!c.writerAlive) writer.reset();
    WrittenAgo(theirs, c.age);

    ObservedFileSystem fs(posix_);
    fs.noLocks = c.noLocks;
    const StartUpCopyResult result = Run(fs);

    EXPECT_EQ(result.temporariesRemoved, c.removed ? 1U : 0U);
    EXPECT_EQ(Exists(theirs), !c.removed);
    ExpectCopied("sub/mine.txt");
    if (writer) {
      // The other copy finishes its move undisturbed.
      EXPECT_EQ(writer->MoveNoReplace(Fs(destination_ / "sub" / "theirs.txt")), MoveResult::Moved);
      EXPECT_TRUE(writer->Close());
      EXPECT_EQ(Slurp(destination_ / "sub" / "theirs.txt"), "theirs");
      EXPECT_FALSE(Exists(theirs));
    }
  }
}

TEST_F(StartUpCopyTest, ARunNeverRemovesItsOwnTemporaries) {
  // The temporary of a failed move that could not be deleted stays in
  // Roaming/a. The run then visits Roaming/b, a link to Roaming/a, where that
  // temporary, which no writer holds any more, is still its own.
  Put(source_ / "a" / "f.txt", "f");
  stdfs::create_directories(source_ / "b");
  stdfs::create_directories(destination_ / "a");
  stdfs::create_directory_symlink(destination_ / "a", destination_ / "b");
  const stdfs::path planted = destination_ / "a" / "~startup-copy-0000000000000001.tmp";
  Put(planted, "a leftover");
  ObservedFileSystem fs(posix_, Fault{Op::MoveNoReplace, "f.txt", Effect::Fail});
  fs.sorted = true;  // "a" before "b"
  std::set<std::string> refused;
  fs.refuseRemove = [&](const FsPath& file) {
    const std::string name = Std(file).filename().string();
    return name != planted.filename().string() && refused.insert(name).second;
  };

  const StartUpCopyResult result = Run(fs);

  EXPECT_EQ(fs.faultsInjected, 1);
  EXPECT_EQ(result.filesFailed, 1U);
  EXPECT_EQ(result.foldersEntered, 2U);
  EXPECT_EQ(result.temporariesRemoved, 1U);
  EXPECT_FALSE(Exists(planted));
  ASSERT_EQ(refused.size(), 1U);
  EXPECT_TRUE(Exists(destination_ / "a" / *refused.begin()));
}

TEST_F(StartUpCopyTest, AFileThatAppearsBeforeTheMoveIsNeverReplaced) {
  struct Case {
    const char* name;
    PosixFileSystem::NoReplaceMove move;
  };
  const Case cases[] = {
      {"rename without replace", PosixFileSystem::NoReplaceMove::RenameOrLink},
      {"link and unlink", PosixFileSystem::NoReplaceMove::LinkOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseCase(c.name);
    Put(source_ / "late.txt", "from StartUp");
    Put(source_ / "other.txt", "other");
    PosixFileSystem posix(c.move);
    ObservedFileSystem racing(posix);
    int raced = 0;
    racing.beforeMove = [&](const FsPath& target) {
      // Another writer creates the file after the step found it missing.
      if (Std(target).filename() == "late.txt") {
        Put(Std(target), "written meanwhile");
        ++raced;
      }
    };

    const StartUpCopyResult result = CopyStartUpFolder(racing, Fs(source_), Fs(destination_));

    EXPECT_EQ(raced, 1);
    EXPECT_EQ(Slurp(destination_ / "late.txt"), "written meanwhile");
    EXPECT_EQ(result.filesKept, 1U);
    EXPECT_EQ(result.filesCopied, 1U);
    EXPECT_EQ(Slurp(destination_ / "other.txt"), "other");
    EXPECT_TRUE(Temporaries(destination_).empty());
  }
}

TEST_F(StartUpCopyTest, PosixMoveNeverReplaces) {
  struct Case {
    const char* name;
    PosixFileSystem::NoReplaceMove move;
    bool targetExists;
    bool fromExists;
    MoveResult expected;
  };
  const Case cases[] = {
      {"rename, free name", PosixFileSystem::NoReplaceMove::RenameOrLink, false, true, MoveResult::Moved},
      {"rename, taken name", PosixFileSystem::NoReplaceMove::RenameOrLink, true, true, MoveResult::TargetExists},
      {"rename, nothing to move", PosixFileSystem::NoReplaceMove::RenameOrLink, false, false, MoveResult::Failed},
      {"link, free name", PosixFileSystem::NoReplaceMove::LinkOnly, false, true, MoveResult::Moved},
      {"link, taken name", PosixFileSystem::NoReplaceMove::LinkOnly, true, true, MoveResult::TargetExists},
      {"link, nothing to move", PosixFileSystem::NoReplaceMove::LinkOnly, false, false, MoveResult::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseCase(c.name);
    const stdfs::path from = caseRoot_ / "from";
    const stdfs::path to = caseRoot_ / "to";
    stdfs::create_directories(caseRoot_);
    if (c.fromExists) Put(from, "moving");
    if (c.targetExists) Put(to, "staying");

    PosixFileSystem posix(c.move);
    EXPECT_EQ(posix.MoveNoReplace(Fs(from), Fs(to)), c.expected);

    if (c.expected == MoveResult::Moved) {
      EXPECT_EQ(Slurp(to), "moving");
      EXPECT_FALSE(Exists(from));
    } else {
      EXPECT_EQ(Exists(to), c.targetExists);
      if (c.targetExists) {
        EXPECT_EQ(Slurp(to), "staying");
      }
      if (c.fromExists) {
        EXPECT_EQ(Slurp(from), "moving");
      }
    }
  }
}

// A real process killed with SIGKILL in the middle of a copy of many and
// large files: whatever it left, no file in place is partial, and the next
// run completes the copy and removes the leftover at once. While the process
// still lives, a run beside it keeps its temporary.
TEST_F(StartUpCopyTest, AProcessKilledHalfWayLeavesNoPartialFileAndTheNextRunsCompleteTheCopy) {
  struct Case {
    const char* name;
    // true: the child stops inside a write of the large file "big-3.bin" and
    // is killed there; false: it is killed wherever it is once a few files are
    // in place (each write held up a little, so the copy is still running).
    bool insideAWrite;
  };
  const Case cases[] = {{"killed inside a write of a large file", true},
                        {"killed wherever it is once some files are in place", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseCase(c.name);
    std::map<std::string, std::string> files;
    for (std::uint32_t i = 0; i < 6; ++i) {
      files["large/big-" + std::to_string(i) + ".bin"] = Bytes((std::size_t{2} << 20U) + std::size_t{4099} * i, 10 + i);
    }
    for (std::uint32_t i = 0; i < 120; ++i) {
      files["small/" + std::to_string(i % 7) + "/file-" + std::to_string(i) + ".txt"] =
          Bytes(100 + std::size_t{37} * i, 100 + i);
    }
    for (const auto& [name, content] : files) Put(source_ / name, content);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child copies and never returns into the test framework.
      ::close(ready[0]);
      ObservedFileSystem fs(posix_);
      int writes = 0;
      fs.beforeWrite = [&](const std::string& name) {
        if (!c.insideAWrite) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else if (name == "big-3.bin" && ++writes == 3) {
          const char byte = 'k';
          if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
          for (;;) ::pause();
        }
      };
      CopyStartUpFolder(fs, Fs(source_), Fs(destination_));
      ::_exit(2);  // finished: the parent should have killed it before
    }
    ::close(ready[1]);
    if (c.insideAWrite) {
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child never reached the third write of big-3.bin";
      // A second copy of the program starts while the first is held inside
      // its write: it copies everything and keeps the first one's temporary.
      const auto writing = Temporaries(destination_);
      ASSERT_EQ(writing.size(), 1U);
      const StartUpCopyResult beside = Run();
      EXPECT_EQ(beside.temporariesRemoved, 0U);
      EXPECT_EQ(beside.filesFailed + beside.foldersFailed, 0U);
      EXPECT_EQ(Temporaries(destination_), writing);
      for (const auto& [name, content] : files) ExpectCopied(name);
    } else {
      const auto inPlace = [&] {
        int n = 0;
        for (const auto& [name, content] : files) n += Exists(destination_ / name) ? 1 : 0;
        return n;
      };
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (inPlace() < 10 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended on its own: " << status;

    // What the killed run left: whole files or none, at most one temporary.
    std::size_t left = 0;
    for (const auto& [name, content] : files) {
      if (!Exists(destination_ / name)) continue;
      ++left;
      EXPECT_EQ(Slurp(destination_ / name), content) << name << " is in place but not whole";
    }
    EXPECT_GT(left, 0U);
    if (!c.insideAWrite) {
      EXPECT_LT(left, files.size()) << "the child was killed after the copy";
    }
    const auto temporaries = Temporaries(destination_);
    EXPECT_LE(temporaries.size(), 1U);
    if (c.insideAWrite) {
      ASSERT_EQ(temporaries.size(), 1U);
      EXPECT_EQ(temporaries[0].parent_path(), destination_ / "large");
      EXPECT_LT(stdfs::file_size(temporaries[0]), files["large/big-3.bin"].size());
    }

    // At once: the copy completes and the killed run's temporary goes.
    const StartUpCopyResult next = Run();
    EXPECT_EQ(next.filesCopied, files.size() - left);
    EXPECT_EQ(next.filesKept, left);
    EXPECT_EQ(next.temporariesRemoved, temporaries.size());
    EXPECT_EQ(next.filesFailed + next.foldersFailed, 0U);
    for (const auto& [name, content] : files) ExpectCopied(name);
    EXPECT_TRUE(Temporaries(destination_).empty());
  }
}

}  // namespace

#endif  // !defined(_WIN32)
