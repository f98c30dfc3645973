// The start-up copy step on Windows: the copy algorithm on the Win32 file
// system over real temporary folders (under Wine on Linux), the
// extended-length path form, and the entry point that finds both folders.
//
// std::filesystem here cannot walk or remove paths over 260 characters, so
// long paths are made through the Win32 file system and trees are removed
// after renaming their folders to short names.
#include "ui/win32/startup_copy_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/unit/file_helpers.h"

namespace {

using namespace ui;
using namespace ui::startupcopy;
namespace stdfs = std::filesystem;

// The copy step's paths and the standard library's, both in the system's form.
stdfs::path Std(const FsPath& path) { return stdfs::path(path.native()); }
FsPath Fs(const stdfs::path& path) { return FsPath(path.native()); }

std::string RandomHex() {
  std::random_device device;
  const std::uint64_t bits = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int shift = 60; shift >= 0; shift -= 4) out += digits[(bits >> shift) & 0xF];
  return out;
}

using file_helpers::Bytes;
using file_helpers::Put;
using file_helpers::Slurp;

// Removes a tree whatever the length of its paths: every folder is first moved
// up to a short name right below `top`, so no path handed to std::filesystem
// gets long.
void RemoveTree(const stdfs::path& top) {
  std::error_code ec;
  std::vector<stdfs::path> folders = {top};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    std::vector<stdfs::path> children;
    for (stdfs::directory_iterator it(folders[i], ec), end; !ec && it != end; it.increment(ec)) {
      children.push_back(it->path());
    }
    for (const stdfs::path& child : children) {
      if (stdfs::is_directory(stdfs::symlink_status(child, ec))) {
        const stdfs::path flat = top / ("~rm" + std::to_string(folders.size()));
        stdfs::rename(child, flat, ec);
        folders.push_back(ec ? child : flat);
      } else {
        stdfs::remove(child, ec);
      }
    }
  }
  // Innermost first: each is empty by then.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) stdfs::remove(*it, ec);
}

TEST(Win32ExtendedLengthPath, AddsThePrefixToAbsolutePathsOnly) {
  struct Case {
    const wchar_t* path;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"C:\\Users\\me\\AppData", L"\\\\?\\C:\\Users\\me\\AppData"},
      {L"C:/Users/me/AppData", L"\\\\?\\C:\\Users\\me\\AppData"},
      {L"C:\\Users\\me\\..\\you\\.\\x", L"\\\\?\\C:\\Users\\you\\x"},
      {L"\\\\server\\share\\folder", L"\\\\?\\UNC\\server\\share\\folder"},
      {L"\\\\?\\C:\\already\\..\\kept", L"\\\\?\\C:\\already\\..\\kept"},
      {L"\\\\?\\C:/slashes", L"\\\\?\\C:\\slashes"},
      {L"\\\\.\\pipe\\name", L"\\\\.\\pipe\\name"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtendedLengthPath(FsPath(c.path)), c.expected);
}

// Forwards to the Win32 file system; just before the move into place, another
// writer may create the target.
class RacingFileSystem : public ICopyFileSystem {
 public:
  class Writable : public IWritableFile {
   public:
    Writable(RacingFileSystem& owner, std::unique_ptr<IWritableFile> inner) : owner_(owner), inner_(std::move(inner)) {}
    bool Write(std::span<const std::uint8_t> data) override { return inner_->Write(data); }
    bool Flush() override { return inner_->Flush(); }
    MoveResult MoveNoReplace(const FsPath& to) override {
      if (owner_.beforeMove) owner_.beforeMove(to);
      return inner_->MoveNoReplace(to);
    }
    bool Close() override { return inner_->Close(); }

   private:
    RacingFileSystem& owner_;
    std::unique_ptr<IWritableFile> inner_;
  };

