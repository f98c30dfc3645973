// Type-ahead in lists: the case fold and the UTF-8 and UTF-16 readings it
// rests on, the choice of entry from what is typed and when, and the combo
// box and the list box of the real form moving by typed characters exactly
// as they move by arrow keys.
#include "ui/controls/typeahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/unit/app_fixture.h"
#include "ui/controls/combobox.h"
#include "ui/controls/listbox.h"
#include "ui/core/textcase.h"

namespace {

using namespace ui;

// --- the case fold ----------------------------------------------------------

TEST(FoldCase, CapitalLettersFoldToTheirSmallOnesAndEverythingElseStays) {
  const std::pair<char32_t, char32_t> cases[] = {
      // Basic Latin: letters only, the neighbours of A and Z stay.
      {U'A', U'a'},
      {U'Z', U'z'},
      {U'@', U'@'},
      {U'[', U'['},
      {U'a', U'a'},
      {U'4', U'4'},
      // Latin-1: the capitals around the multiplication sign, sharp s and y
      // with diaeresis have no capital here, the micro sign is Greek mu.
      {0xB5, 0x3BC},
      {0xC0, 0xE0},
      {0xC9, 0xE9},
      {0xD6, 0xF6},
      {0xD7, 0xD7},
      {0xD8, 0xF8},
      {0xDE, 0xFE},
      {0xDF, 0xDF},
      {0xE9, 0xE9},
      {0xF7, 0xF7},
      {0xFF, 0xFF},
      // Latin Extended-A: even capitals, then odd ones from L with acute, and
      // the letters in between that stand alone.
      {0x100, 0x101},
      {0x101, 0x101},
      {0x12E, 0x12F},
      {0x130, U'i'},
      {0x131, 0x131},
      {0x132, 0x133},
      {0x136, 0x137},
      {0x138, 0x138},
      {0x139, 0x13A},
      {0x13A, 0x13A},
      {0x147, 0x148},
      {0x148, 0x148},
      {0x149, 0x149},
      {0x14A, 0x14B},
      {0x152, 0x153},
      {0x176, 0x177},
      {0x177, 0x177},
      {0x178, 0xFF},
      {0x179, 0x17A},
      {0x17D, 0x17E},
      {0x17E, 0x17E},
      {0x17F, U's'},
      // Beyond the covered blocks nothing folds.
      {0x180, 0x180},
      {0x181, 0x181},
      {0x1E9E, 0x1E9E},
      {0x10400, 0x10400},
      // Greek: the accented capitals, the two runs of capitals around the
      // gap at U+03A2, final sigma, symbol forms, archaic pairs.
      {0x370, 0x371},
      {0x376, 0x377},
      {0x37F, 0x3F3},
      {0x386, 0x3AC},
      {0x388, 0x3AD},
      {0x38A, 0x3AF},
      {0x38C, 0x3CC},
      {0x38E, 0x3CD},
      {0x38F, 0x3CE},
      {0x390, 0x390},
      {0x391, 0x3B1},
      {0x3A1, 0x3C1},
      {0x3A2, 0x3A2},
      {0x3A3, 0x3C3},
      {0x3A9, 0x3C9},
      {0x3AB, 0x3CB},
      {0x3B1, 0x3B1},
      {0x3C2, 0x3C3},
      {0x3C3, 0x3C3},
      {0x3CF, 0x3D7},
      {0x3D0, 0x3B2},
      {0x3D1, 0x3B8},
      {0x3D5, 0x3C6},
      {0x3D6, 0x3C0},
      {0x3D8, 0x3D9},
      {0x3EE, 0x3EF},
      {0x3F0, 0x3BA},
      {0x3F1, 0x3C1},
      {0x3F4, 0x3B8},
      {0x3F5, 0x3B5},
      {0x3F7, 0x3F8},
      {0x3F9, 0x3F2},
      {0x3FA, 0x3FB},
      {0x3FD, 0x37B},
      {0x3FF, 0x37D},
      // Cyrillic: the capitals with their small letters 0x50 and 0x20 on, the
      // pairs of the historic and the supplement letters, palochka.
      {0x400, 0x450},
      {0x401, 0x451},
      {0x40F, 0x45F},
      {0x410, 0x430},
      {0x416, 0x436},
      {0x42F, 0x44F},
      {0x430, 0x430},
      {0x436, 0x436},
      {0x451, 0x451},
      {0x460, 0x461},
      {0x480, 0x481},
      {0x482, 0x482},
      {0x48A, 0x48B},
      {0x4BE, 0x4BF},
      {0x4C0, 0x4CF},
      {0x4C1, 0x4C2},
      {0x4C2, 0x4C2},
      {0x4CD, 0x4CE},
      {0x4CF, 0x4CF},
      {0x4D0, 0x4D1},
      {0x52E, 0x52F},
      {0x530, 0x530},
      {0x531, 0x531},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(FoldCase(in)), static_cast<std::uint32_t>(out))
        << std::hex << "U+" << static_cast<std::uint32_t>(in);
  }
}

