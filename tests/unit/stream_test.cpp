// The component stream: writer and reader agree, and malformed input gives a
// clear error that says what and where.
#include "ui/core/stream.h"

#include <gtest/gtest.h>

#include "tests/unit/test_support.h"

namespace {

using namespace ui;

// Builds a tree from the format's edge cases: a negative integer, UINT64_MAX, which no signed
// 64-bit integer holds, non-ASCII text, an empty line between two others, and a collection whose
// second item has no properties. It is three levels deep, so an empty object name and a child list
// inside another child list both get written.
ObjectNode Fixture() {
  ObjectNode root;
  root.className = "TRoot";
  root.name = "Root1";
  root.properties.push_back(MakeProperty("Count", Value::Int(-123456789)));
  root.properties.push_back(MakeProperty("Size.Width", Value::Single(12.5F)));
  root.properties.push_back(MakeProperty("Visible", Value::Bool(false)));
  root.properties.push_back(MakeProperty("Enabled", Value::Bool(true)));
  root.properties.push_back(MakeProperty("Caption", Value::String("Grüße \"x\"")));
  root.properties.push_back(MakeProperty("Align", Value::Ident("Client")));
  root.properties.push_back(MakeProperty("Kinds", Value::Set({"A", "B"})));
  root.properties.push_back(MakeProperty("Lines", Value::StringList({"1", "", "three"})));
  root.properties.push_back(MakeProperty("Data", Value::Binary({0, 1, 2, 255})));
  root.properties.push_back(MakeProperty("Color", Value::UInt(0xFF0000FF)));
  root.properties.push_back(MakeProperty("Huge", Value::UInt(UINT64_MAX)));
  PropertyList item;
  item.push_back(MakeProperty("Inner", Value::Int(1)));
  root.properties.push_back(MakeProperty("Items", Value::Collection({item, {}})));
  ObjectNode child;
  child.className = "TChild";  // unnamed, like the decoration objects of a style
  ObjectNode grandchild;
  grandchild.className = "TChild";
  grandchild.name = "Deep";
  child.children.push_back(grandchild);
  root.children.push_back(child);
  return root;
}

// Compares depth first and by position, so order counts as much as content. The function has to
// return void because ASSERT_EQ leaves by a plain return. That return ends just the current level:
// after a size mismatch in one child, the caller goes on with the next child.
void ExpectSameTree(const ObjectNode& a, const ObjectNode& b) {
  EXPECT_EQ(a.className, b.className);
  EXPECT_EQ(a.name, b.name);
  // Unequal sizes must stop the comparison here, since the loop below indexes b with a's count.
  ASSERT_EQ(a.properties.size(), b.properties.size());
  for (std::size_t i = 0; i < a.properties.size(); ++i) {
    EXPECT_EQ(a.properties[i].name, b.properties[i].name);
    EXPECT_TRUE(a.properties[i].Get() == b.properties[i].Get()) << a.properties[i].name;
  }
  ASSERT_EQ(a.children.size(), b.children.size());
  for (std::size_t i = 0; i < a.children.size(); ++i) ExpectSameTree(a.children[i], b.children[i]);
}

TEST(ComponentStream, WriteReadWriteIsIdentical) {
  const ObjectNode tree = Fixture();
  const auto bytes = WriteComponentStream(tree);
  const ObjectNode back = ReadComponentStream(bytes, "fixture");
  ExpectSameTree(tree, back);
  // Equal trees alone would not show this: what was read must also lead the writer to the same
  // encoding, byte for byte.
  EXPECT_EQ(WriteComponentStream(back), bytes);

  const auto form = testing_support::FormStream();
  ASSERT_FALSE(form.empty());
  EXPECT_EQ(WriteComponentStream(ReadComponentStream(form, "TFORM1")), form);
}

TEST(ComponentStream, ExtremeIntegersAndSinglesSurvive) {
  // INT64_MIN and INT64_MAX need all 64 bits, while 63 and -64 are the ends of what seven bits
  // hold as a signed number, the payload of one varint byte. Zero and -1 are the patterns with no
  // bit set and with all bits set.
  for (std::int64_t v :
       {INT64_MIN, INT64_MAX, std::int64_t{0}, std::int64_t{-1}, std::int64_t{63}, std::int64_t{-64}}) {
    ObjectNode n;
    n.className = "T";
    n.properties.push_back(MakeProperty("V", Value::Int(v)));
    EXPECT_EQ(ReadComponentStream(WriteComponentStream(n), "x").properties[0].Get().integer, v);
  }
}

// Taking int lets character literals and numbers stand in one list. The cast keeps the low eight
// bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> b) {
  std::vector<std::uint8_t> r;
  for (int x : b) r.push_back(static_cast<std::uint8_t>(x));
  return r;
}