  std::optional<std::vector<FolderEntry>> ListFolder(const FsPath& folder) override { return inner.ListFolder(folder); }
  std::optional<FileIdentity> Identity(const FsPath& path) override { return inner.Identity(path); }
  bool CreateFolders(const FsPath& folder) override { return inner.CreateFolders(folder); }
  std::unique_ptr<IReadableFile> OpenForReading(const FsPath& file) override { return inner.OpenForReading(file); }
  std::unique_ptr<IWritableFile> CreateNewFile(const FsPath& file) override {
    auto created = inner.CreateNewFile(file);
    if (!created) return nullptr;
    return std::make_unique<Writable>(*this, std::move(created));
  }
  bool RemoveFile(const FsPath& file) override { return inner.RemoveFile(file); }
  LeftoverCheck RemoveLeftover(const FsPath& file) override { return inner.RemoveLeftover(file); }
  std::optional<std::int64_t> SecondsSinceWritten(const FsPath& file) override {
    return inner.SecondsSinceWritten(file);
  }
  std::uint64_t TemporaryNameSeed() override { return inner.TemporaryNameSeed(); }
  FsPath::string_type LastErrorText() override { return inner.LastErrorText(); }

  Win32FileSystem inner;
  std::function<void(const FsPath& target)> beforeMove;
};

class StartUpCopyWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = stdfs::temp_directory_path() / ("startup-copy-win32-" + RandomHex());
    ASSERT_TRUE(stdfs::create_directories(root_));
    source_ = root_ / "Program" / "StartUp";
    destination_ = root_ / "Roaming";
  }
  void TearDown() override { RemoveTree(root_); }

  // As the program runs it: both roots in extended-length form.
  StartUpCopyResult Run(ICopyFileSystem& fs) {
    return CopyStartUpFolder(fs, FsPath(ExtendedLengthPath(Fs(source_))), FsPath(ExtendedLengthPath(Fs(destination_))));
  }
  StartUpCopyResult Run() { return Run(fs_); }

  // For paths of any length: through the Win32 file system.
  void PutLong(const stdfs::path& file, std::string_view content) {
    ASSERT_TRUE(fs_.CreateFolders(Fs(file.parent_path())));
    auto out = fs_.CreateNewFile(Fs(file));
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->Write(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())));
    ASSERT_TRUE(out->Close());
  }
  std::optional<std::string> SlurpLong(const stdfs::path& file) {
    auto in = fs_.OpenForReading(Fs(file));
    if (!in) return std::nullopt;
    std::string out;
    std::uint8_t buffer[4096];
    while (const auto n = in->Read(buffer)) {
      if (*n == 0) return out;
      out.append(reinterpret_cast<const char*>(buffer), *n);
    }
    return std::nullopt;
  }
  // Names of the step's temporaries anywhere below `folder`.
  std::vector<std::wstring> Temporaries(const stdfs::path& folder) {
    std::vector<std::wstring> found;
    const auto entries = fs_.ListFolder(Fs(folder));
    if (!entries) return found;
    for (const FolderEntry& e : *entries) {
      const std::wstring& name = e.name.native();
      if (name == L"." || name == L"..") continue;
      if (IsCopyTemporaryName(e.name)) found.push_back(name);
      if (e.kind == EntryKind::Folder) {
        for (const std::wstring& deeper : Temporaries(folder / Std(e.name))) found.push_back(deeper);
      }
    }
    return found;
  }

  stdfs::path root_;
  stdfs::path source_;
  stdfs::path destination_;
  Win32FileSystem fs_;
};

