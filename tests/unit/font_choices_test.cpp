// The file of earlier font choices: what it keeps, what it refuses, and that
// an answer is used again only while the fonts and the configuration it came
// from are unchanged.
#include "ui/freetype/font_choices.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/unit/font_folder.h"
#include "ui/core/late_library.h"
#include "ui/freetype/text_freetype.h"

namespace ui::freetype {
namespace {

namespace fs = std::filesystem;

TFontChoices Sample() {
  TFontChoices c;
  c.environment = "fontconfig 21401\nLANG=C.UTF-8";
  c.stamps = {{"/usr/share/fonts", {true, 1700000000123456789, 0}},
              {"/home/a b/.local/share/fonts", {false, 0, 0}},
              {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", {true, 1700000000000000000, 757076}}};
  c.choices = {{"Tahoma", 80, 0, 100, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, "DejaVu Sans", false},
               {"odd\nname 7:x", 200, 100, 75, "", 0, "", true}};
  return c;
}

TEST(FontChoices, WhatIsWrittenReadsBackAndADamagedFileIsRefused) {
  const TFontChoices c = Sample();
  const std::string text = WriteFontChoices(c);
  ASSERT_EQ(ReadFontChoices(text), c);
  // Every shorter piece of it is a damaged file.
  for (std::size_t n = 0; n < text.size(); ++n) EXPECT_FALSE(ReadFontChoices(text.substr(0, n))) << n;
  struct Case {
    const char* what;
    std::string text;
  };
  const std::string header = "tryout font choices 1\nenv 0:\n";
  const Case refused[] = {
      {"another version", "tryout font choices 2\nenv 0:\nend\n"},
      {"something after the end", text + "x"},
      {"a string longer than the file", header + "choice 1 2 3 0 0 99:abc 0: 0:\nend\n"},
      {"a flag that is not 0 or 1", header + "stamp 2 0 0 1:/\nend\n"},
      {"a negative size", header + "stamp 1 0 -1 1:/\nend\n"},
      {"a number too large", header + "choice 99999999999 0 0 0 0 0: 0: 0:\nend\n"},
      {"an unknown record", header + "font 1\nend\n"},
      {"a negative face index", header + "choice 80 0 100 -1 0 0: 0: 0:\nend\n"},
      {"a missing separator", header + "stamp 1 0 01:/\nend\n"},
      {"larger than it may be", std::string(kMaxFontChoicesBytes + 1, 'x')},
  };
  for (const Case& r : refused) EXPECT_FALSE(ReadFontChoices(r.text)) << r.what;
  EXPECT_TRUE(ReadFontChoices(header + "end\n"));
}

TEST(FontChoices, HoldOnlyWhileTheEnvironmentAndEveryStampAreAsTheyWere) {
  const TFontChoices c = Sample();
  std::map<std::string, TFileStamp> now(c.stamps.begin(), c.stamps.end());
  const auto stampOf = [&now](const std::string& path) { return now[path]; };
  EXPECT_TRUE(FontChoicesHold(c, c.environment, stampOf));
  EXPECT_FALSE(FontChoicesHold(c, c.environment + "\nLC_ALL=de_DE.UTF-8", stampOf));
  now["/usr/share/fonts"].mtimeNs += 1;  // a font added or removed there
  EXPECT_FALSE(FontChoicesHold(c, c.environment, stampOf));
  now = {c.stamps.begin(), c.stamps.end()};
  now["/home/a b/.local/share/fonts"] = {true, 5, 0};  // the user's font folder made
  EXPECT_FALSE(FontChoicesHold(c, c.environment, stampOf));
  now = {c.stamps.begin(), c.stamps.end()};
  now["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"].size = 1;  // replaced in place
  EXPECT_FALSE(FontChoicesHold(c, c.environment, stampOf));

  EXPECT_EQ(FindFontChoice(c, "Tahoma", 80, 0, 100), &c.choices[0]);
  EXPECT_EQ(FindFontChoice(c, "Tahoma", 200, 0, 100), nullptr);
  EXPECT_EQ(FindFontChoice(c, "tahoma", 80, 0, 100), nullptr);
}

TEST(FontChoices, TheFileLivesInTheUsersCacheFolder) {
  EXPECT_EQ(FontChoicesFile("/x/cache", "/home/a"), "/x/cache/tryout/font-choices");
  EXPECT_EQ(FontChoicesFile("relative", "/home/a"), "/home/a/.cache/tryout/font-choices");
  EXPECT_EQ(FontChoicesFile(nullptr, "/home/a"), "/home/a/.cache/tryout/font-choices");
  EXPECT_EQ(FontChoicesFile("", ""), std::nullopt);
  EXPECT_EQ(FontChoicesFile(nullptr, nullptr), std::nullopt);
}

// A file's stamp is what the standard library sees of it, so that answers
// kept by earlier builds still hold: the time on the file clock, the size
// for files only, nothing for a path that is not there.
TEST(FontChoices, StampsAreTheFilesystemsView) {
  const fs::path dir = fs::path(TRYOUT_TEST_IMAGE_DIR).parent_path() / "font_stamps";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  std::ofstream(dir / "f.ttf") << "twelve bytes";
  for (const fs::path& p : {dir, dir / "f.ttf", fs::path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")}) {
    const TFileStamp s = StampOf(p.string());
    EXPECT_TRUE(s.exists) << p;
    EXPECT_EQ(s.mtimeNs,
              std::chrono::duration_cast<std::chrono::nanoseconds>(fs::last_write_time(p).time_since_epoch()).count())
        << p;
    EXPECT_EQ(s.size, fs::is_regular_file(p) ? fs::file_size(p) : 0) << p;
  }
  EXPECT_EQ(StampOf((dir / "f.ttf").string()).size, 12U);
  EXPECT_EQ(StampOf((dir / "missing").string()), TFileStamp{});
}

// The file is read whole, across many reads; one too large to be ours, a
// folder, or a missing file gives nothing.
TEST(FontChoices, TheFileIsReadWholeOrNotAtAll) {
  const fs::path dir = fs::path(TRYOUT_TEST_IMAGE_DIR).parent_path() / "font_choices_read";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  std::string text;
  for (int i = 0; text.size() < 100000; ++i) text += "line " + std::to_string(i) + "\n";
  std::ofstream(dir / "kept", std::ios::binary) << text;
  std::ofstream(dir / "empty", std::ios::binary).close();
  std::ofstream(dir / "huge", std::ios::binary) << std::string(kMaxFontChoicesBytes + 1, 'x');
  EXPECT_EQ(ReadCacheFile((dir / "kept").string()), text);
  EXPECT_EQ(ReadCacheFile((dir / "empty").string()), std::string());
  EXPECT_EQ(ReadCacheFile((dir / "huge").string()), std::nullopt);
  EXPECT_EQ(ReadCacheFile(dir.string()), std::nullopt);
  EXPECT_EQ(ReadCacheFile((dir / "missing").string()), std::nullopt);
}

// A folder of fonts of its own, read through a configuration of its own;
// one per case, since the cases run side by side.
class FontChoicesEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(TRYOUT_TEST_IMAGE_DIR).parent_path() / "font_choices" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    options_ = MakeFontFolder(dir_);
    Add("DejaVuSans.ttf", "DejaVuSans.ttf");
    Add("DejaVuSerif.ttf", "DejaVuSerif.ttf");
  }
  void Add(const std::string& from, const std::string& as) {
    fs::copy_file(fs::path("/usr/share/fonts/truetype/dejavu") / from, dir_ / "fonts" / as,
                  fs::copy_options::overwrite_existing);
    // fontconfig trusts its own cache by the folder's time in seconds: it
    // reads the folder afresh once its cache is gone.
    fs::remove_all(dir_ / "fccache");
  }
  void Remove(const std::string& name) {
    fs::remove(dir_ / "fonts" / name);
    fs::remove_all(dir_ / "fccache");
  }
  // The face a new engine (a new start) chooses, and whether it had to start fontconfig.
  std::pair<TFaceInfo, bool> Start(const std::string& family) {
    FreeTypeTextEngine engine(options_);
    TFont font;
    font.Family = family;
    font.Size = 12;
    const TFaceInfo info = engine.Describe(font, 1);
    return {info, engine.FontconfigStarted()};
  }
  std::string Font(const std::string& name) const { return (dir_ / "fonts" / name).string(); }

  fs::path dir_;
  TEngineOptions options_;
};

TEST_F(FontChoicesEngine, ALaterStartUsesTheAnswerWithoutFontconfigUntilTheFontsChange) {
  auto [first, started] = Start("DejaVu Serif");
  EXPECT_EQ(first.file, Font("DejaVuSerif.ttf"));
  EXPECT_TRUE(started);
  ASSERT_TRUE(fs::exists(options_.choiceCacheFile));

  auto [again, startedAgain] = Start("DejaVu Serif");
  EXPECT_EQ(again.file, first.file);
  EXPECT_EQ(again.family, "DejaVu Serif");
  EXPECT_FALSE(startedAgain);
  // A request never answered before asks fontconfig.
  EXPECT_TRUE(Start("DejaVu Sans").second);
  EXPECT_FALSE(Start("DejaVu Sans").second);

  // The serif face removed: never the file that is gone.
  Remove("DejaVuSerif.ttf");
  auto [removed, startedRemoved] = Start("DejaVu Serif");
  EXPECT_TRUE(startedRemoved);
  EXPECT_EQ(removed.file, Font("DejaVuSans.ttf"));
  EXPECT_FALSE(Start("DejaVu Serif").second);

  // A face added under another name: it is found.
  Add("DejaVuSerif.ttf", "Added.ttf");
  auto [added, startedAdded] = Start("DejaVu Serif");
  EXPECT_TRUE(startedAdded);
  EXPECT_EQ(added.file, Font("Added.ttf"));

  // The chosen file replaced in place by another face (its folder's time
  // may not change): fontconfig answers afresh.
  EXPECT_FALSE(Start("DejaVu Serif").second);
  Add("DejaVuSerif-Bold.ttf", "Added.ttf");
  EXPECT_TRUE(Start("DejaVu Serif").second);

  // The user's own configuration made later (the system's includes it
  // where it exists): fontconfig answers afresh.
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = before != nullptr ? before : "";
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1), 0);
  EXPECT_TRUE(Start("DejaVu Serif").second);  // another environment
  EXPECT_FALSE(Start("DejaVu Serif").second);
  fs::create_directories(dir_ / "config" / "fontconfig");
  std::ofstream(dir_ / "config" / "fontconfig" / "fonts.conf") << "<fontconfig/>\n";
  EXPECT_TRUE(Start("DejaVu Serif").second);
  if (before != nullptr) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }

  // A damaged file is no answer.
  std::ofstream(options_.choiceCacheFile, std::ios::trunc) << "tryout font choices 1\nenv 3:abc\nchoice";
  EXPECT_TRUE(Start("DejaVu Serif").second);
  EXPECT_FALSE(Start("DejaVu Serif").second);
}

bool FontconfigLoaded() { return dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD) != nullptr; }

// In a process of its own (a death test re-runs the binary for it), whose
// choices were kept by an earlier one: fontconfig is not loaded while they
// hold, and comes with the first request they do not answer. The answers
// name the library file they came from, so that another version of it asks
// afresh.
TEST_F(FontChoicesEngine, WhileTheChoicesHoldFontconfigIsNotEvenLoaded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const pid_t earlier = fork();
  if (earlier == 0) {
    const bool started = Start("DejaVu Serif").second;
    const std::string library = LateLibraryFile("libfontconfig.so.1");
    const auto kept = ReadFontChoices(ReadCacheFile(options_.choiceCacheFile).value_or(""));
    const bool named = kept && std::any_of(kept->stamps.begin(), kept->stamps.end(),
                                           [&](const auto& s) { return s.first == library && s.second.exists; });
    _exit(started && named && !library.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_GT(earlier, 0);
  ASSERT_EQ(waitpid(earlier, &status, 0), earlier);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the earlier start kept its answer, naming the library";
  EXPECT_EXIT(
      {
        if (FontconfigLoaded()) std::_Exit(2);
        const auto again = Start("DejaVu Serif");
        if (again.second || again.first.file != Font("DejaVuSerif.ttf")) std::_Exit(3);
        if (FontconfigLoaded()) std::_Exit(4);
        if (!Start("DejaVu Sans").second || !FontconfigLoaded()) std::_Exit(5);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ui::freetype
