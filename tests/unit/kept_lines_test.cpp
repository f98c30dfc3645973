// Lines kept from one start for the next: the file keeps every line exactly
// (metrics, glyph places, masks shared as they were), refuses anything
// damaged, and a start uses its lines, without loading FreeType or
// HarfBuzz, only while the fonts and their choices are as they were.
#include "ui/freetype/kept_lines.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/unit/font_folder.h"
#include "ui/freetype/text_freetype.h"

namespace ui::freetype {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<const TAlphaMask> Mask(int w, int h, std::uint8_t first) {
  auto m = std::make_shared<TAlphaMask>();
  m->width = w;
  m->height = h;
  for (int i = 0; i < w * h; ++i) m->coverage.push_back(static_cast<std::uint8_t>(first + i));
  return m;
}

TKeptLines Sample() {
  TKeptLines k;
  k.key = "hinting 0\nchoices\n";
  k.stamps = {{"/usr/lib/libfreetype.so.6", {true, 1700000000123456789, 821160}}, {"/gone", {false, 0, 0}}};
  // Bytes a text format could trip on: newlines, spaces, NUL, and 255.
  const auto shared = Mask(3, 2, 250);
  TKeptLine a;
  a.text = "Button1";
  a.font.Family = "Segoe UI";
  a.font.Size = 9.75F;
  a.scale = 1.5F;
  a.line = {52, 17, 13, {{shared, 0, 3}, {Mask(1, 1, 10), -2, -7}, {shared, 40, 3}}, {2, 1}, {-4, 1}};
  TKeptLine b;
  b.text = std::string("two words\n\0end", 14);
  b.font.Family = "Consolas";
  b.font.Style = 5;
  b.font.Weight = 7;
  b.font.Slant = 2;
  b.font.Stretch = 3;
  b.line = {0, 12, 9, {{shared, 1, 1}}, {}, {}};
  k.lines = {a, b};
  return k;
}

void ExpectSameLines(const TKeptLines& x, const TKeptLines& y) {
  EXPECT_EQ(x.key, y.key);
  EXPECT_EQ(x.stamps, y.stamps);
  ASSERT_EQ(x.lines.size(), y.lines.size());
  for (std::size_t i = 0; i < x.lines.size(); ++i) {
    const TKeptLine& p = x.lines[i];
    const TKeptLine& q = y.lines[i];
    EXPECT_EQ(p.text, q.text);
    EXPECT_EQ(p.font, q.font);
    EXPECT_EQ(p.scale, q.scale);
    EXPECT_EQ(p.line.width, q.line.width);
    EXPECT_EQ(p.line.height, q.line.height);
    EXPECT_EQ(p.line.ascent, q.line.ascent);
    EXPECT_EQ(p.line.underline.offset, q.line.underline.offset);
    EXPECT_EQ(p.line.underline.thickness, q.line.underline.thickness);
    EXPECT_EQ(p.line.strikeOut.offset, q.line.strikeOut.offset);
    EXPECT_EQ(p.line.strikeOut.thickness, q.line.strikeOut.thickness);
    ASSERT_EQ(p.line.glyphs.size(), q.line.glyphs.size());
    for (std::size_t g = 0; g < p.line.glyphs.size(); ++g) {
      EXPECT_EQ(p.line.glyphs[g].x, q.line.glyphs[g].x);
      EXPECT_EQ(p.line.glyphs[g].y, q.line.glyphs[g].y);
      EXPECT_EQ(p.line.glyphs[g].mask->width, q.line.glyphs[g].mask->width);
      EXPECT_EQ(p.line.glyphs[g].mask->height, q.line.glyphs[g].mask->height);
      EXPECT_EQ(p.line.glyphs[g].mask->coverage, q.line.glyphs[g].mask->coverage);
    }
  }
}

TEST(KeptLines, WrittenAndReadBackExactlyWithSharedMasksWrittenOnce) {
  const TKeptLines sample = Sample();
  const std::string text = WriteKeptLines(sample);
  std::size_t masks = 0;
  for (std::size_t at = text.find("\nmask "); at != std::string::npos; at = text.find("\nmask ", at + 1)) ++masks;
  EXPECT_EQ(masks, 2U);
  const auto read = ReadKeptLines(text);
  ASSERT_TRUE(read.has_value());
  ExpectSameLines(*read, sample);
  // One mask again for every glyph that had it.
  EXPECT_EQ(read->lines[0].line.glyphs[0].mask, read->lines[0].line.glyphs[2].mask);
  EXPECT_EQ(read->lines[0].line.glyphs[0].mask, read->lines[1].line.glyphs[0].mask);
  EXPECT_EQ(WriteKeptLines(*read), text);
}

TEST(KeptLines, AnythingDamagedTruncatedOrBeyondTheLimitsIsRefused) {
  const std::string good = WriteKeptLines(Sample());
  // Cut anywhere: never read as lines.
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(ReadKeptLines(std::string_view(good).substr(0, n)).has_value()) << "cut at " << n;
  }
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"another version", replaced("tryout kept lines 1", "tryout kept lines 2")},
      {"a mask of fewer bytes than its size", replaced("mask 3 2 6:", "mask 3 3 6:")},
      {"a mask with no pixels", replaced("mask 1 1 1:", "mask 0 1 1:")},
      {"a mask too large", replaced("mask 3 2 6:", "mask 1025 2 6:")},
      {"a glyph of a mask never written", replaced(" 1 -2 -7", " 2 -2 -7")},
      {"more glyphs than the file could hold", replaced(" 3 0 0 3 ", " 99999999 0 0 3 ")},
      {"a record of no known kind", replaced("\nline ", "\nlane ")},
      {"text after the end", good + "line"},
      {"a negative length", replaced("key 18:", "key -18:")},
  };
  for (const auto& c : cases) EXPECT_FALSE(ReadKeptLines(c.text).has_value()) << c.what;

  TKeptLines many;
  many.key = "k";
  many.lines.resize(kMaxKeptLines + 1);
  EXPECT_FALSE(ReadKeptLines(WriteKeptLines(many)).has_value());
  many.lines.resize(kMaxKeptLines);
  EXPECT_TRUE(ReadKeptLines(WriteKeptLines(many)).has_value());
}