TEST_F(StartUpCopyWin32Test, CopiesMissingFilesAndFoldersAndNeverReplacesExistingFiles) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  const std::vector<std::pair<stdfs::path, std::string>> files = {
      {"new.txt", "new"},
      {"empty.txt", ""},
      {"all bytes.bin", allBytes},
      {"large.bin", Bytes(std::size_t{3} * 256 * 1024 + 17, 1)},
      {stdfs::path(u8"Grüße ü.txt"), "unicode name"},
      {stdfs::path("Vendor") / "App" / "settings.ini", "[main]\r\nkey=value\r\n"},
  };
  for (const auto& [name, content] : files) Put(source_ / name, content);
  Put(source_ / "existing.txt", "from StartUp");
  Put(destination_ / "existing.txt", "the user's");
  const auto existingTime = stdfs::last_write_time(destination_ / "existing.txt");
  stdfs::create_directories(source_ / "empty");
  stdfs::create_directories(source_ / "empty parent" / "empty child");
  stdfs::path deep = "x";
  for (int i = 1; i < 50; ++i) deep /= "x";
  Put(source_ / deep / "bottom.txt", "bottom");

  const StartUpCopyResult result = Run();

  EXPECT_TRUE(result.sourceFound);
  EXPECT_EQ(result.filesCopied, files.size() + 1);
  EXPECT_EQ(result.filesKept, 1U);
  EXPECT_EQ(result.filesFailed + result.foldersFailed, 0U);
  EXPECT_EQ(result.foldersEntered, 2U + 3U + 50U);
  for (const auto& [name, content] : files) EXPECT_EQ(Slurp(destination_ / name), content) << name;
  EXPECT_EQ(Slurp(destination_ / deep / "bottom.txt"), "bottom");
  EXPECT_EQ(Slurp(destination_ / "existing.txt"), "the user's");
  EXPECT_EQ(stdfs::last_write_time(destination_ / "existing.txt"), existingTime);
  EXPECT_TRUE(stdfs::is_directory(destination_ / "empty"));
  EXPECT_TRUE(stdfs::is_empty(destination_ / "empty"));
  EXPECT_TRUE(stdfs::is_directory(destination_ / "empty parent" / "empty child"));
  EXPECT_TRUE(Temporaries(destination_).empty());

  const StartUpCopyResult again = Run();
  EXPECT_EQ(again.filesCopied, 0U);
  EXPECT_EQ(again.filesKept, files.size() + 2);
}

TEST_F(StartUpCopyWin32Test, CopiesPathsLongerThan260Characters) {
  const std::string segment(120, 'n');
  const stdfs::path relative =
      stdfs::path(segment + "1") / (segment + "2") / (segment + "3") / (std::string(100, 'f') + ".txt");
  // Made through paths without the prefix: the file system adds it.
  PutLong(source_ / relative, "far down");
  ASSERT_GT((destination_ / relative).native().size(), 400U);

  const StartUpCopyResult result = Run();

  EXPECT_EQ(result.filesCopied, 1U);
  EXPECT_EQ(result.foldersEntered, 3U);
  EXPECT_EQ(SlurpLong(destination_ / relative), "far down");
}

TEST_F(StartUpCopyWin32Test, SkipsALockedFileAndCopiesTheRest) {
  Put(source_ / "a.txt", "a");
  Put(source_ / "z.txt", "z");
  // Created exclusively: nobody else can open it while it is held.
  auto held = fs_.CreateNewFile(Fs(source_ / "locked.txt"));
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(held->Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("locked"), 6)));

  const StartUpCopyResult result = Run();

  EXPECT_EQ(result.filesFailed, 1U);
  EXPECT_EQ(result.filesCopied, 2U);
  EXPECT_FALSE(stdfs::exists(destination_ / "locked.txt"));
  EXPECT_EQ(Slurp(destination_ / "a.txt"), "a");
  EXPECT_EQ(Slurp(destination_ / "z.txt"), "z");
  EXPECT_TRUE(Temporaries(destination_).empty());

  ASSERT_TRUE(held->Close());
  const StartUpCopyResult next = Run();
  EXPECT_EQ(next.filesCopied, 1U);
  EXPECT_EQ(Slurp(destination_ / "locked.txt"), "locked");
}

TEST_F(StartUpCopyWin32Test, AFileThatAppearsBeforeTheMoveIsNeverReplaced) {
  Put(source_ / "late.txt", "from StartUp");
  Put(source_ / "other.txt", "other");
  RacingFileSystem racing;
  int raced = 0;
  racing.beforeMove = [&](const FsPath& target) {
    if (Std(target).filename() == L"late.txt") {
      Put(destination_ / "late.txt", "written meanwhile");
      ++raced;
    }
  };

  const StartUpCopyResult result = Run(racing);

  EXPECT_EQ(raced, 1);
  EXPECT_EQ(Slurp(destination_ / "late.txt"), "written meanwhile");
  EXPECT_EQ(result.filesKept, 1U);
  EXPECT_EQ(Slurp(destination_ / "other.txt"), "other");
  EXPECT_TRUE(Temporaries(destination_).empty());
}

