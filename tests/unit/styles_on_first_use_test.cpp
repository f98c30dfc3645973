// Styles read and built when they are first asked for: the same objects as
// when every style is built at once, the same errors, at first use, and a
// damaged style that nothing uses is still found by BuildAll.
#include <gtest/gtest.h>

#include <utility>

#include "tests/unit/app_fixture.h"
#include "tests/unit/test_support.h"
#include "ui/controls/styleobjects.h"
#include "ui/controls/styling.h"
#include "ui/styles/stylecontainer.h"

namespace {

using namespace ui;
using testing_support::Node;

using Described = std::vector<std::pair<std::string, Value>>;

// Every value an object and everything below it hold, by path.
void Describe(const TObject& o, const std::string& at, Described& out) {
  // Paths start empty at the root, so the root's class is filed under ":class", that of its first
  // child under "/0:class" and that of the first item in a collection P under ".P[0]:class". Two
  // trees can then be compared entry by entry.
  out.emplace_back(at + ":class", Value::String(o.ClassName()));
  // Starts at the object's own class and climbs to the root class, because a class lists just the
  // properties it adds itself.
  for (const ClassInfo* c = &o.GetClass(); c != nullptr; c = c->parent) {
    for (const PropInfo& p : c->properties) {
      const std::string here = at + "." + p.name;
      switch (p.kind) {
        case PropKind::Object: Describe(*p.object(const_cast<TObject&>(o)), here, out); break;
        case PropKind::Collection: {
          auto& items = static_cast<TCollection&>(*p.object(const_cast<TObject&>(o)));
          // The count gets an entry of its own, so that an empty collection still shows up in the
          // description.
          out.emplace_back(here + ".Count", Value::Int(static_cast<std::int64_t>(items.Count())));
          for (std::size_t i = 0; i < items.Count(); ++i)
            Describe(items.Item(i), here + "[" + std::to_string(i) + "]", out);
          break;
        }
        // These two kinds are left out, so a difference in a component reference or an event does
        // not make two descriptions unequal.
        case PropKind::Component:
        case PropKind::Event: break;
        default:
          if (p.IsValue()) out.emplace_back(here, p.get(o));
          break;
      }
    }
  }
  // Children are not properties, so the loop above misses them. Objects that are not visual give
  // null here and end the walk.
  if (const auto* v = DynamicCast<TVisualObject>(const_cast<TObject*>(&o))) {
    for (std::size_t i = 0; i < v->Children().size(); ++i) {
      Describe(*v->Children()[i], at + "/" + std::to_string(i), out);
    }
  }
}

Described Describe(const TObject& o) {
  Described out;
  Describe(o, "", out);
  return out;
}

class StylesOnFirstUse : public AppFixture {
 protected:
  // The class names in a style stream can be turned into objects only after registration, so this
  // has to run before a test builds a style.
  void SetUp() override {
    AppFixture::SetUp();
    RegisterStandardClasses();
  }