TEST(KeptLines, HoldOnlyForTheSameKeyAndUnchangedFiles) {
  const TKeptLines sample = Sample();
  auto asWritten = [&](const std::string& path) {
    for (const auto& [p, s] : sample.stamps) {
      if (p == path) return s;
    }
    return TFileStamp{};
  };
  EXPECT_TRUE(KeptLinesHold(sample, sample.key, asWritten));
  EXPECT_FALSE(KeptLinesHold(sample, sample.key + " ", asWritten));
  EXPECT_FALSE(KeptLinesHold(sample, sample.key, [&](const std::string& path) {
    TFileStamp s = asWritten(path);
    if (path == "/gone") s.exists = true;  // a file made since
    return s;
  }));
  EXPECT_FALSE(KeptLinesHold(sample, sample.key, [&](const std::string& path) {
    TFileStamp s = asWritten(path);
    s.mtimeNs += 1;  // the library replaced by an upgrade
    return s;
  }));
  // Every field of the font and the scale tells two lines apart.
  TFont font;
  const std::string key = KeptLineKey("a", font, 1);
  EXPECT_NE(KeptLineKey("b", font, 1), key);
  EXPECT_NE(KeptLineKey("a", font, 1.25F), key);
  for (int field = 0; field < 6; ++field) {
    TFont other = font;
    switch (field) {
      case 0: other.Family += "x"; break;
      case 1: other.Size += 0.25F; break;
      case 2: other.Style = 1; break;
      case 3: other.Weight = 5; break;
      case 4: other.Slant = 1; break;
      default: other.Stretch = 5; break;
    }
    EXPECT_NE(KeptLineKey("a", other, 1), key) << "field " << field;
  }
  EXPECT_EQ(KeptLinesFileBeside("/home/u/.cache/tryout/font-choices"), "/home/u/.cache/tryout/text-lines");
}

bool Loaded(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_NOLOAD) != nullptr; }

bool SameDrawing(const std::vector<TTextLine>& a, const std::vector<TTextLine>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].width != b[i].width || a[i].height != b[i].height || a[i].ascent != b[i].ascent ||
        a[i].glyphs.size() != b[i].glyphs.size() || a[i].glyphs.empty()) {
      return false;
    }
    for (std::size_t g = 0; g < a[i].glyphs.size(); ++g) {
      const TPlacedGlyph& p = a[i].glyphs[g];
      const TPlacedGlyph& q = b[i].glyphs[g];
      if (p.x != q.x || p.y != q.y || p.mask->width != q.mask->width || p.mask->coverage != q.mask->coverage) {
        return false;
      }
    }
  }
  return true;
}