TEST(FoldCase, AFoldedCodePointFoldsToItself) {
  // Through the whole covered range and a little past it: whatever a letter
  // folds to is its own fold, so that typed text and entries meet.
  for (char32_t c = 0; c < 0x600; ++c) {
    const char32_t once = FoldCase(c);
    EXPECT_EQ(static_cast<std::uint32_t>(FoldCase(once)), static_cast<std::uint32_t>(once))
        << std::hex << "U+" << static_cast<std::uint32_t>(c);
  }
}

// --- reading UTF-8 and UTF-16 ------------------------------------------------

TEST(NextCodePoint, ReadsEachSequenceAndOneByteOfEachBadOne) {
  struct Case {
    std::string_view text;
    std::vector<std::uint32_t> points;
  };
  const Case cases[] = {
      {"a4", {U'a', U'4'}},
      {"\xC3\x89t\xC3\xA9", {0xC9, U't', 0xE9}},  // Été
      {"\xD0\x96", {0x416}},                      // Ж
      {"\xE2\x82\xAC", {0x20AC}},                 // euro sign
      {"\xF0\x9D\x84\x9E!", {0x1D11E, U'!'}},     // an astral code point
      {"\xF4\x8F\xBF\xBF", {0x10FFFF}},           // the last one
      {"\x80"
       "a",
       {0xFFFD, U'a'}},                                        // a stray continuation byte
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},                          // overlong
      {"\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},              // overlong, three bytes
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},              // a surrogate
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
      {"\xE2\x82", {0xFFFD, 0xFFFD}},                          // cut off at the end
      {"\xE2"
       "a",
       {0xFFFD, U'a'}},  // cut off by an ASCII byte
      {"\xFF", {0xFFFD}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> got;
    for (std::size_t pos = 0; pos < c.text.size();) got.push_back(NextCodePoint(c.text, pos));
    EXPECT_EQ(got, c.points) << "case " << &c - cases;
  }
}

TEST(Utf16Joiner, JoinsSurrogatePairsAndDropsLoneSurrogates) {
  struct Case {
    const char* what;
    std::u16string units;
    std::vector<std::uint32_t> points;
  };
  const Case cases[] = {
      {"plain units", u"4\u00E9\u0416", {U'4', 0xE9, 0x416}},
      {"a pair", {0xD834, 0xDD1E}, {0x1D11E}},
      {"the last pair", {0xDBFF, 0xDFFF}, {0x10FFFF}},
      {"the first pair", {0xD800, 0xDC00}, {0x10000}},
      {"a lone low surrogate", {0xDD1E, u'a'}, {U'a'}},
      {"a high surrogate followed by a plain unit", {0xD834, u'a', 0xDD1E}, {U'a'}},
      {"a high surrogate replaced by another", {0xD800, 0xD834, 0xDD1E}, {0x1D11E}},
      {"two pairs in a row", {0xD834, 0xDD1E, 0xD83D, 0xDE00}, {0x1D11E, 0x1F600}},
  };
  for (const Case& c : cases) {
    TUtf16Joiner joiner;
    std::vector<std::uint32_t> got;
    for (const char16_t unit : c.units) {
      if (const auto point = joiner.Add(unit)) got.push_back(*point);
    }
    EXPECT_EQ(got, c.points) << c.what;
  }
}