// The signature fills offsets 0 to 3, so the first byte of rest is at offset 4. In {1, 'T', 0, 1,
// 'P', 99, 0, 0} the class name's length is at 4, the empty object name at 6, the property name's
// length at 7 and the value kind 99 at 9, the offset that case expects.
std::vector<std::uint8_t> WithHeader(std::initializer_list<int> rest) {
  auto r = Bytes({'U', 'I', 'F', '0'});
  auto tail = Bytes(rest);
  r.insert(r.end(), tail.begin(), tail.end());
  return r;
}

TEST(ComponentStream, MalformedStreamsAreRejectedWithWhatAndWhere) {
  const auto form = testing_support::FormStream();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    const char* message;  // part of the error text
    // A bad name is reported where its length starts, not at the offending character: the object
    // name "a-" gives 6, where its length 2 stands, although the dash is at 8. A varint that runs
    // out is reported at the end of the data: 0x80 at 10 promises another byte, so the offset is
    // 11.
    std::size_t offset;
  };
  // Class "T", name "A": 01 'T' 01 'A'.
  const std::vector<Case> cases = {
      {"empty", {}, "signature \"UIF0\" missing", 0},
      {"wrong signature", Bytes({'U', 'I', 'F', '1', 1, 'T', 0, 0, 0}), "signature \"UIF0\" missing", 0},
      {"only the signature", WithHeader({}), "unexpected end of stream", 4},
      {"form without its last byte", std::vector<std::uint8_t>(form.begin(), form.end() - 1), "unexpected end", 0},
      {"trailing data", WithHeader({1, 'T', 1, 'A', 0, 0, 0x55}), "trailing data", 10},
      {"class name not an identifier", WithHeader({1, '1', 0, 0, 0}), "invalid class name", 4},
      {"empty class name", WithHeader({0, 0, 0, 0}), "invalid class name", 4},
      {"object name not an identifier", WithHeader({1, 'T', 2, 'a', '-', 0, 0}), "invalid object name", 6},
      {"string length beyond the end", WithHeader({0x80, 0x80, 0x80, 0x80, 0x08}), "exceeds the", 4},
      {"varint too long", WithHeader({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
       "integer too large", 4},
      {"redundant varint", WithHeader({0x81, 0x00, 'T', 0, 0, 0}), "redundant encoding", 4},
      {"unknown value kind", WithHeader({1, 'T', 0, 1, 'P', 99, 0, 0}), "unknown value kind 99", 9},
      {"unsigned integer cut short", WithHeader({1, 'T', 0, 1, 'P', 11, 0x80}), "unexpected end of stream", 11},
      {"unsigned integer beyond 64 bits",
       WithHeader({1, 'T', 0, 1, 'P', 11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0}),
       "integer too large", 10},
      {"property name with empty segment", WithHeader({1, 'T', 0, 2, 'P', '.', 1, 0, 0, 0}), "invalid property name",
       7},
      {"invalid UTF-8 in a string", WithHeader({1, 'T', 0, 1, 'P', 5, 2, 0xC3, 0x28, 0, 0}), "not valid UTF-8", 10},
      {"identifier value not an identifier", WithHeader({1, 'T', 0, 1, 'P', 6, 1, '9', 0, 0}), "invalid identifier", 9},
      {"set count beyond the end", WithHeader({1, 'T', 0, 1, 'P', 7, 0x7F, 0, 0}), "set size of 127", 10},
      {"binary length beyond the end", WithHeader({1, 'T', 0, 1, 'P', 9, 0xFF, 0xFF, 0x03, 0, 0}), "binary length", 10},
      {"single cut short", WithHeader({1, 'T', 0, 1, 'P', 2, 0, 0}), "unexpected end of stream", 10},
      {"collection count beyond the end", WithHeader({1, 'T', 0, 1, 'P', 10, 50, 0, 0}), "collection size", 10},
      {"children never end", WithHeader({1, 'T', 0, 0}), "unexpected end of stream in the children", 8},
  };
  // Lengths are varints, seven bits to a byte, low group first. The binary length 0xFF 0xFF 0x03
  // is 127 + 127 * 128 + 3 * 16384 = 65535 with two bytes left, so a length has to be checked
  // against the rest of the stream. 0x81 0x00 is 1 in two bytes; accepting it would give one tree
  // two encodings and break the byte-for-byte round trip.
  for (const Case& c : cases) {
    try {
      ReadComponentStream(c.data, "TEST");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EStreamError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
      // Zero means that the offset is not compared. The cut form needs this, as its end depends on
      // the size of the form.
      if (c.offset != 0) {
        EXPECT_EQ(e.Offset(), c.offset) << c.name << ": " << e.what();
      }
      EXPECT_EQ(e.Source(), "TEST");
    }
  }
}

TEST(ComponentStream, EveryTruncationOfTheFormIsRejected) {
  const auto form = testing_support::FormStream();
  // The loop ends before form.size(), because the uncut form is valid.
  for (std::size_t n = 0; n < form.size(); ++n) {
    const std::vector<std::uint8_t> cut(form.begin(), form.begin() + static_cast<long>(n));
    EXPECT_THROW(ReadComponentStream(cut, "TFORM1"), EStreamError) << "cut at " << n;
  }
}

TEST(ComponentStream, ErrorsNameTheObjectPath) {
  // Root "Form1" with a child "Box" whose property has an unknown kind.
  auto data = WithHeader({2, 'T', 'F', 5, 'F', 'o', 'r', 'm', '1', 0, 2, 'T', 'B', 3, 'B', 'o', 'x', 1, 'P', 42});
  try {
    ReadComponentStream(data, "TEST");
    FAIL() << "no error";
  } catch (const EStreamError& e) {
    // The path joins object names with dots. The property is not part of it and appears in the
    // message instead.
    EXPECT_EQ(e.Path(), "Form1.Box");
    EXPECT_NE(std::string(e.what()).find("property 'P'"), std::string::npos) << e.what();
  }
}

TEST(ComponentStream, NestingIsBounded) {
  // 100 nested unnamed objects: deeper than any stored tree may go.
  std::vector<std::uint8_t> data = Bytes({'U', 'I', 'F', '0'});
  // One round writes a name length of 1, 'T', an empty object name and the end of the properties.
  // The child list stays open, so the next round's object becomes a child of this one.
  for (int i = 0; i < 100; ++i) {
    for (std::uint8_t b : {std::uint8_t{1}, std::uint8_t{'T'}, std::uint8_t{0}, std::uint8_t{0}}) data.push_back(b);
  }
  for (int i = 0; i < 101; ++i) data.push_back(0);
  try {
    ReadComponentStream(data, "TEST");
    FAIL() << "no error";
  } catch (const EStreamError& e) {
    // Other malformed input throws the same type, so the text is what tells the depth limit from a
    // stream that merely ends too early.
    EXPECT_NE(std::string(e.what()).find("nested deeper"), std::string::npos) << e.what();
  }
}

}  // namespace