  std::vector<std::uint8_t> ActiveStyleBytes() {
    auto data = resources_.Find(kActiveStyleResource);
    // ASSERT_TRUE cannot be used in a function that returns a value. The failure is recorded and
    // the caller gets an empty vector instead of a dereferenced empty optional.
    EXPECT_TRUE(data.has_value());
    return data ? std::vector<std::uint8_t>(data->begin(), data->end()) : std::vector<std::uint8_t>{};
  }
};

TEST_F(StylesOnFirstUse, EachPlatformStyleBuiltWhenAskedForIsTheSameAsBuiltAtOnce) {
  const std::vector<std::uint8_t> bytes = ActiveStyleBytes();
  // The owners are declared before the containers and so outlive them, which matters because
  // clearing a container removes its objects from the owner.
  TComponent eagerOwner(nullptr);
  TComponent lazyOwner(nullptr);
  TStyleContainer eager;
  TStyleContainer lazy;
  eager.Load(bytes, kActiveStyleResource, eagerOwner);
  lazy.LoadOnFirstUse(bytes, kActiveStyleResource, lazyOwner);
  // With fewer than two styles the check on the next style, i + 1, would never run.
  ASSERT_GE(eager.Count(), 2U);
  ASSERT_EQ(lazy.Count(), eager.Count());
  for (std::size_t i = 0; i < lazy.Count(); ++i)
    EXPECT_FALSE(lazy.IsBuilt(i)) << i << ": built before it was asked for";
  EXPECT_EQ(lazyOwner.ComponentCount(), 0U);

  for (std::size_t i = 0; i < eager.Count(); ++i) {
    const std::string& name = eager.Stored()[i].name;
    // Asked for under another spelling of the name, as a control's default names are.
    std::string upper = name;
    // Changes ASCII letters alone: 'b' is 98 - 97 + 65 = 66, 'B'. Other bytes stay as they are.
    for (char& ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    TComponent* built = lazy.FindStyleResource(upper);
    ASSERT_NE(built, nullptr) << name;
    EXPECT_TRUE(lazy.IsBuilt(i)) << name;
    if (i + 1 < lazy.Count()) {
      EXPECT_FALSE(lazy.IsBuilt(i + 1)) << name << ": only the style asked for is built";
    }
    EXPECT_EQ(lazy.Stored()[i].name, name);
    EXPECT_EQ(lazy.Stored()[i].offset, eager.Stored()[i].offset) << name;
    const Described want = Describe(*eager.Style(i));
    const Described got = Describe(*built);
    // The loop below indexes got with want's size, so the sizes must agree first.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(got[k].first, want[k].first) << name;
      EXPECT_TRUE(got[k].second == want[k].second) << name << " " << want[k].first;
    }
    // The same pointer under the stored spelling shows that the first result was kept, and that
    // both spellings lead to one entry.
    EXPECT_EQ(lazy.FindStyleResource(name), built) << name << ": built once";
  }
  // With all styles built by now, equal counts show that building one by one leaves no extra
  // objects behind.
  EXPECT_EQ(lazyOwner.ComponentCount(), eagerOwner.ComponentCount());
  EXPECT_NO_THROW(lazy.BuildAll()) << "every platform style is sound, whether or not the window uses it";
  lazy.Clear();
  eager.Clear();
}

TEST_F(StylesOnFirstUse, TheWindowBuildsOnlyThePlatformStylesItUses) {
  // Drops styles that an earlier test may have built, which would make the IsBuilt checks below
  // meaningless.
  ResetActiveStyle();
  auto* form = new TForm1(&app_);
  form->CreateFromResource();
  TBitmap target(640, 480);
  TCanvas canvas(target, 1.0F);
  form->PaintRoot(canvas);
  const TStyleContainer& active = ActiveStyle();
  // Without this flag the test would pass unnoticed if the style had no entry of that name, since
  // the check inside the loop would never run.
  bool checkBoxSeen = false;
  for (std::size_t i = 0; i < active.Count(); ++i) {
    const std::string& name = active.Stored()[i].name;
    if (SameTextIgnoringCase(name, "checkboxstyle")) {
      checkBoxSeen = true;
      EXPECT_FALSE(active.IsBuilt(i)) << "no check box on the form";
    }
    if (SameTextIgnoringCase(name, "buttonstyle") || SameTextIgnoringCase(name, "backgroundstyle")) {
      EXPECT_TRUE(active.IsBuilt(i)) << name;
    }
  }
  EXPECT_TRUE(checkBoxSeen);
  delete form;
  ResetActiveStyle();
}

// The linked resources, with the active style's background style damaged.
class DamagedBackground : public IResourceSource {
 public:
  // Adds the unknown property to the tree and writes the stream anew, so the stream itself is well
  // formed and the fault shows only when the background style is built. The real source must
  // contain the active style, as the result of Find is dereferenced unchecked.
  explicit DamagedBackground(const IResourceSource& real) : real_(real) {
    auto data = real.Find(kActiveStyleResource);
    std::vector<StoredStyle> styles = ReadStyleStream(*data, kActiveStyleResource);
    for (StoredStyle& s : styles) {
      if (SameTextIgnoringCase(s.name, "backgroundstyle")) {
        s.tree.properties.push_back(MakeProperty("NoSuchProperty", Value::Int(1)));
        damaged_ = true;
      }
    }
    bytes_ = WriteStyleStream(styles);
  }
  std::optional<ResourceBytes> Find(std::string_view name) const override {
    if (name == kActiveStyleResource) return ResourceBytes(bytes_);
    return real_.Find(name);
  }
  bool Damaged() const { return damaged_; }

