// The real compiled TFORM1 loads into the tree and values the window needs,
// and the two handlers do what the program promises.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "forms/Unit1.h"
#include "tests/unit/test_support.h"
#include "ui/core/loader.h"

namespace {

using namespace ui;

// Counts change notifications, to show that loading raises none.
class TCountingComboBox : public TComboBox {
  // The macro goes with the StaticClass defined out of line below, which hands the loader a
  // description for this class.
  UI_CLASS(TCountingComboBox)
  explicit TCountingComboBox(TComponent* owner) : TComboBox(owner) {
    // Hooked up in the constructor, before the reader can apply a stored Items or ItemIndex. If it
    // were set after loading, a notification raised during loading would go uncounted and the
    // checks for zero would prove nothing.
    ListBox()->OnChange = [this](TObject*) { ++changes; };
  }
  int changes = 0;
};

// The description is a function-local static, built on the first call and then returned by
// reference, so its address stays the same for the whole run. The empty lambda adds no properties;
// stored names resolve through the parent, TComboBox.
const ClassInfo& TCountingComboBox::StaticClass() {
  static const ClassInfo info = DescribeClass<TCountingComboBox, TComboBox>("TCountingComboBox", [](auto&) {});
  return info;
}

// googletest builds a new fixture for each test, so a test may change its form without affecting
// the next one.
class FormTest : public ::testing::Test {
 protected:
  // The order matters: classes and resources must be known, and the override in force, before the
  // stream is read, because the reader creates objects from the class names it finds there.
  void SetUp() override {
    RegisterStandardClasses();
    // The styles need the skin bitmap from the program's resources.
    SetResourceSource(&resources_);
    // The stream still says TComboBox. With this override in force the reader creates a
    // TCountingComboBox for that name, which the static_cast in a later test relies on.
    override_ = std::make_unique<ScopedClassOverride>("TComboBox", TCountingComboBox::StaticClass());
    // app_ is passed as the owner, so form_ is a plain pointer that the fixture does not delete.
    form_ = new TForm1(&app_);
    // Loading binds OnCreate but does not run it. Tests that want the state after creation call
    // the handler themselves.
    ReadRootComponent(*form_, testing_support::FormStream(), "TFORM1");
  }

  // TearDown runs before the members are destroyed, so the global source is cleared while
  // resources_ still exists and never points at a dead object.
  void TearDown() override { SetResourceSource(nullptr); }