// --- the choice of entry -----------------------------------------------------

struct Typed {
  char32_t ch;
  std::uint32_t ms;
};

struct TypeAheadCase {
  const char* what;
  std::vector<std::string> entries;
  int current;
  std::vector<Typed> typed;
  // The current entry after each character (the entry chosen, or the one
  // before when nothing matched).
  std::vector<int> after;
};

TEST(TypeAhead, ChoosesTheEntryFromWhatIsTypedAndWhen) {
  const std::vector<std::string> form = {"123", "234", "345", "456", "567", "789", "890"};
  const TypeAheadCase cases[] = {
      {"one character", form, 0, {{U'4', 1000}}, {3}},
      {"a prefix typed quickly", form, 0, {{U'4', 1000}, {U'5', 1100}}, {3, 3}},
      {"a prefix that the first character already chose differently",
       {"4a", "45", "456"},
       -1,
       {{U'4', 0}, {U'5', 10}, {U'6', 20}},
       {0, 1, 2}},
      {"a prefix keeps the current entry while it matches", {"ab", "abc", "ab2"}, 1, {{U'a', 0}, {U'b', 5}}, {2, 2}},
      {"a pause just short of the limit continues", form, 0, {{U'4', 5000}, {U'5', 5999}}, {3, 3}},
      {"a pause of the limit starts again", form, 0, {{U'4', 5000}, {U'5', 6000}}, {3, 4}},
      {"the limit counts from the last character", form, 0, {{U'4', 0}, {U'5', 900}, {U'6', 1800}}, {3, 3, 3}},
      {"a clock that wraps around", form, 0, {{U'4', 0xFFFFFF00U}, {U'5', 0x10}}, {3, 3}},
      {"a clock that went back is a pause", form, 0, {{U'4', 5000}, {U'5', 4999}}, {3, 4}},
      {"a repeated character cycles past the end",
       {"3a", "x", "3b", "3c"},
       0,
       {{U'3', 0}, {U'3', 100}, {U'3', 200}},
       {2, 3, 0}},
      {"a repeated character after pauses too", {"3a", "x", "3b"}, 0, {{U'3', 0}, {U'3', 5000}}, {2, 0}},
      {"a repeated character is not a prefix",
       {"3", "33", "4", "333"},
       -1,
       {{U'3', 0}, {U'3', 100}, {U'3', 200}, {U'3', 300}},
       {0, 1, 3, 0}},
      {"one character from no entry takes the first", {"b", "a1", "a2"}, -1, {{U'a', 0}}, {1}},
      {"one character moves past the current entry", {"a1", "a2"}, 0, {{U'a', 0}}, {1}},
      {"the only match stays", form, 3, {{U'4', 0}}, {3}},
      {"the search goes round to entries before the current one", form, 5, {{U'2', 0}}, {1}},
      {"nothing matches", form, 2, {{U'x', 0}}, {2}},
      {"nothing matches a prefix gone wrong until a pause", form, 2, {{U'x', 0}, {U'4', 100}, {U'4', 1100}}, {2, 2, 3}},
      {"a prefix gone wrong", form, 0, {{U'4', 0}, {U'9', 100}}, {3, 3}},
      {"an empty list", {}, -1, {{U'4', 0}}, {-1}},
      {"a current entry out of range", form, 99, {{U'4', 0}}, {3}},
      {"case: Latin", {"apple", "Banana", "cherry"}, 0, {{U'b', 0}, {U'A', 10}, {U'N', 20}}, {1, 1, 1}},
      {"case: Latin-1 É and é",
       {"apple",
        "\xC3\x89"
        "clair",
        "\xC3\xA9"
        "cu"},
       0,
       {{0xE9, 0}, {0xC9, 5000}},
       {1, 2}},
      {"case: a prefix across É",
       {"\xC3\xA9"
        "cu",
        "\xC3\x89"
        "clair"},
       -1,
       {{0xC9, 0}, {U'C', 10}, {U'L', 20}},
       {0, 0, 1}},
      {"case: Cyrillic Ж and ж",
       {"apple", "\xD0\xB6\xD1\x83\xD0\xBA", "\xD0\x96\xD0\xB0\xD0\xB1\xD0\xB0"},
       0,
       {{0x416, 0}, {0x436, 100}},
       {1, 2}},
      {"case: Greek sigma, final sigma", {"alpha", "\xCE\xA3\xCE\xB9"}, 0, {{0x3C2, 0}}, {1}},
      {"case: Latin Extended-A",
       {"x",
        "\xC5\xBB"
        "ubr"},
       0,
       {{0x17C, 0}},
       {1}},
      {"an astral code point", {"a", "\xF0\x9D\x84\x9E clef", "b"}, 0, {{0x1D11E, 0}, {U' ', 10}}, {1, 1}},
      {"an astral code point is not its surrogates", {"a", "\xF0\x9D\x84\x9E"}, 0, {{0xD834, 0}}, {0}},
      {"a bad byte in an entry matches nothing",
       {"\xFF"
        "4",
        "45"},
       -1,
       {{U'4', 0}},
       {1}},
      {"typed past an entry's end", {"4", "45"}, -1, {{U'4', 0}, {U'5', 1}}, {0, 1}},
  };
  for (const TypeAheadCase& c : cases) {
    std::vector<std::string_view> entries(c.entries.begin(), c.entries.end());
    TTypeAhead typeAhead;
    int current = c.current;
    std::vector<int> after;
    for (const Typed& t : c.typed) {
      const int chosen = typeAhead.Type(t.ch, t.ms, entries, current);
      if (chosen >= 0) current = chosen;
      after.push_back(current);
    }
    EXPECT_EQ(after, c.after) << c.what;
  }
}