TEST_F(StartUpCopyWin32Test, MoveNeverReplaces) {
  struct Case {
    const char* name;
    bool fromExists;
    bool targetExists;
    MoveResult expected;
  };
  const Case cases[] = {
      {"free name", true, false, MoveResult::Moved},
      {"taken name", true, true, MoveResult::TargetExists},
      {"nothing to move", false, false, MoveResult::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const stdfs::path folder = root_ / c.name;
    stdfs::create_directories(folder);
    if (c.fromExists) Put(folder / "from", "moving");
    if (c.targetExists) Put(folder / "to", "staying");

    EXPECT_EQ(fs_.MoveNoReplace(Fs(folder / "from"), Fs(folder / "to")), c.expected);

    EXPECT_EQ(stdfs::exists(folder / "to"), c.expected == MoveResult::Moved || c.targetExists);
    if (c.expected == MoveResult::Moved) {
      EXPECT_EQ(Slurp(folder / "to"), "moving");
      EXPECT_FALSE(stdfs::exists(folder / "from"));
    }
    if (c.targetExists) {
      EXPECT_EQ(Slurp(folder / "to"), "staying");
      EXPECT_EQ(Slurp(folder / "from"), "moving");
    }
  }
}

TEST_F(StartUpCopyWin32Test, RemovesLeftoversAtOnceAndKeepsThoseOfALiveWriter) {
  Put(source_ / "a.txt", "a");
  // Just written, but nobody has them open: left by a copy that died.
  Put(destination_ / "~startup-copy-0123456789abcdef.tmp", "leftover");
  Put(destination_ / "~startup-copy-FEDCBA9876543210.tmp", "keep me");
  Put(destination_ / "notes.tmp", "keep me");
  // Another copy of the program is writing this one right now. (Whatever its
  // age: while it is open nobody can even change its times.)
  const stdfs::path theirs = destination_ / "~startup-copy-00000000c0ffee00.tmp";
  std::unique_ptr<IWritableFile> writer = fs_.CreateNewFile(Fs(theirs));
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->Write(std::span(reinterpret_cast<const std::uint8_t*>("theirs"), 6)));
  ASSERT_TRUE(writer->Flush());

  const StartUpCopyResult result = Run();

  EXPECT_EQ(result.temporariesRemoved, 1U);
  EXPECT_FALSE(stdfs::exists(destination_ / "~startup-copy-0123456789abcdef.tmp"));
  // Windows names ignore case: look at the listing, not at a path.
  const auto entries = fs_.ListFolder(Fs(destination_));
  ASSERT_TRUE(entries.has_value());
  std::vector<std::wstring> names;
  for (const FolderEntry& e : *entries) names.push_back(e.name.native());
  std::sort(names.begin(), names.end());
  const std::vector<std::wstring> expected = {L".",
                                              L"..",
                                              L"a.txt",
                                              L"notes.tmp",
                                              L"~startup-copy-00000000c0ffee00.tmp",
                                              L"~startup-copy-FEDCBA9876543210.tmp"};
  EXPECT_EQ(names, expected);

  // The other copy moves its file into place undisturbed, by its handle.
  EXPECT_EQ(writer->MoveNoReplace(Fs(destination_ / "theirs.txt")), MoveResult::Moved);
  EXPECT_TRUE(writer->Close());
  EXPECT_EQ(Slurp(destination_ / "theirs.txt"), "theirs");
  EXPECT_FALSE(stdfs::exists(theirs));

  // A writer that died: its handle is closed, so the next run removes it at once.
  const stdfs::path died = destination_ / "~startup-copy-00000000deadbeef.tmp";
  writer = fs_.CreateNewFile(Fs(died));
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(Run().temporariesRemoved, 0U);
  EXPECT_TRUE(stdfs::exists(died));
  writer.reset();
  EXPECT_EQ(Run().temporariesRemoved, 1U);
  EXPECT_FALSE(stdfs::exists(died));
}

