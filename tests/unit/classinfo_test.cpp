// Class descriptions reach the right members for every kind of accessor,
// also when the described class does not start with its TObject part and
// when the object is of a class derived from the one that described them.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ui/core/component.h"

namespace ui {

enum class TShade { Light, Dark, Vivid };

template <>
struct EnumTraits<TShade> {
  static constexpr std::string_view kTypeName = "TShade";
  static constexpr std::array<std::string_view, 3> kNames = {"Light", "Dark", "Vivid"};
};

}  // namespace ui

namespace {

using namespace ui;

// Puts a polymorphic base with data ahead of the TObject part, so that a
// member's place seen from TObject differs from its place in the class.
struct Ballast {
  virtual ~Ballast() = default;
  int ballast[3] = {7, 7, 7};
};

class TProbe : public Ballast, public TComponent {
  UI_CLASS(TProbe)

  explicit TProbe(TComponent* owner) : TComponent(owner) {}

  int Count = 0;
  std::uint32_t Tint = 0;
  TShade Shade = TShade::Light;
  TSet<TShade> Shades;
  std::vector<std::string> Lines;
  TPosition Where;
  TNotifyEvent OnPing;
  TComponent* Partner = nullptr;
  std::vector<TPropEffect> changes;
  std::vector<TObject*> pings;

  const std::string& Label() const { return label_; }
  void SetLabel(const std::string& v) { label_ = v; }
  TSizeF& Extent() { return extent_; }
  TComponent* Buddy() const { return buddy_; }
  void SetBuddy(TComponent* c) { buddy_ = c; }
  void Pinged(TObject* sender) { pings.push_back(sender); }

  void PropertyChanged(TPropEffect effect) override { changes.push_back(effect); }

