// Choice of the link entry for a scale, and of a button image's link set from
// its stored conditions.
#include "ui/styles/linkchoice.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "ui/controls/styleobjects.h"
#include "ui/core/scalechoice.h"
#include "ui/styles/trigger.h"

namespace {

using namespace ui;

TEST(LinkChoice, NearestEntryAndTiesGoToTheLargerScale) {
  const std::vector<float> entries = {1.0F, 1.5F, 2.0F};
  const std::vector<std::pair<float, int>> cases = {
      {1.0F, 0}, {1.25F, 1}, {1.5F, 1}, {1.75F, 2}, {2.0F, 2}, {2.5F, 2},
      {3.0F, 2}, {0.5F, 0},  {1.2F, 0}, {1.3F, 1},  {1.7F, 1}, {1.8F, 2},
  };
  for (const auto& [scale, expected] : cases) {
    EXPECT_EQ(ChooseLinkEntry(entries, scale), expected) << "scale " << scale;
    EXPECT_EQ(ChooseNearestScale(entries, scale), expected) << "scale " << scale;
  }
}

// A window scale picks the bitmap version, the version's scale picks the
// entry: with versions and entries at 1.0, 1.5 and 2.0 both agree.
TEST(LinkChoice, WindowScaleToVersionToEntry) {
  const std::vector<float> versions = {1.0F, 1.5F, 2.0F};
  const std::vector<float> entries = {1.0F, 1.5F, 2.0F};
  const std::vector<std::pair<float, float>> cases = {
      {1.0F, 1.0F}, {1.25F, 1.5F}, {1.5F, 1.5F}, {1.75F, 2.0F}, {2.0F, 2.0F}, {2.5F, 2.0F}, {3.0F, 2.0F},
  };
  for (const auto& [window, expected] : cases) {
    const float version = BitmapVersionScale(versions, window);
    EXPECT_EQ(version, expected) << "window scale " << window;
    EXPECT_EQ(entries[static_cast<std::size_t>(ChooseLinkEntry(entries, version))], expected)
        << "window scale " << window;
  }
  // A bitmap without a 1.5 version: at 1.5 the 2.0 version (a tie) and so the
  // 2.0 entry, although the link set has a 1.5 one.
  EXPECT_EQ(BitmapVersionScale({1.0F, 2.0F}, 1.5F), 2.0F);
  EXPECT_EQ(ChooseLinkEntry(entries, BitmapVersionScale({1.0F, 2.0F}, 1.5F)), 2);
  EXPECT_EQ(BitmapVersionScale({2.0F, 1.0F}, 1.2F), 1.0F);
  EXPECT_EQ(BitmapVersionScale({}, 1.75F), 1.75F);
}

TEST(LinkChoice, EntriesInAnyOrderAndNone) {
  EXPECT_EQ(ChooseLinkEntry({2.0F, 1.0F, 1.5F}, 1.25F), 2);
  EXPECT_EQ(ChooseLinkEntry({2.0F, 1.0F, 1.5F}, 1.75F), 0);
  EXPECT_EQ(ChooseLinkEntry({1.0F}, 3.0F), 0);
  EXPECT_EQ(ChooseLinkEntry({}, 1.0F), -1);
  EXPECT_EQ(ChooseNearestScale({}, 1.0F), -1);
}

// Stored scales may be any float: infinite, huge or NaN ones neither
// overflow nor win over a sound entry nearer the target.
TEST(LinkChoice, ScalesOfAnyMagnitude) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(ChooseNearestScale(std::vector<float>{-inf, 1.0F, inf}, 1.0F), 1);
  EXPECT_EQ(ChooseNearestScale(std::vector<float>{1.0F, 3e38F}, 1.5F), 0);
  EXPECT_EQ(ChooseNearestScale(std::vector<float>{nan, 2.0F}, 1.75F), 1);
  EXPECT_EQ(ChooseNearestScale(std::vector<float>{1.0F, 2.0F}, -inf), 0);
  EXPECT_EQ(ChooseNearestScale(std::vector<float>{1.0F, 2.0F}, inf), 1);
  EXPECT_EQ(ChooseLinkEntry({-3e38F, 1.5F}, nan), 1);  // NaN counts as 0: 1.5 is nearer
  EXPECT_EQ(ScaleDpi(inf), 1000000000L);
  EXPECT_EQ(ScaleDpi(-inf), -1000000000L);
  EXPECT_EQ(ScaleDpi(nan), 0L);
}

TEST(Trigger, ParsesTermsAndRejectsMalformedText) {
  const auto t = TTrigger::Parse(" IsMouseOver = true ;IsPressed=FALSE;");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->terms, (std::vector<std::pair<std::string, bool>>{{"IsMouseOver", true}, {"IsPressed", false}}));
  for (const char* bad : {"", ";", "IsMouseOver", "IsMouseOver=Yes", "=True", "IsMouseOver=True;Pressed"}) {
    EXPECT_FALSE(TTrigger::Parse(bad).has_value()) << bad;
  }
}

TEST(Trigger, UnknownPropertiesNeverHold) {
  const auto t = TTrigger::Parse("IsSelected=False");
  ASSERT_TRUE(t.has_value());
  const TStateQuery none = [](std::string_view) { return std::optional<bool>{}; };
  const TStateQuery notSelected = [](std::string_view p) {
    return p == "IsSelected" ? std::optional<bool>{false} : std::nullopt;
  };
  EXPECT_FALSE(TriggerHolds(*t, none));
  EXPECT_TRUE(TriggerHolds(*t, notSelected));
}

TEST(Trigger, ButtonLinkTruthTable) {
  struct Row {
    bool over, pressed, focused;
    TButtonLinkKind expected;
  };
  using K = TButtonLinkKind;
  const std::vector<Row> table = {
      {false, false, false, K::Normal}, {false, false, true, K::Focused},
      {false, true, false, K::Normal},  // pressed with the pointer away
      {false, true, true, K::Focused},  {true, false, false, K::Hot},
      {true, false, true, K::Hot},  // hot wins over focused
      {true, true, false, K::Pressed},  {true, true, true, K::Pressed},
  };
  // The conditions a button image starts from, as the product stores them.
  const TButtonStyleObject image(nullptr);
  std::array<TTrigger, 4> conditions;
  for (TButtonLinkKind kind : {K::Normal, K::Hot, K::Focused, K::Pressed}) {
    const auto i = static_cast<std::size_t>(kind);
    ASSERT_EQ(image.Condition(kind), kDefaultButtonConditions[i]);
    const std::optional<TTrigger> parsed = TTrigger::Parse(image.Condition(kind));
    ASSERT_TRUE(parsed.has_value()) << image.Condition(kind);
    conditions[i] = *parsed;
  }
  for (const Row& r : table) {
    const std::map<std::string_view, bool> values = {
        {"IsMouseOver", r.over}, {"IsPressed", r.pressed}, {"IsFocused", r.focused}};
    const TStateQuery state = [&values](std::string_view p) -> std::optional<bool> {
      const auto it = values.find(p);
      if (it == values.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(ChooseButtonLink(conditions, state), r.expected)
        << "over " << r.over << " pressed " << r.pressed << " focused " << r.focused;
    EXPECT_EQ(ChooseButtonLink(DefaultButtonConditions(), state), r.expected);
  }
}

}  // namespace