TEST(TypeAhead, AnswersMinusOneForNoMatchAndResetForgetsThePrefix) {
  const std::vector<std::string_view> entries = {"45", "46", "5"};
  TTypeAhead typeAhead;
  EXPECT_EQ(typeAhead.Type(U'x', 0, entries, 1), -1);
  EXPECT_EQ(typeAhead.Type(U'4', 10, entries, 1), -1);  // "x4"
  typeAhead.Reset();
  EXPECT_EQ(typeAhead.Type(U'4', 20, entries, 1), 0);  // "4", after the current entry
  EXPECT_EQ(typeAhead.Type(U'6', 30, entries, 0), 1);  // "46"
}

// --- the real form's controls ------------------------------------------------

class TypeAheadOnForm1 : public Form1Fixture {
 protected:
  void SetUp() override {
    Form1Fixture::SetUp();
    if (form_ == nullptr) return;
    form_->ComboBox1->OnChange = [this](TObject*) { ++comboChanges_; };
    form_->ListBox1->OnChange = [this](TObject*) { ++listChanges_; };
    // Painted once: every control has taken its style.
    TBitmap frame(640, 480);
    TCanvas canvas(frame, 1.0F);
    form_->PaintRoot(canvas);
  }

  // What one input did: the change notifications, the accessibility events
  // (as "event name" lines) and the rectangles asked to be painted again, in
  // the form's window and in an open drop-down's.
  struct Effects {
    int comboChanges = 0;
    int listChanges = 0;
    std::string events;
    std::vector<TRectF> formPaints;
    std::vector<TRectF> popupPaints;
    bool operator==(const Effects&) const = default;
    friend void PrintTo(const Effects& e, std::ostream* os) {
      *os << "{changes " << e.comboChanges << "/" << e.listChanges << ", events \"" << e.events << "\", "
          << e.formPaints.size() << " form paints, " << e.popupPaints.size() << " popup paints}";
    }
  };
  Effects Take() {
    static const char* const kNames[] = {"focus", "selection", "value", "show", "hide", "state", "name"};
    Effects e{comboChanges_, listChanges_, {}, {}, {}};
    for (const auto& r : windows_.accessibilityEvents) {
      auto element = TAccElement::Find(*form_, r.id);
      e.events += std::string(kNames[static_cast<int>(r.event)]) + " " + (element ? element->Name() : "?") + "\n";
    }
    windows_.accessibilityEvents.clear();
    comboChanges_ = listChanges_ = 0;
    if (auto* window = dynamic_cast<HeadlessNativeWindow*>(form_->Native()))
      std::swap(e.formPaints, window->invalidated);
    if (windows_.openPopup != nullptr) {
      if (auto* window = dynamic_cast<HeadlessNativeWindow*>(windows_.openPopup->Native())) {
        std::swap(e.popupPaints, window->invalidated);
      }
    }
    return e;
  }
  void Type(std::u32string_view text, std::uint32_t& ms) {
    for (const char32_t ch : text) {
      form_->KeyChar(ch, ms);
      ms += 150;
    }
  }