// A folder of fonts and a configuration of its own, as a start would have.
class KeptLinesEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(TRYOUT_TEST_IMAGE_DIR).parent_path() / "kept_lines" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    options_ = MakeFontFolder(dir_);
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir_ / "fonts" / "DejaVuSans.ttf");
    options_.keptLinesFile = KeptLinesFileBeside(options_.choiceCacheFile);
    font_.Family = "DejaVu Sans";
    font_.Size = 12;
  }

  // What a start draws for the two lines, the engine kept for the next.
  std::vector<TTextLine> Start() {
    FreeTypeTextEngine engine(options_);
    std::vector<TTextLine> lines = {engine.Layout("Button1", font_, 1.5F), engine.Layout("ListBox", font_, 1.5F)};
    engine.KeepForLaterStarts();
    return lines;
  }

  // Start() in a process of its own, as the program's starts are: this one
  // loads nothing for it.
  bool StartApart() {
    const pid_t pid = fork();
    if (pid == 0) _exit(Start().size() == 2 && !Start()[0].glyphs.empty() ? 0 : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // The two lines as an engine that keeps nothing lays them out.
  std::vector<TTextLine> Fresh() {
    TEngineOptions fresh = options_;
    fresh.keptLinesFile.clear();
    FreeTypeTextEngine engine(fresh);
    return {engine.Layout("Button1", font_, 1.5F), engine.Layout("ListBox", font_, 1.5F)};
  }

  std::vector<TTextLine> InFile() const {
    const auto read = ReadKeptLines(ReadCacheFile(options_.keptLinesFile).value_or(""));
    std::vector<TTextLine> lines;
    if (read) {
      for (const TKeptLine& k : read->lines) lines.push_back(k.line);
    }
    return lines;
  }

  // A later start, which must draw `kept`: 0, or the step that failed.
  int LaterStart(const std::vector<TTextLine>& kept) {
    if (Loaded("libfreetype.so.6") || Loaded("libharfbuzz.so.0")) return 2;
    FreeTypeTextEngine engine(options_);
    const std::vector<TTextLine> again = {engine.Layout("Button1", font_, 1.5F), engine.Layout("ListBox", font_, 1.5F)};
    const TTextMetrics measured = engine.Measure("ListBox", font_, 1.5F);
    if (!SameDrawing(again, kept)) return 3;
    if (measured.width != static_cast<float>(kept[1].width) || measured.height != static_cast<float>(kept[1].height)) {
      return 4;
    }
    if (Loaded("libfreetype.so.6") || Loaded("libharfbuzz.so.0")) return 5;
    // A line never laid out before loads them.
    if (engine.Layout("Form1", font_, 1.5F).glyphs.empty() || !Loaded("libfreetype.so.6")) return 6;
    return 0;
  }

  fs::path dir_;
  TEngineOptions options_;
  TFont font_;
};

// Each start in a process of its own (a death test re-runs the binary for
// it), as the program's starts are.
TEST_F(KeptLinesEngine, ALaterStartDrawsTheSameLinesWithoutTheTextLibrariesUntilTheFontsChange) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(StartApart());
  const std::vector<TTextLine> kept = InFile();
  ASSERT_EQ(kept.size(), 2U);
  const auto written = fs::last_write_time(options_.keptLinesFile);

  EXPECT_EXIT(std::_Exit(LaterStart(kept)), ::testing::ExitedWithCode(0), "");
  // That start laid out a line afresh: it kept its lines for the next.
  EXPECT_NE(fs::last_write_time(options_.keptLinesFile), written);
  EXPECT_EQ(InFile().size(), 3U);
  // What was kept is what the engine lays out.
  const std::vector<TTextLine> fresh = Fresh();
  EXPECT_TRUE(SameDrawing(kept, fresh));

  // The face replaced in place by another: the lines are laid out afresh,
  // with the new face, never taken from the file.
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", dir_ / "fonts" / "DejaVuSans.ttf",
                fs::copy_options::overwrite_existing);
  fs::remove_all(dir_ / "fccache");
  const std::vector<TTextLine> bold = Start();
  EXPECT_FALSE(SameDrawing(bold, fresh));
  EXPECT_GT(bold[0].width, fresh[0].width);
  EXPECT_TRUE(SameDrawing(Start(), bold));
  EXPECT_TRUE(SameDrawing(InFile(), bold));

  // A damaged file: laid out afresh, the same, and written whole again.
  std::ofstream(options_.keptLinesFile, std::ios::trunc) << "tryout kept lines 1\nkey 3:abc\nline";
  EXPECT_TRUE(SameDrawing(Start(), bold));
  EXPECT_TRUE(SameDrawing(InFile(), bold));
}

}  // namespace
}  // namespace ui::freetype