namespace {

TEST(StreamNames, IdentifiersAndUtf8AreCheckedAtEveryPosition) {
  struct Case {
    // A std::string rather than a C string, so that the case with a zero byte in the middle keeps
    // all 12 characters.
    std::string text;
    bool identifier;
    bool utf8;
  };
  const std::string longName = "TButtonStyleObject_With_A_Long_Name_0123456789";
  // The long names differ from a valid identifier in the last character alone, so a check that
  // stops early would accept them. The literal after \x80 is split in two because the letters a to
  // f would otherwise be read as more hex digits of the escape.
  const std::vector<Case> cases = {
      {"", false, true},
      {"a", true, true},
      {"_9", true, true},
      {"9a", false, true},
      {"Size.Width", false, true},
      {"a b", false, true},
      {longName, true, true},
      {longName + "-", false, true},
      {longName + "\x7F", false, true},
      {"caf\xC3\xA9", false, true},
      // Bad bytes after runs of plain ASCII of every length around eight.
      {"abcdefg\x80", false, false},
      {"abcdefgh\x80", false, false},
      {"abcdefghi\x80", false, false},
      {"abcdefghijklmnop\xFF", false, false},
      {"abcdefghijklmnop\xC3", false, false},                 // cut short
      {"abcdefghijklmnop\xC3\xA9xyz", false, true},           // fine, ASCII resumes
      {"abcdefghijklmnop\xC0\xAFxyzabcdefgh", false, false},  // overlong
      {"abcdefgh\xED\xA0\x80", false, false},                 // a surrogate
      {"abcdefgh\xF0\x9F\x98\x80"
       "abcdefgh",
       false, true},
      {std::string("abcdefgh\0ijk", 12), false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::IsIdentifier(c.text), c.identifier) << '"' << c.text << '"';
    EXPECT_EQ(ui::IsValidUtf8(c.text), c.utf8) << '"' << c.text << '"';
  }
  // Tries each byte value in first and in second place, where the rules differ for digits: "0" is
  // refused and "x0" accepted. Values from 128 up may become negative as char and must still be
  // refused.
  for (int b = 0; b < 256; ++b) {
    const char ch = static_cast<char>(b);
    const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
    const bool digit = b >= '0' && b <= '9';
    EXPECT_EQ(ui::IsIdentifier(std::string(1, ch)), letter) << b;
    EXPECT_EQ(ui::IsIdentifier("x" + std::string(1, ch)), letter || digit) << b;
  }
}

}  // namespace