  int comboChanges_ = 0;
  int listChanges_ = 0;
};

TEST_F(TypeAheadOnForm1, TypingIntoTheClosedComboBoxSelectsAsArrowKeysDo) {
  TComboBox& combo = *form_->ComboBox1;
  form_->SetFocused(&combo);
  combo.SetItemIndex(0);
  Take();
  std::uint32_t ms = 10000;
  Type(U"45", ms);
  EXPECT_EQ(combo.Text(), "456");
  const Effects typed = Take();
  EXPECT_EQ(typed.comboChanges, 1);
  EXPECT_EQ(typed.events, "value ComboBox1\n");
  EXPECT_FALSE(typed.formPaints.empty());

  // One character from "345" to "456" does exactly what Down does.
  combo.SetItemIndex(2);
  Take();
  form_->KeyDown(TKey::Down, 0);
  ASSERT_EQ(combo.ItemIndex(), 3);
  const Effects arrow = Take();
  combo.SetItemIndex(2);
  Take();
  ms += 5000;
  EXPECT_TRUE(form_->KeyChar(U'4', ms));
  ASSERT_EQ(combo.ItemIndex(), 3);
  EXPECT_EQ(Take(), arrow);
  EXPECT_EQ(arrow.comboChanges, 1);

  // Nothing matches: nothing changes and nothing is sent or painted.
  ms += 5000;
  form_->KeyChar(U'x', ms);
  EXPECT_EQ(combo.ItemIndex(), 3);
  EXPECT_EQ(Take(), Effects{});
  // Nor for the entry that is already current.
  ms += 5000;
  form_->KeyChar(U'4', ms);
  EXPECT_EQ(combo.ItemIndex(), 3);
  EXPECT_EQ(Take(), Effects{});
}

TEST_F(TypeAheadOnForm1, TypingIntoTheOpenComboBoxMovesTheHighlightAsArrowKeysDo) {
  TComboBox& combo = *form_->ComboBox1;
  TListBox& list = *combo.ListBox();
  form_->SetFocused(&combo);
  combo.SetItemIndex(0);
  form_->KeyDown(TKey::Down, ssAlt);
  ASSERT_TRUE(combo.DroppedDown());
  Take();
  std::uint32_t ms = 10000;
  Type(U"45", ms);
  EXPECT_EQ(list.Highlight(), 3);
  EXPECT_EQ(combo.ItemIndex(), 0);  // chosen only when the drop-down closes
  const Effects typed = Take();
  EXPECT_EQ(typed.comboChanges, 0);
  EXPECT_EQ(typed.events, "focus 456\nselection 456\n");
  EXPECT_FALSE(typed.popupPaints.empty());

  // One character from "345" to "456" does exactly what Down does.
  list.SetHighlight(2);
  Take();
  form_->KeyDown(TKey::Down, 0);
  ASSERT_EQ(list.Highlight(), 3);
  const Effects arrow = Take();
  list.SetHighlight(2);
  Take();
  ms += 5000;
  form_->KeyChar(U'4', ms);
  ASSERT_EQ(list.Highlight(), 3);
  EXPECT_EQ(Take(), arrow);

  ms += 5000;
  form_->KeyChar(U'x', ms);
  EXPECT_EQ(Take(), Effects{});

  // Return chooses the highlighted row: one change.
  form_->KeyDown(TKey::Return, 0);
  EXPECT_FALSE(combo.DroppedDown());
  EXPECT_EQ(combo.Text(), "456");
  EXPECT_EQ(Take().comboChanges, 1);
}