 private:
  // Held by reference, so the real source has to outlive this object.
  const IResourceSource& real_;
  std::vector<std::uint8_t> bytes_;
  bool damaged_ = false;
};

TEST_F(StylesOnFirstUse, ADamagedBackgroundStylePaintsWhiteAndIsReportedOnce) {
  DamagedBackground resources(resources_);
  ASSERT_TRUE(resources.Damaged());
  // The source is replaced before the reset, so that the active style is next read from the
  // damaged bytes.
  SetResourceSource(&resources);
  ResetActiveStyle();
  std::vector<std::string> reports;
  SetStyleProblemHandler([&](const std::string& m) { reports.push_back(m); });
  auto* form = new TForm1(&app_);
  form->CreateFromResource();
  // Starts out black, so white at the end can only come from painting.
  TBitmap target(640, 480, claBlack);
  // The second paint meets the same damaged style again and must not add a second report.
  for (int paint = 0; paint < 2; ++paint) {
    TCanvas canvas(target, 1.0F);
    EXPECT_NO_THROW(form->PaintRoot(canvas)) << "paint " << paint;
  }
  EXPECT_EQ(target.Pixel(639, 479), claWhite) << "the corner no control covers";
  std::size_t aboutBackground = 0;
  for (const std::string& r : reports) {
    // Both words are required, so reports about something else are not counted.
    if (r.find("background") != std::string::npos && r.find("NoSuchProperty") != std::string::npos) ++aboutBackground;
  }
  EXPECT_EQ(aboutBackground, 1U) << "reported once";
  // The other platform styles still paint.
  EXPECT_NE(form->Button1->StyleCopy(), nullptr);
  delete form;
  // The handler refers to the local vector and the source is a local object, so both are replaced
  // before they go out of scope. The reset comes last, so that the style is read again from the
  // real resources.
  SetStyleProblemHandler(nullptr);
  SetResourceSource(&resources_);
  ResetActiveStyle();
}

Property P(const char* name, Value v) { return MakeProperty(name, std::move(v)); }

TEST_F(StylesOnFirstUse, ADamagedStyleFailsWhenFirstAskedForAsItWouldAtLoadAndBuildAllFindsIt) {
  const ObjectNode good = Node("TLayout", {P("StyleName", Value::String("Good"))},
                               {Node("TLayout", {P("StyleName", Value::String("part"))})});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;  // "Good" first, then the damaged "Bad"
  };
  // The name in the index is given apart from the tree's StyleName, which is how the "root named
  // otherwise" case gets an entry "Bad" whose root says "Other".
  auto stream = [&](const ObjectNode& bad) { return WriteStyleStream({{"Good", good}, {"Bad", bad}}); };
  auto cutTree = stream(Node("TLayout", {P("StyleName", Value::String("Bad"))}));
  // Overwriting a byte keeps the length, so the index still matches what follows and the load
  // passes. The damage is met only when the tree is read.
  cutTree[cutTree.size() - 2] = 0xEE;  // inside the second tree: an unknown value kind
  const std::vector<Case> cases = {
      {"unknown class below the root",
       stream(Node("TLayout", {P("StyleName", Value::String("Bad"))}, {Node("TNoSuchStyleObject", {})}))},
      {"unknown property", stream(Node("TLayout", {P("StyleName", Value::String("Bad")), P("Nope", Value::Int(1))}))},
      {"root named otherwise", stream(Node("TLayout", {P("StyleName", Value::String("Other"))}))},
      {"an image that names no bitmap",
       stream(Node("TLayout", {P("StyleName", Value::String("Bad"))},
                   {Node("TButtonStyleObject", {P("SourceLookup", Value::String("no such bitmap"))})}))},
      {"a damaged tree", cutTree},
  };
  for (const Case& c : cases) {
    // What loading everything at once says.
    TComponent eagerOwner(nullptr);
    TStyleContainer eager;
    std::string want;
    std::size_t wantOffset = 0;
    std::string wantPath;
    try {
      eager.Load(c.bytes, "Book", eagerOwner);
      ADD_FAILURE() << c.name << ": no error at load";
    } catch (const EStreamError& e) {
      want = e.what();
      wantOffset = e.Offset();
      wantPath = e.Path();
    }
    // Also stops the case if loading raised no error, because want is then empty and there is
    // nothing to compare with.
    ASSERT_NE(want.find("style 'Bad'"), std::string::npos) << c.name << ": " << want;

    TComponent owner(nullptr);
    TStyleContainer lazy;
    ASSERT_NO_THROW(lazy.LoadOnFirstUse(c.bytes, "Book", owner)) << c.name;
    auto* goodStyle = DynamicCast<TVisualObject>(lazy.FindStyleResource("Good"));
    ASSERT_NE(goodStyle, nullptr) << c.name << ": a sound style beside a damaged one still builds";
    EXPECT_NE(FindByStyleName(*goodStyle, "part"), nullptr) << c.name;
    // Counted after "Good" is built, so its objects belong to the baseline and anything above it
    // was left by a failed build.
    const std::size_t objects = owner.ComponentCount();
    // Runs one way of asking for the damaged style and expects the very error of the eager load:
    // text, offset and path. The offset must therefore count from the start of the whole stream,
    // not of the one style.
    auto expectSame = [&](const char* how, auto&& call) {
      try {
        call();
        ADD_FAILURE() << c.name << ", " << how << ": no error";
      } catch (const EStreamError& e) {
        EXPECT_EQ(std::string(e.what()), want) << c.name << ", " << how;
        EXPECT_EQ(e.Offset(), wantOffset) << c.name << ", " << how;
        EXPECT_EQ(e.Path(), wantPath) << c.name << ", " << how;
      }
      EXPECT_EQ(owner.ComponentCount(), objects) << c.name << ", " << how << ": nothing half-built stays";
      EXPECT_FALSE(lazy.IsBuilt(1)) << c.name << ", " << how;
    };
    expectSame("first lookup", [&] { lazy.FindStyleResource("bad"); });
    // A failed build must not be remembered as a result: asking again has to throw the same error,
    // not return null.
    expectSame("second lookup", [&] { lazy.FindStyleResource("Bad"); });
    // "Good" comes first in the stream, so "Bad" has index 1.
    expectSame("by index", [&] { lazy.Style(1); });
    // Nothing asks for it, yet the check of the whole stream finds it.
    TComponent unusedOwner(nullptr);
    TStyleContainer unused;
    unused.LoadOnFirstUse(c.bytes, "Book", unusedOwner);
    try {
      unused.BuildAll();
      ADD_FAILURE() << c.name << ": BuildAll found nothing";
    } catch (const EStreamError& e) {
      EXPECT_EQ(std::string(e.what()), want) << c.name;
    }
    // BuildAll stops at the damaged style, but what it built before that stays built.
    EXPECT_TRUE(unused.IsBuilt(0)) << c.name;
    unused.Clear();
    lazy.Clear();
    // Clearing must take the objects of "Good" out of the owner, which is still alive here.
    EXPECT_EQ(owner.ComponentCount(), 0U) << c.name;
  }
}

TEST_F(StylesOnFirstUse, AStreamWhoseIndexIsDamagedFailsAtLoad) {
  auto bytes = WriteStyleStream({{"Good", Node("TLayout", {P("StyleName", Value::String("Good"))})}});
  TComponent owner(nullptr);
  TStyleContainer lazy;
  auto cut = bytes;
  // One byte fewer contradicts the lengths in the index, so this fails at load, unlike damage
  // inside a tree, which waits for first use.
  cut.pop_back();
  EXPECT_THROW(lazy.LoadOnFirstUse(cut, "Book", owner), EStreamError) << "the index announces more than follows";
  auto unsigned_ = bytes;
  unsigned_[0] = 'X';
  EXPECT_THROW(lazy.LoadOnFirstUse(unsigned_, "Book", owner), EStreamError) << "no signature";
  // After two failed loads the container must be empty, and a lookup then gives null instead of
  // throwing.
  EXPECT_EQ(lazy.Count(), 0U);
  EXPECT_EQ(lazy.FindStyleResource("Good"), nullptr);
}

}  // namespace