 private:
  std::string label_;
  TSizeF extent_;
  TComponent* buddy_ = nullptr;
};

const ClassInfo& TProbe::StaticClass() {
  static const ClassInfo info = DescribeClass<TProbe, TComponent>("TProbe", [](auto& b) {
    b.Prop("Count", &TProbe::Count, TPropEffect::Relayout);
    b.Prop("Label", &TProbe::Label, &TProbe::SetLabel, TPropEffect::Repaint);
    b.Color("Tint", &TProbe::Tint, TPropEffect::Repaint);
    b.Prop("Shade", &TProbe::Shade);
    b.Prop("Shades", &TProbe::Shades);
    b.Prop("Lines", &TProbe::Lines);
    b.Object("Where", &TProbe::Where);
    b.Object("Extent", &TProbe::Extent);
    b.Ref("Buddy", &TProbe::Buddy, &TProbe::SetBuddy);
    b.Event("OnPing", &TProbe::OnPing);
    b.Field("Partner", &TProbe::Partner);
    b.Method("Pinged", &TProbe::Pinged);
  });
  return info;
}

// Another polymorphic base in front again: the TProbe part moves too.
struct MoreBallast {
  virtual ~MoreBallast() = default;
  double more = 1.5;
};

class TProbeChild : public MoreBallast, public TProbe {
  UI_CLASS(TProbeChild)
  using TProbe::TProbe;
};

const ClassInfo& TProbeChild::StaticClass() {
  static const ClassInfo info = DescribeClass<TProbeChild, TProbe>("TProbeChild", [](auto&) {});
  return info;
}

// Both a probe and a probe derived from it, as seen by the description.
template <class Probe>
class ClassInfoTest : public ::testing::Test {
 protected:
  TComponent owner{nullptr};
  Probe* probe = new Probe(&owner);
};

using Probes = ::testing::Types<TProbe, TProbeChild>;
TYPED_TEST_SUITE(ClassInfoTest, Probes);

TYPED_TEST(ClassInfoTest, ValuesGoToTheirMembersAndComeBackInTheirAppliedForm) {
  TProbe& p = *this->probe;
  TObject& o = p;
  const Value shades = Value::Int((1 << 0) | (1 << 2));
  const std::vector<std::pair<const char*, Value>> cases = {
      {"Count", Value::Int(-42)},
      {"Label", Value::String("hello")},
      {"Tint", Value::UInt(0xFF336699U)},
      {"Shade", Value::Int(2)},
      {"Shades", shades},
      {"Lines", Value::StringList({"a", "b"})},
  };
  for (const auto& [name, v] : cases) {
    o.SetPropertyValue(name, v);
    EXPECT_TRUE(o.GetPropertyValue(name) == v) << name;
  }
  EXPECT_EQ(p.Count, -42);
  EXPECT_EQ(p.Label(), "hello");
  EXPECT_EQ(p.Tint, 0xFF336699U);
  EXPECT_EQ(p.Shade, TShade::Vivid);
  EXPECT_TRUE(p.Shades == (TSet<TShade>{TShade::Light, TShade::Vivid}));
  EXPECT_EQ(p.Lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p.ballast[0], 7);  // nothing written in front of the TObject part
  EXPECT_EQ(p.ballast[2], 7);
}

TYPED_TEST(ClassInfoTest, ChangesReportTheDescribedEffect) {
  TProbe& p = *this->probe;
  p.SetPropertyValue("Count", Value::Int(3));
  p.SetPropertyValue("Count", Value::Int(3));  // a data member that keeps its value: no change
  p.SetPropertyValue("Label", Value::String("x"));
  p.SetPropertyValue("Tint", Value::UInt(1));
  p.SetPropertyValue("Shade", Value::Int(1));
  EXPECT_EQ(p.changes, (std::vector<TPropEffect>{TPropEffect::Relayout, TPropEffect::Repaint, TPropEffect::Repaint,
                                                 TPropEffect::None}));
}

TYPED_TEST(ClassInfoTest, NestedObjectsReferencesEventsFieldsAndMethodsReachTheirMembers) {
  TProbe& p = *this->probe;
  const ClassInfo& cls = p.GetClass();
  ASSERT_NE(cls.FindProperty("Where"), nullptr);
  EXPECT_EQ(cls.FindProperty("Where")->object(p), &p.Where);
  EXPECT_EQ(cls.FindProperty("Extent")->object(p), &p.Extent());
  EXPECT_FALSE(cls.FindProperty("Where")->IsValue());

  const PropInfo& buddy = *cls.FindProperty("Buddy");
  EXPECT_EQ(buddy.refClass, &TComponent::StaticClass());
  buddy.setComponent(p, &this->owner);
  EXPECT_EQ(p.Buddy(), &this->owner);
  EXPECT_EQ(buddy.getComponent(p), &this->owner);

  const FieldInfo& partner = *cls.FindField("Partner");
  EXPECT_EQ(partner.fieldClass, &TComponent::StaticClass());
  partner.assign(p, &this->owner);
  EXPECT_EQ(p.Partner, &this->owner);
  EXPECT_EQ(partner.get(p), &this->owner);

  // An event bound to a method of the probe calls it on that probe.
  cls.FindProperty("OnPing")->setEvent(p, cls.FindMethod("Pinged")->bind(p));
  ASSERT_TRUE(p.OnPing);
  p.OnPing(&this->owner);
  EXPECT_EQ(p.pings, (std::vector<TObject*>{&this->owner}));
  EXPECT_EQ(p.ballast[1], 7);
}

TEST(ClassInfo, FactoriesCreateTheDescribedClass) {
  TComponent owner(nullptr);
  const ClassInfo& cls = TProbeChild::StaticClass();
  ASSERT_NE(cls.create, nullptr);
  TComponent* made = cls.create(&owner);
  EXPECT_EQ(&made->GetClass(), &cls);
  EXPECT_EQ(made->Owner(), &owner);
  EXPECT_EQ(TObject::StaticClass().create, nullptr);  // not a component
}

TEST(ClassInfo, AFieldRecordPassesEachRealChangeOnWithItsDeclaredEffect) {
  struct Case {
    const char* name;
    std::function<void(TPosition&, TBounds&)> change;
    std::vector<TPropEffect> expected;
  };
  const std::vector<Case> cases = {
      {"X by name", [](TPosition& p, TBounds&) { p.SetPropertyValue("X", Value::Single(4)); }, {TPropEffect::Relayout}},
      {"Y by member", [](TPosition& p, TBounds&) { p.Set(&TPointFields::Y, 2); }, {TPropEffect::Relayout}},
      {"the same value", [](TPosition& p, TBounds&) { p.Set(&TPointFields::X, 0); }, {}},
      {"an edge", [](TPosition&, TBounds& b) { b.Set(&TEdgeFields::Bottom, 3); }, {TPropEffect::Relayout}},
      {"two edges",
       [](TPosition&, TBounds& b) {
         b.SetPropertyValue("Left", Value::Single(1));
         b.Set(&TEdgeFields::Right, 1);
       },
       {TPropEffect::Relayout, TPropEffect::Relayout}},
  };
  for (const Case& c : cases) {
    TPosition position;
    TBounds bounds;
    std::vector<TPropEffect> seen;
    position.onChange = [&](TPropEffect e) { seen.push_back(e); };
    bounds.onChange = [&](TPropEffect e) { seen.push_back(e); };
    c.change(position, bounds);
    EXPECT_EQ(seen, c.expected) << c.name;
  }
  // The stored names and class names stay what the streams and messages use.
  EXPECT_EQ(TPosition::StaticClass().name, "TPosition");
  EXPECT_EQ(TSizeF::StaticClass().name, "TSizeF");
  EXPECT_EQ(TBounds::StaticClass().name, "TBounds");
  EXPECT_NE(TSizeF::StaticClass().FindProperty("Height"), nullptr);
  EXPECT_NE(TBounds::StaticClass().FindProperty("Top"), nullptr);
}

}  // namespace