TEST_F(TypeAheadOnForm1, TypingIntoTheListBoxSelectsAsArrowKeysDo) {
  TListBox& list = *form_->ListBox1;
  for (const char* text : {"Alpha", "\xC3\x89t\xC3\xA9", "\xD0\x96\xD1\x83\xD0\xBA", "456", "Beta"}) {
    list.Items().Add(text);
  }
  list.SetItemIndex(0);
  form_->SetFocused(&list);
  TBitmap frame(640, 480);
  TCanvas canvas(frame, 1.0F);
  form_->PaintRoot(canvas);
  Take();

  std::uint32_t ms = 10000;
  Type(U"45", ms);
  EXPECT_EQ(list.ItemIndex(), 4);
  const Effects typed = Take();
  EXPECT_EQ(typed.listChanges, 1);
  EXPECT_EQ(typed.events, "selection 456\n");
  EXPECT_FALSE(typed.formPaints.empty());

  // Letter case aside, beyond ASCII.
  ms += 5000;
  Type(U"\u00E9", ms);
  EXPECT_EQ(list.ItemIndex(), 2);
  ms += 5000;
  Type(U"\u0436", ms);
  EXPECT_EQ(list.ItemIndex(), 3);
  Take();

  // One character from "Жук" to "456" does exactly what Down does.
  list.SetItemIndex(3);
  Take();
  form_->KeyDown(TKey::Down, 0);
  ASSERT_EQ(list.ItemIndex(), 4);
  const Effects arrow = Take();
  list.SetItemIndex(3);
  Take();
  ms += 5000;
  form_->KeyChar(U'4', ms);
  ASSERT_EQ(list.ItemIndex(), 4);
  EXPECT_EQ(Take(), arrow);
  EXPECT_EQ(arrow.listChanges, 1);

  ms += 5000;
  form_->KeyChar(U'q', ms);
  EXPECT_EQ(list.ItemIndex(), 4);
  EXPECT_EQ(Take(), Effects{});
}

TEST_F(TypeAheadOnForm1, ControlCharactersAndNonCodePointsAreNotText) {
  TComboBox& combo = *form_->ComboBox1;
  // An entry for each character below, so that a character let through would move.
  for (const char* text : {"\t", "\x1B", "\x7F", "\xC2\x85", " x"}) combo.Items().Add(text);
  form_->SetFocused(&combo);
  combo.SetItemIndex(0);
  Take();
  std::uint32_t ms = 10000;
  for (const char32_t ch : {U'\b', U'\t', U'\r', U'\x1B', U'\x7F', U'\x85', char32_t{0xD834}, char32_t{0x110000}}) {
    ms += 5000;
    EXPECT_FALSE(form_->KeyChar(ch, ms)) << static_cast<std::uint32_t>(ch);
  }
  EXPECT_EQ(combo.ItemIndex(), 0);
  EXPECT_EQ(Take(), Effects{});
  // A space is text.
  ms += 5000;
  EXPECT_TRUE(form_->KeyChar(U' ', ms));
  EXPECT_EQ(combo.Text(), " x");
}

TEST_F(TypeAheadOnForm1, TypedCharactersGoToTheFocusedControlOnly) {
  form_->SetFocused(form_->Button1);
  form_->ComboBox1->SetItemIndex(0);
  Take();
  EXPECT_FALSE(form_->KeyChar(U'4', 1000));
  EXPECT_EQ(form_->ComboBox1->ItemIndex(), 0);
  form_->SetFocused(nullptr);
  EXPECT_FALSE(form_->KeyChar(U'4', 2000));
  EXPECT_EQ(form_->ComboBox1->ItemIndex(), 0);
  EXPECT_EQ(Take().comboChanges, 0);
}

}  // namespace
