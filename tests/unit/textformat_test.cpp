// The readable source format and its compiler.
#include "tools/formc/textformat.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/unit/test_support.h"

namespace {

using formc::ParseSource;
using formc::SourceError;

// Pins the compiler's output to the stream linked into the tests, then checks that reading and
// printing lose nothing. Comparing bytes rather than trees also catches changes in property order
// or in the choice of encoding.
TEST(TextFormat, FormSourceCompilesToTheLinkedStreamAndRoundTrips) {
  // The folder comes from a macro set at build time, so the test does not depend on the current
  // folder.
  const auto tree = formc::ParseSourceFile(std::string(TRYOUT_SOURCE_DIR) + "/forms/Unit1.form");
  const auto bytes = ui::WriteComponentStream(tree);
  EXPECT_EQ(bytes, testing_support::FormStream());
  // source -> stream -> read -> written again is byte-identical
  EXPECT_EQ(ui::WriteComponentStream(ui::ReadComponentStream(bytes, "TFORM1")), bytes);
  // and so is stream -> printed source -> parsed -> written
  const auto reparsed = ParseSource(formc::PrintSource(ui::ReadComponentStream(bytes, "TFORM1")), "printed");
  EXPECT_EQ(ui::WriteComponentStream(reparsed), bytes);
}

// The checks below go by index, so the order of the properties in this source matters: a new one
// belongs after Colour, or the later indices and the count must move with it.
TEST(TextFormat, EveryValueKindParses) {
  const auto tree = ParseSource(R"(
    # comment
    TRoot R {
      I = -42
      F = 1.5
      B = True
      S = "a \"q\" \\ b"
      E = Client
      Set = [A, B]
      Empty = []
      L = ("x", "", "z")
      H = hex(00 ff 10)
      C = { item { X = 1 } item { } }
      U = 0xFF0000FF
      Max = 0xFFFFFFFFFFFFFFFF
      Colour = claBlue
      TChild { N.M = 2 }
    })",
                                "t");
  ASSERT_EQ(tree.properties.size(), 13U);
  EXPECT_EQ(tree.properties[0].Get().integer, -42);
  EXPECT_EQ(tree.properties[1].Get().single, 1.5F);
  EXPECT_TRUE(tree.properties[2].Get().AsBool());
  EXPECT_EQ(tree.properties[3].Get().text, "a \"q\" \\ b");
  EXPECT_EQ(tree.properties[4].Get().kind, ui::ValueKind::Ident);
  EXPECT_EQ(tree.properties[5].Get().list, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(tree.properties[6].Get().list.empty());
  // The empty string in the middle keeps its place and is not skipped.
  EXPECT_EQ(tree.properties[7].Get().list, (std::vector<std::string>{"x", "", "z"}));
  EXPECT_EQ(tree.properties[8].Get().bytes, (std::vector<std::uint8_t>{0, 255, 16}));
  // An item without properties still counts as an item.
  EXPECT_EQ(tree.properties[9].Get().items.size(), 2U);
  // Hexadecimal numbers get the unsigned kind. 0xFF0000FF is 4278190335, more than a signed 32-bit
  // number holds.
  EXPECT_EQ(tree.properties[10].Get().kind, ui::ValueKind::UInt);
  EXPECT_EQ(tree.properties[10].Get().Unsigned(), 0xFF0000FFU);
  EXPECT_EQ(tree.properties[11].Get().Unsigned(), UINT64_MAX);
  // A colour name stays an identifier; the parser does not turn it into a number.
  EXPECT_EQ(tree.properties[12].Get().kind, ui::ValueKind::Ident);
  // Printed and parsed again, every kind comes back as the same bytes.
  const auto bytes = ui::WriteComponentStream(tree);
  EXPECT_EQ(ui::WriteComponentStream(ParseSource(formc::PrintSource(tree), "again")), bytes);
  ASSERT_EQ(tree.children.size(), 1U);
  // The name after the class is optional, as in "TChild { ... }", and is then empty. A dotted name
  // such as N.M stays one property name, not a nested object.
  EXPECT_EQ(tree.children[0].name, "");
  EXPECT_EQ(tree.children[0].properties[0].name, "N.M");
}

TEST(TextFormat, StyleSourcesBecomeAStyleStream) {
  // An existing folder is accepted, and opening the files below empties them first, so leftovers
  // of an earlier run do no harm.
  const auto dir = std::filesystem::temp_directory_path() / "formc_style_test";
  std::filesystem::create_directories(dir);
  // Each stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the parser opens the file.
  std::ofstream(dir / "a.style") << "TLayout { StyleName = \"AStyle\" TLayout { StyleName = \"part\" } }\n";
  // The style file is named without a folder, though it lies beside the form source in the
  // temporary folder: the name is looked up from the form's own place.
  std::ofstream(dir / "form.form") << "TRoot R { Bin = styles(\"a.style\") }\n";
  const auto tree = formc::ParseSourceFile(dir / "form.form");
  const auto& bin = tree.properties.at(0).Get().bytes;
  // 13 is the length of the expected header; only this start of the stream is checked, not the
  // styles after it.
  const std::string head(bin.begin(), bin.begin() + 13);
  EXPECT_EQ(head, "STYLEBOOK 2.5");
  std::filesystem::remove_all(dir);
}

TEST(TextFormat, ErrorsNameFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"TRoot R {\n  X = \n}", "t:3: expected a value"},
      {"TRoot R {\n  X = \"abc\n}", "t:2: unterminated string"},
      {"TRoot R {\n  X 5\n}", "t:2: expected '=' after a property or '{' after object 'X'"},
      {"TRoot R {\n  H = hex(0g)\n}", "t:2: expected hex digits"},
      {"TRoot R {\n  H = hex(012)\n}", "odd number of hex digits"},
      {"TRoot R { }\nTRoot S { }", "t:2: text after the root object"},
      {"TRoot R {\n  C = { thing { } }\n}", "expected 'item'"},
      {"TRoot R {\n  S = (\"a\" \"b\")\n}", "expected ','"},
      {"TRoot R {\n  X = 12abc\n}", "invalid number"},
      {"TRoot R {\n  X = 0xFG\n}", "t:2: invalid hexadecimal number"},
      {"TRoot R {\n  X = 0x1FFFFFFFFFFFFFFFF\n}", "invalid hexadecimal number"},
      {"TRoot R {\n  B = styles(\"missing.style\")\n}", "cannot open"},
      {"TRoot R {", "expected a property or an object"},
  };
  for (const Case& c : cases) {
    try {
      ParseSource(c.text, "t");
      // Reached only when parsing succeeds, which would otherwise let the case pass unnoticed.
      ADD_FAILURE() << c.text << ": no error";
    } catch (const SourceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << " -> " << e.what();
    }
  }
}

}  // namespace
