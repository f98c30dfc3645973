// The style stream container: signature, index of (name, length), trees.
#include "ui/styles/stylestream.h"

#include <gtest/gtest.h>

#include "ui/controls/forms.h"
#include "ui/styles/stylebook.h"

namespace {

using namespace ui;

// Writes style trees into the container, reads them back, and looks them up through a style book.
// The tests share these two fixture styles, whose order, names and sizes matter: the malformed
// cases find the bytes they damage by counting from the signature or the end. ListStyle carries a
// property and a nested child, so a round trip covers more than a bare node.
std::vector<StoredStyle> FixtureStyles() {
  ObjectNode a;
  a.className = "TLayout";
  a.properties.push_back(MakeProperty("StyleName", Value::String("ListStyle")));
  a.properties.push_back(MakeProperty("Visible", Value::Bool(false)));
  ObjectNode text;
  text.className = "TLayout";
  text.properties.push_back(MakeProperty("StyleName", Value::String("text")));
  a.children.push_back(text);
  ObjectNode b;
  b.className = "TLayout";
  b.properties.push_back(MakeProperty("StyleName", Value::String("ComboStyle")));
  return {{"ListStyle", a}, {"ComboStyle", b}};
}

// Comparing the bytes of a second write also covers what the single checks leave out, such as the
// Visible property.
TEST(StyleStream, WriteReadWriteIsIdenticalAndKeepsOrder) {
  const auto bytes = WriteStyleStream(FixtureStyles());
  ASSERT_GE(bytes.size(), kStyleSignatureLength);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + kStyleSignatureLength), "STYLEBOOK 2.5");
  const auto styles = ReadStyleStream(bytes, "test");
  ASSERT_EQ(styles.size(), 2U);
  EXPECT_EQ(styles[0].name, "ListStyle");
  EXPECT_EQ(styles[1].name, "ComboStyle");
  ASSERT_EQ(styles[0].tree.children.size(), 1U);
  EXPECT_EQ(WriteStyleStream(styles), bytes);
}

TEST(StyleStream, MalformedContainersAreRejected) {
  const auto good = WriteStyleStream(FixtureStyles());
  auto withLength = [&](int delta) {
    // The first index entry: count byte, name length + "ListStyle", then its length varint.
    auto b = good;
    // 13 signature bytes, the count, the name's length and the 9 letters of "ListStyle" put the
    // entry's length at offset 24.
    const std::size_t lengthAt = kStyleSignatureLength + 1 + 1 + 9;
    b[lengthAt] = static_cast<std::uint8_t>(b[lengthAt] + delta);
    return b;
  };
  auto corruptTree = good;
  corruptTree[good.size() - 3] = 0xEE;  // inside the second tree
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no signature", {'S', 'T', 'Y'}, "signature"},
      {"wrong version",
       [&] {
         // Offset 12 is the signature's last character, so "2.5" becomes "2.6".
         auto b = good;
         b[12] = '6';
         return b;
       }(),
       "signature"},
      {"truncated index", std::vector<std::uint8_t>(good.begin(), good.begin() + kStyleSignatureLength + 5), "exceeds"},
      {"index longer than the trees", withLength(+1), "index announces"},
      {"index shorter than the trees", withLength(-1), ""},
      {"tree cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), "index announces"},
      {"corrupt tree", corruptTree, "style 'ComboStyle'"},
  };
  // A case passes only by throwing EStreamError; another exception type escapes the catch and
  // fails the test.
  for (const Case& c : cases) {
    try {
      ReadStyleStream(c.data, "test");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EStreamError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(StyleBook, FindsStylesWithoutRegardToCase) {
  RegisterStandardClasses();
  TStyleBook book(nullptr);
  auto& item = static_cast<TStyleCollectionItem&>(book.Styles.Add());
  item.ResourcesBin = WriteStyleStream(FixtureStyles());
  // ResourcesBin is filled before Loaded, and the lookups come after both.
  book.Loaded();
  ASSERT_NE(book.FindStyle("combostyle"), nullptr);
  EXPECT_EQ(book.FindStyle("COMBOSTYLE")->name, "ComboStyle");
  EXPECT_EQ(book.FindStyle("ListStyle")->tree.className, "TLayout");
  // The whole name has to match: a stored name that is a prefix of the one asked for is not
  // enough.
  EXPECT_EQ(book.FindStyle("ComboStyle1"), nullptr);
}

}  // namespace