  // Members are destroyed in reverse order: the override goes first, then app_ with the form it
  // owns, and resources_ last. Keep this order so that the resources outlive the form.
  LinkedResources resources_{LinkedForms()};
  TApplication app_{nullptr};
  std::unique_ptr<ScopedClassOverride> override_;
  TForm1* form_ = nullptr;
};

// Streams print up to six significant digits without trailing zeros, so 540.0F becomes "540".
// std::to_string would give "540.000000" and no row of the table would match.
std::string Str(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}
std::string Str(int v) { return std::to_string(v); }
std::string Str(bool v) { return v ? "True" : "False"; }
// The quotes make an empty string visible as "" in a failure. Pass a std::string, not a literal: a
// char pointer converts to bool before it converts to std::string, so a literal would print as
// True.
std::string Str(const std::string& v) { return "\"" + v + "\""; }

TEST_F(FormTest, TreeIsInStoredOrderWithOwnersAndParents) {
  ASSERT_EQ(form_->Name(), "Form1");
  // The owner's list is flat and depth first: ListBoxItem1 is nested in ListBox1, yet it follows
  // it here as a component of the form. The first class name also proves that the override took
  // effect.
  const std::vector<std::pair<std::string, std::string>> expected = {{"ComboBox1", "TCountingComboBox"},
                                                                     {"Button1", "TButton"},
                                                                     {"ListBox1", "TListBox"},
                                                                     {"ListBoxItem1", "TListBoxItem"},
                                                                     {"StyleBook1", "TStyleBook"}};
  // An ASSERT, because the loop below indexes by the expected size and a shorter list must stop
  // the test here.
  ASSERT_EQ(form_->ComponentCount(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(form_->Component(i)->Name(), expected[i].first);
    EXPECT_EQ(form_->Component(i)->ClassName(), expected[i].second);
    EXPECT_EQ(form_->Component(i)->Owner(), form_);
  }
  // Published fields hold the components of the same name.
  EXPECT_EQ(form_->ComboBox1, form_->FindComponent("ComboBox1"));
  EXPECT_EQ(form_->StyleBook1, form_->FindComponent("StyleBook1"));
  EXPECT_EQ(form_->Button1, form_->FindComponent("Button1"));
  EXPECT_EQ(form_->ListBox1, form_->FindComponent("ListBox1"));
  EXPECT_EQ(form_->ListBoxItem1, form_->FindComponent("ListBoxItem1"));
  // Visual parents: the item sits in the list box, the controls on the form.
  const std::vector<TVisualObject*> onForm = {form_->ComboBox1, form_->Button1, form_->ListBox1};
  // Order counts in this comparison. StyleBook1 is missing because it is not a visual child of the
  // form, and ListBoxItem1 because its parent is the list box.
  EXPECT_EQ(form_->Children(), onForm);
  EXPECT_EQ(form_->ListBoxItem1->Parent(), form_->ListBox1);
  EXPECT_EQ(form_->ListBox1->Count(), 1);
  EXPECT_EQ(form_->ListBox1->Items().Get(0), "ListBoxItem1");
}

TEST_F(FormTest, EveryStoredValueIsApplied) {
  TForm1& f = *form_;
  // Each value is compared as text, so one table can hold floats, flags, enum names and strings.
  // The getter is a function so that it runs in the loop, next to its label.
  struct Row {
    const char* what;
    std::function<std::string()> actual;
    const char* expected;
  };
  // Stored values stand beside defaults and derived ones. The list box has its default size of
  // 200x200, which leaves a viewport of 196x196, and the item takes its width of 196 from that
  // while keeping a height of 49.
  const std::vector<Row> rows = {
      {"Form1.Left", [&] { return Str(f.Left); }, "540"},
      {"Form1.Top", [&] { return Str(f.Top); }, "270"},
      {"Form1.Caption", [&] { return Str(f.Caption); }, "\"Form1\""},
      {"Form1.ClientHeight", [&] { return Str(f.ClientHeight); }, "480"},
      {"Form1.ClientWidth", [&] { return Str(f.ClientWidth); }, "640"},
      {"Form1.Position", [&] { return std::string(EnumName(f.Position)); }, "Designed"},
      {"Form1.FormFactor.Width", [&] { return Str(f.FormFactor.Width); }, "320"},
      {"Form1.FormFactor.Height", [&] { return Str(f.FormFactor.Height); }, "480"},
      {"Form1.FormFactor.Devices", [&] { return Str(f.FormFactor.Devices == TSet<TDeviceKind>{TDeviceKind::Desktop}); },
       "True"},
      {"ComboBox1.ListBoxResource", [&] { return Str(f.ComboBox1->ListBoxResource()); }, "\"ListBoxItem1Style1\""},
      {"ComboBox1.Position.X", [&] { return Str(f.ComboBox1->Position.X); }, "103"},
      {"ComboBox1.Position.Y", [&] { return Str(f.ComboBox1->Position.Y); }, "79"},
      {"ComboBox1.Size.Width", [&] { return Str(f.ComboBox1->Size.Width); }, "329"},
      {"ComboBox1.Size.Height", [&] { return Str(f.ComboBox1->Size.Height); }, "65"},
      {"ComboBox1.Size.PlatformDefault", [&] { return Str(f.ComboBox1->Size.PlatformDefault); }, "False"},
      {"ComboBox1.StyleLookup", [&] { return Str(f.ComboBox1->StyleLookup()); }, "\"ComboBox1Style1\""},
      {"ComboBox1.TabOrder", [&] { return Str(f.ComboBox1->TabOrder()); }, "1"},
      {"Button1.Position.X", [&] { return Str(f.Button1->Position.X); }, "352"},
      {"Button1.Position.Y", [&] { return Str(f.Button1->Position.Y); }, "152"},
      {"Button1.Size (default)", [&] { return Str(f.Button1->Width()) + "x" + Str(f.Button1->Height()); }, "80x22"},
      {"Button1.TabOrder", [&] { return Str(f.Button1->TabOrder()); }, "3"},
      {"Button1.Text", [&] { return Str(f.Button1->Text()); }, "\"Button1\""},
      {"ListBox1.Position.X", [&] { return Str(f.ListBox1->Position.X); }, "104"},
      {"ListBox1.Position.Y", [&] { return Str(f.ListBox1->Position.Y); }, "206"},
      {"ListBox1.Size (default)", [&] { return Str(f.ListBox1->Width()) + "x" + Str(f.ListBox1->Height()); },
       "200x200"},
      {"ListBox1.TabOrder", [&] { return Str(f.ListBox1->TabOrder()); }, "4"},
      {"ListBox1.DisableFocusEffect", [&] { return Str(f.ListBox1->DisableFocusEffect); }, "True"},
      {"ListBox1.DefaultItemStyles.ItemStyle", [&] { return Str(f.ListBox1->DefaultItemStyles.ItemStyle); }, "\"\""},
      {"ListBox1.DefaultItemStyles.GroupHeaderStyle",
       [&] { return Str(f.ListBox1->DefaultItemStyles.GroupHeaderStyle); }, "\"\""},
      {"ListBox1.DefaultItemStyles.GroupFooterStyle",
       [&] { return Str(f.ListBox1->DefaultItemStyles.GroupFooterStyle); }, "\"\""},
      {"ListBox1.Viewport", [&] { return Str(f.ListBox1->Viewport.Width) + "x" + Str(f.ListBox1->Viewport.Height); },
       "196x196"},
      {"ListBoxItem1.Size", [&] { return Str(f.ListBoxItem1->Width()) + "x" + Str(f.ListBoxItem1->Height()); },
       "196x49"},
      {"ListBoxItem1.Size.PlatformDefault", [&] { return Str(f.ListBoxItem1->Size.PlatformDefault); }, "False"},
      {"ListBoxItem1.StyleLookup", [&] { return Str(f.ListBoxItem1->StyleLookup()); }, "\"ListBoxItem1Style1\""},
      {"ListBoxItem1.TabOrder", [&] { return Str(f.ListBoxItem1->TabOrder()); }, "0"},
      {"ListBoxItem1.Text", [&] { return Str(f.ListBoxItem1->Text()); }, "\"ListBoxItem1\""},
      {"StyleBook1.Left", [&] { return Str(f.StyleBook1->Left); }, "248"},
      {"StyleBook1.Top", [&] { return Str(f.StyleBook1->Top); }, "16"},
      {"StyleBook1.Styles.Count", [&] { return Str(static_cast<int>(f.StyleBook1->Styles.Count())); }, "1"},
  };
  // EXPECT rather than ASSERT, so one run reports each wrong row by its label.
  for (const Row& r : rows) EXPECT_EQ(r.actual(), r.expected) << r.what;
}

TEST_F(FormTest, ReferencesAndEventsAreBound) {
  EXPECT_EQ(form_->StyleBook(), form_->StyleBook1);
  // The cast asks whether a handler is bound without calling it.
  EXPECT_TRUE(static_cast<bool>(form_->OnCreate));
  EXPECT_TRUE(static_cast<bool>(form_->Button1->OnClick));
  // The bound event calls the form's own handler.
  form_->Button1->Click();
  // Loading leaves the row height at 0, so 18 can only have come from the click.
  EXPECT_EQ(form_->ComboBox1->ItemHeight(), 18);
}

TEST_F(FormTest, ComboBoxAfterLoadingAndAfterCreate) {
  // Valid only because SetUp overrides the class; on a plain TComboBox this cast would be
  // undefined behaviour.
  auto* combo = static_cast<TCountingComboBox*>(form_->ComboBox1);
  const std::vector<std::string> stored = {"123", "234", "345", "456", "567"};
  EXPECT_EQ(combo->Items().ToVector(), stored);
  EXPECT_EQ(combo->ItemIndex(), 0);
  EXPECT_EQ(combo->Text(), "123");
  EXPECT_EQ(combo->ItemHeight(), 0);
  EXPECT_EQ(combo->changes, 0) << "loading must not raise a change notification";

  // The handler appends two entries to the five stored ones, giving seven. The selection stays on
  // row 0 and the counter stays at 0, so appending is not reported as a change.
  form_->OnCreate(form_);
  const std::vector<std::string> created = {"123", "234", "345", "456", "567", "789", "890"};
  EXPECT_EQ(combo->Items().ToVector(), created);
  EXPECT_EQ(combo->ListBox()->Items().ToVector(), created) << "both paths reach one list";
  EXPECT_EQ(combo->ListBox()->Count(), 7);
  EXPECT_EQ(combo->ItemIndex(), 0);
  EXPECT_EQ(combo->Text(), "123");
  EXPECT_EQ(combo->changes, 0);
  EXPECT_EQ(combo->ItemHeight(), 0);
  // With no row height set, each row takes its own (default) height.
  EXPECT_EQ(combo->ListBox()->RowHeight(6), kDefaultItemHeight);
}

// Two clicks must leave the same state as one: the height is set to 18 rather than increased, and
// neither the rows nor the selection move.
TEST_F(FormTest, ButtonClickSetsRowHeightOnce) {
  form_->OnCreate(form_);
  form_->Button1Click(form_->Button1);
  EXPECT_EQ(form_->ComboBox1->ItemHeight(), 18);
  // Seven rows exist only because OnCreate ran first; loading alone gives five.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(form_->ComboBox1->ListBox()->RowHeight(i), 18);
  form_->Button1Click(form_->Button1);
  EXPECT_EQ(form_->ComboBox1->ItemHeight(), 18);
  EXPECT_EQ(form_->ComboBox1->Items().Count(), 7);
  EXPECT_EQ(form_->ComboBox1->ItemIndex(), 0);
  // The list box item keeps its own height.
  EXPECT_EQ(form_->ListBoxItem1->Height(), 49);
}

// Every stored value of the resource reads back through its getter, generically:
// the stored tree is walked, each dotted name resolved through the class
// descriptions, and the getter's value compared with the stored one.
TEST_F(FormTest, EveryStoredValueReadsBackThroughItsGetter) {
  // The same bytes are read a second time into plain nodes, so the expected values come from the
  // resource and not from a table typed by hand.
  const ObjectNode tree = ReadComponentStream(testing_support::FormStream(), "TFORM1");
  int compared = 0;
  // A std::function, because the lambda calls itself for the children. A failed ASSERT inside
  // returns from the current call only, so the walk goes on with the next sibling.
  std::function<void(const ObjectNode&)> visit = [&](const ObjectNode& node) {
    // The root is not among its own components and is matched by name. Nested objects are found
    // directly on the form, since it owns them at any depth.
    TComponent* object = node.name == form_->Name() ? form_ : form_->FindComponent(node.name);
    ASSERT_NE(object, nullptr) << node.name;
    for (const Property& stored : node.properties) {
      TObject* target = object;
      const PropInfo* prop = nullptr;
      std::string_view rest = stored.name;
      // Walks a dotted name one segment at a time. For "Position.X" the first pass finds Position
      // and steps into that object; the second finds X, sees no dot and stops with target and prop
      // set for the getter.
      while (true) {
        const std::size_t dot = rest.find('.');
        prop = target->GetClass().FindProperty(rest.substr(0, dot));
        ASSERT_NE(prop, nullptr) << node.name << "." << stored.name;
        if (dot == std::string_view::npos) break;
        target = prop->object(*target);
        rest = rest.substr(dot + 1);
      }
      if (!prop->IsValue()) continue;  // references, events, collections: checked by the tests above
      // The stored value in the form its property applies it.
      Value expected = stored.Get();
      // The stream holds an enum as its identifier, while the getter returns a number.
      if (prop->kind == PropKind::Enum) {
        expected = Value::Int(prop->enumInfo->Find(expected.text));
      } else if (prop->kind == PropKind::Set) {
        // A set is stored as a list of identifiers and read back as a bit mask. Members at
        // positions 0 and 2 would give 1 + 4 = 5.
        std::int64_t mask = 0;
        for (const std::string& ident : expected.list) mask |= std::int64_t{1} << prop->enumInfo->Find(ident);
        expected = Value::Int(mask);
      } else if (prop->kind == PropKind::Single && expected.kind == ValueKind::Int) {
        expected = Value::Single(static_cast<float>(expected.integer));
      }
      // Exact comparison works even for floats, because a whole number stored as an integer was
      // first cast to the property's own type.
      EXPECT_TRUE(prop->get(*target) == expected) << node.name << "." << stored.name;
      ++compared;
    }
    for (const ObjectNode& child : node.children) visit(child);
  };
  visit(tree);
  // Guards against an empty pass: a walk that skipped its properties would otherwise succeed
  // without comparing anything.
  EXPECT_GE(compared, 40);
}

}  // namespace