TEST_F(StartUpCopyWin32Test, MovesAnOpenFileByItsHandleWithoutReplacing) {
  Put(destination_ / "taken.txt", "staying");
  const stdfs::path temporary = destination_ / "~startup-copy-0000000000000042.tmp";
  std::unique_ptr<IWritableFile> writer = fs_.CreateNewFile(Fs(temporary));
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->Write(std::span(reinterpret_cast<const std::uint8_t*>("moving"), 6)));
  // Nobody can delete it while it is open, not even by its name.
  EXPECT_FALSE(fs_.RemoveFile(Fs(temporary)));
  EXPECT_EQ(fs_.RemoveLeftover(Fs(temporary)), LeftoverCheck::InUse);
  EXPECT_EQ(writer->MoveNoReplace(Fs(destination_ / "taken.txt")), MoveResult::TargetExists);
  EXPECT_EQ(Slurp(destination_ / "taken.txt"), "staying");
  // Through the extended-length form, as the program passes paths.
  EXPECT_EQ(writer->MoveNoReplace(FsPath(ExtendedLengthPath(Fs(destination_ / "free.txt")))), MoveResult::Moved);
  EXPECT_TRUE(writer->Close());
  EXPECT_EQ(Slurp(destination_ / "free.txt"), "moving");
  EXPECT_FALSE(stdfs::exists(temporary));
}

TEST_F(StartUpCopyWin32Test, DoesNotFollowAFolderLinkBackIntoTheCopy) {
#ifdef TRYOUT_LINK_CYCLE_DIR
  // Made by the build: StartUp/a/one.txt and StartUp/a/loop leading to StartUp.
  std::string fixture = TRYOUT_LINK_CYCLE_DIR;
  if (fixture.starts_with("/")) fixture = "Z:" + fixture;  // a Linux path, seen from Wine
  source_ = stdfs::path(fixture) / "StartUp";
  std::error_code ec;
  if (!stdfs::exists(source_ / "a" / "loop" / "a" / "one.txt", ec)) {
    GTEST_SKIP() << "no usable folder link cycle at " << source_.string();
  }

  const StartUpCopyResult result = Run();

  EXPECT_EQ(result.filesCopied, 1U);
  EXPECT_EQ(result.linksNotFollowed, 1U);
  EXPECT_EQ(Slurp(destination_ / "a" / "one.txt"), "one");
  EXPECT_FALSE(stdfs::exists(destination_ / "a" / "loop"));
#else
  GTEST_SKIP() << "the build made no folder link cycle";
#endif
}

TEST(StartUpCopyWin32Folders, FindsTheExecutableAndTheRoamingFolder) {
  const std::optional<FsPath> executable = ExecutableFolder();
  ASSERT_TRUE(executable.has_value());
  EXPECT_TRUE(stdfs::is_regular_file(Std(*executable) / "unit_tests.exe")) << Std(*executable).string();

  const std::optional<FsPath> roaming = RoamingAppDataFolder();
  ASSERT_TRUE(roaming.has_value());
  EXPECT_TRUE(stdfs::is_directory(Std(*roaming)));
  if (const char* appData = std::getenv("APPDATA")) {
    EXPECT_TRUE(stdfs::equivalent(Std(*roaming), appData));
  }
}

TEST(StartUpCopyWin32Folders, RunStartUpCopyCopiesStartUpNextToTheExecutable) {
  const std::optional<FsPath> executable = ExecutableFolder();
  const std::optional<FsPath> roaming = RoamingAppDataFolder();
  ASSERT_TRUE(executable && roaming);
  const stdfs::path startUp = Std(*executable) / "StartUp";
  const bool hadStartUp = stdfs::exists(startUp);
  const std::string unique = "startup-copy-test-" + RandomHex();
  Put(startUp / unique / "hello.txt", "hello");
  // The working directory is not what counts.
  const stdfs::path workingDirectory = stdfs::current_path();
  stdfs::current_path(stdfs::temp_directory_path());

  RunStartUpCopy();

  stdfs::current_path(workingDirectory);
  EXPECT_EQ(Slurp(Std(*roaming) / unique / "hello.txt"), "hello");
  RemoveTree(Std(*roaming) / unique);
  RemoveTree(startUp / unique);
  if (!hadStartUp) RemoveTree(startUp);
}

}  // namespace
