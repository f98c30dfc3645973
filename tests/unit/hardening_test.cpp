// What stored data and careless callers can do to the loader and the lists:
// long lists load in linear time, rows are found in constant time, a form
// whose code would call through an unbound field does not load, and a table
// of the doubtful inputs that load on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/unit/app_fixture.h"
#include "ui/controls/styleobjects.h"
#include "ui/core/loader.h"
#include "ui/styles/stylecontainer.h"

namespace {

using namespace ui;

// Parses the resource anew on each call, so a test can edit its tree without affecting another.
ObjectNode RealForm() { return ReadComponentStream(testing_support::FormStream(), "TFORM1"); }

// Searches direct children only; a deeper node takes one call for each level. A missing name
// throws, so a change in the form shows up as an error here and not as an edit that silently does
// nothing. The result refers into node.children and is usable while that list is unchanged.
ObjectNode& Child(ObjectNode& node, const std::string& name) {
  auto it =
      std::find_if(node.children.begin(), node.children.end(), [&](const ObjectNode& c) { return c.name == name; });
  if (it == node.children.end()) throw std::logic_error("no stored child " + name);
  return *it;
}

// Replaces the first property of that name in place, so it keeps its position in the stored order,
// or appends it if there is none. To store a property twice, push onto node.properties directly,
// as a later test does.
void SetStored(ObjectNode& node, const std::string& name, Value v) {
  for (Property& p : node.properties) {
    if (p.name == name) {
      p.value = {std::move(v)};
      return;
    }
  }
  node.properties.push_back(MakeProperty(name, std::move(v)));
}

// A same-length byte edit of a length-prefixed name in the real stream, as
// a damaged or tampered resource would have it.
std::vector<std::uint8_t> EditedStream(const std::string& from, const std::string& to) {
  std::vector<std::uint8_t> bytes = testing_support::FormStream();
  // The length byte is part of the search. "ComboBox1" is looked up with a leading 9, so it does
  // not match the start of "ComboBox1Style1", whose length byte is 15.
  std::string needle(1, static_cast<char>(from.size()));
  needle += from;
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t at = text.find(needle);
  // The name must occur exactly once and the new one must be equally long. Otherwise the length
  // byte would no longer fit, or the edit might hit another place.
  if (at == std::string::npos || text.find(needle, at + 1) != std::string::npos || from.size() != to.size()) {
    throw std::logic_error("no single stored name " + from);
  }
  // Writes from at + 1, which leaves the length byte as it is.
  std::copy(to.begin(), to.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 1));
  return bytes;
}

// `first` followed by 40 dotted segments that name no part.
std::string FortyDots(const std::string& first) {
  std::string name = first;
  // Adds .part0 to .part39, one dot each.
  for (int i = 0; i < 40; ++i) name += ".part" + std::to_string(i);
  return name;
}

class HardeningTest : public AppFixture {
 protected:
  // Loads a stored tree into a fresh TForm1, without running OnCreate.
  TForm1& Load(const ObjectNode& tree) {
    // Held by a unique_ptr while reading, because ReadRootComponent may throw and the half-read
    // form must then be destroyed. After success release() leaves it to app_, its owner.
    auto form = std::make_unique<TForm1>(&app_);
    // The tree is written back to bytes first, so an edited form goes through the same reader as
    // the real resource.
    ReadRootComponent(*form, WriteComponentStream(tree), "TFORM1");
    return *form.release();
  }
};

TEST_F(HardeningTest, AHundredThousandEntriesLoad) {
  // The cost was cubic in the count; now it is linear. The bound here is
  // far above what linear loading takes, even under the sanitizers.
  constexpr int kCount = 100'000;
  ObjectNode tree = RealForm();
  std::vector<std::string> entries;
  entries.reserve(kCount);
  for (int i = 0; i < kCount; ++i) entries.push_back("entry " + std::to_string(i));
  SetStored(Child(tree, "ComboBox1"), "Items.Strings", Value::StringList(entries));
  // Selects the last row, 99999, which can only succeed if the entries are in place when the index
  // takes effect.
  SetStored(Child(tree, "ComboBox1"), "ItemIndex", Value::Int(kCount - 1));
  TForm1& form = Load(tree);
  TListBox& list = *form.ComboBox1->ListBox();
  ASSERT_EQ(list.Count(), kCount);
  EXPECT_EQ(form.ComboBox1->Text(), "entry 99999");
  // Probes both ends and the middle. Going from index to item and back checks the two directions
  // of the lookup against each other.
  for (int i : {0, 1, 50'000, kCount - 1}) {
    EXPECT_EQ(list.ItemByIndex(i)->Text(), entries[static_cast<std::size_t>(i)]);
    EXPECT_EQ(list.IndexOf(list.ItemByIndex(i)), i);
  }
  // Rows were placed once, at the end of loading.
  EXPECT_FALSE(list.LayoutPending());
  EXPECT_EQ(list.ItemByIndex(kCount - 1)->Position.Y, TListBox::kInset + (kCount - 1) * kDefaultItemHeight);
  // Adding as many again, one at a time, and clearing stay linear too.
  for (int i = 0; i < kCount; ++i) form.ComboBox1->Items().Add("more");
  EXPECT_EQ(list.Count(), 2 * kCount);
  EXPECT_EQ(form.ComboBox1->ItemIndex(), kCount - 1);
  // Clearing removes the selected item as well, so the index falls back to -1.
  form.ComboBox1->Items().Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(form.ComboBox1->ItemIndex(), -1);
}

TEST_F(HardeningTest, RowsFollowInsertionsAndRemovalsAnywhere) {
  TListBox list(nullptr);
  TStrings& items = list.Items();
  for (const char* s : {"a", "b", "c"}) items.Add(s);
  // The selection belongs to the item and not to the number: in the steps below the index moves
  // whenever a row above "b" comes or goes.
  list.SetItemIndex(1);  // "b"
  // A child that is not an item is not a row.
  auto* other = new TButton(&list);
  // Placed as the second child, so from here on child positions and row numbers differ: row 1 is
  // child 2. Code that confused the two would fail in the steps below.
  other->SetParent(&list, 1);
  struct Step {
    const char* what;
    std::function<void()> apply;
    std::vector<std::string> rows;
    int itemIndex;
  };
  // Each step starts from the result of the one before, so they cannot be reordered or run singly.
  // Some go through Items, others destroy or detach a child directly, and the rows must follow
  // either way. Deleting the selected item selects nothing; the neighbour does not take over.
  const std::vector<Step> steps = {
      {"insert at the front", [&] { items.Insert(0, "x"); }, {"x", "a", "b", "c"}, 2},
      {"insert in the middle", [&] { items.Insert(2, "y"); }, {"x", "a", "y", "b", "c"}, 3},
      {"append", [&] { items.Add("z"); }, {"x", "a", "y", "b", "c", "z"}, 3},
      {"delete before the selection", [&] { items.Delete(0); }, {"a", "y", "b", "c", "z"}, 2},
      {"destroy an item after it", [&] { delete list.ItemByIndex(3); }, {"a", "y", "b", "z"}, 2},
      {"detach the first item", [&] { list.ItemByIndex(0)->SetParent(nullptr); }, {"y", "b", "z"}, 1},
      {"remove the non-item child", [&] { delete other; }, {"y", "b", "z"}, 1},
      {"delete the selected item", [&] { items.Delete(1); }, {"y", "z"}, -1},
  };
  for (const Step& step : steps) {
    step.apply();
    EXPECT_EQ(items.ToVector(), step.rows) << step.what;
    EXPECT_EQ(list.ItemIndex(), step.itemIndex) << step.what;
    // Checks each remaining row after each step, since one insertion or removal shifts the index
    // of the rows behind it.
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(list.IndexOf(list.ItemByIndex(i)), i) << step.what;
      EXPECT_EQ(list.ItemByIndex(i)->IsSelected(), i == step.itemIndex) << step.what;
    }
  }
  // Out of range gives null here, unlike TStringList::Get, which throws ERangeError.
  EXPECT_EQ(list.ItemByIndex(-1), nullptr);
  EXPECT_EQ(list.ItemByIndex(list.Count()), nullptr);
}

TEST_F(HardeningTest, RowsArePlacedOncePerBatchOfChanges) {
  TListBox list(nullptr);
  // Settles the empty list first, so the pending layout seen below can only come from the added
  // rows.
  list.ApplyLayout();
  for (int i = 0; i < 50; ++i) list.Items().Add("row");
  EXPECT_TRUE(list.LayoutPending());
  EXPECT_EQ(list.ItemByIndex(49)->Position.Y, 0) << "not placed on each insertion";
  list.ApplyLayout();
  EXPECT_FALSE(list.LayoutPending());
  EXPECT_EQ(list.ItemByIndex(49)->Position.Y, TListBox::kInset + 49 * kDefaultItemHeight);
  // A new height only marks the layout as pending; the positions stay old until the next
  // ApplyLayout or paint.
  list.SetItemHeight(18);
  EXPECT_TRUE(list.LayoutPending());
  // Painting places the rows before they are drawn.
  TBitmap bitmap(200, 200);
  TCanvas canvas(bitmap, 1.0F);
  list.PaintTree(canvas);
  EXPECT_FALSE(list.LayoutPending());
  // 49 rows of 18 lie above the last one, which puts it 882 below the inset.
  EXPECT_EQ(list.ItemByIndex(49)->Position.Y, TListBox::kInset + 49 * 18);
  EXPECT_EQ(list.ItemByIndex(49)->Height(), 18);
}

TEST_F(HardeningTest, PagingWorksWithRowsOfAnyHeight) {
  // A page of rows is the viewport over the row height; stored sizes can
  // make that ratio anything from 0 to infinity.
  struct Case {
    float itemHeight;
    float listHeight;
    int afterPageDown;
  };
  // The first list is 60 high inside its insets, so 60 / 20 = 3 rows make a page. Tiny rows in a
  // huge list would page past the end and stop at the last row, 9. Rows taller than the list still
  // move by one. A row height of 0 means none is set, so the default height counts.
  const std::vector<Case> cases = {
      {20, 2 * TListBox::kInset + 60, 3}, {1e-30F, 3e38F, 9}, {3e38F, 10, 1}, {0, 3e38F, 9}, {1e-45F, 1e-45F, 1},
  };
  for (const Case& c : cases) {
    TListBox list(nullptr);
    for (int i = 0; i < 10; ++i) list.Items().Add("row");
    list.SetItemHeight(c.itemHeight);
    list.SetBounds(0, 0, 100, c.listHeight);
    list.SetItemIndex(0);
    EXPECT_TRUE(list.MoveByKey(TKey::PageDown));
    EXPECT_EQ(list.ItemIndex(), c.afterPageDown) << c.itemHeight << " " << c.listHeight;
    // Paging back by the same distance must stop at row 0 and not go below it.
    EXPECT_TRUE(list.MoveByKey(TKey::PageUp));
    EXPECT_EQ(list.ItemIndex(), 0);
  }
}

TEST_F(HardeningTest, EveryPublishedFieldMustBeBound) {
  // Byte edits of the real resource, each the same length as the original.
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  // The first two edits rename an object: it still loads, but the form's field finds no component.
  // The other two change a class name to one that is not registered, so the object cannot be
  // created at all.
  const std::vector<Case> cases = {
      {"ComboBox1", "ComboBoxX", "field 'ComboBox1' (TComboBox) has no component of that name"},
      {"ListBox1", "ListBoxZ", "field 'ListBox1' (TListBox) has no component of that name"},
      {"TButton", "TBxtton", "Form1.Button1: unknown class 'TBxtton'"},
      {"TComboBox", "TListBox1", "Form1.ComboBox1: unknown class 'TListBox1'"},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = EditedStream(c.from, c.to);
    // The table keeps a pointer to the bytes, so bytes, table and edited must all stay alive until
    // Run has returned.
    const LinkedResource table[] = {{"TFORM1", bytes.data(), bytes.size()}};
    LinkedResources edited(table);
    SetResourceSource(&edited);
    // Cleared for each case, so the count of one below covers this case alone.
    windows_.errors.clear();
    app_.CreateForm(Form1);
    // The failure must not leave Run as an exception. It shows as an exit code, a null Form1 and a
    // single error message.
    EXPECT_NO_THROW(app_.Run()) << c.from;
    EXPECT_EQ(app_.ExitCode(), TApplication::kExitFormNotCreated) << c.from;
    EXPECT_EQ(Form1, nullptr) << c.from;
    EXPECT_EQ(app_.ComponentCount(), 0U) << c.from << ": the half-built form is destroyed";
    ASSERT_EQ(windows_.errors.size(), 1U) << c.from;
    // The message is checked in two parts because the offset between them differs from case to
    // case.
    EXPECT_NE(windows_.errors[0].find("TFORM1: offset "), std::string::npos) << windows_.errors[0];
    EXPECT_NE(windows_.errors[0].find(c.message), std::string::npos) << windows_.errors[0];
  }
}

TEST_F(HardeningTest, DoubtfulStoredValuesThatLoadOnPurpose) {
  // Stored files may rely on these, so they load; the outcome is fixed here.
  struct Case {
    const char* what;
    const char* object;
    std::vector<Property> extra;  // appended after the stored properties
    std::function<std::string(TForm1&)> observe;
    std::string expected;
  };
  // Expected texts go through the same function as the observed ones, so a huge value such as
  // 3.0e38F matches digit for digit.
  auto str = [](float f) { return std::to_string(f); };
  // The stored entries are 123, 234, 345, 456, 567, so the later ItemIndex of 3 shows "456". Valid
  // indexes end at 4; an index of 5 is not cut back to the last row but selects nothing and leaves
  // the text empty.
  const std::vector<Case> cases = {
      {"a property stored twice: the later value stands",
       "ComboBox1",
       {MakeProperty("ItemIndex", Value::Int(1)), MakeProperty("ItemIndex", Value::Int(3))},
       [](TForm1& f) { return f.ComboBox1->Text(); },
       "456"},
      {"a nested property stored twice",
       "Button1",
       {MakeProperty("Position.X", Value::Single(1)), MakeProperty("Position.X", Value::Single(2))},
       [&](TForm1& f) { return str(f.Button1->Position.X); },
       str(2)},
      {"ItemIndex past the end selects nothing",
       "ComboBox1",
       {MakeProperty("ItemIndex", Value::Int(5))},
       [](TForm1& f) { return std::to_string(f.ComboBox1->ItemIndex()) + "'" + f.ComboBox1->Text() + "'"; },
       "-1''"},
      {"ItemIndex below -1 selects nothing",
       "ComboBox1",
       {MakeProperty("ItemIndex", Value::Int(-7))},
       [](TForm1& f) { return std::to_string(f.ComboBox1->ItemIndex()); },
       "-1"},
      {"ItemIndex -1 selects nothing",
       "ComboBox1",
       {MakeProperty("ItemIndex", Value::Int(-1))},
       [](TForm1& f) { return std::to_string(f.ComboBox1->ItemIndex()); },
       "-1"},
      {"an item stored as selected gives the list its index",
       "ListBoxItem1",
       {MakeProperty("IsSelected", Value::Bool(true))},
       [](TForm1& f) { return std::to_string(f.ListBox1->ItemIndex()) + (f.ListBoxItem1->IsSelected() ? "+" : "-"); },
       "0+"},
      {"a huge single",
       "Button1",
       {MakeProperty("Position.X", Value::Single(3.0e38F)), MakeProperty("Size.Width", Value::Single(3.0e38F))},
       [&](TForm1& f) { return str(f.Button1->Position.X) + " " + str(f.Button1->Width()); },
       str(3.0e38F) + " " + str(3.0e38F)},
      {"a huge negative single",
       "ListBox1",
       {MakeProperty("Position.Y", Value::Single(-3.0e38F)), MakeProperty("ItemHeight", Value::Single(3.0e38F))},
       [&](TForm1& f) { return str(f.ListBox1->Position.Y) + " " + str(f.ListBox1->RowHeight(0)); },
       str(-3.0e38F) + " " + str(3.0e38F)},
      {"a StyleLookup of 40 dots finds nothing and the default style stands",
       "ComboBox1",
       {MakeProperty("StyleLookup", Value::String(FortyDots("ComboBox1Style1")))},
       [](TForm1& f) {
         f.ComboBox1->NeedStyle();
         return f.ComboBox1->StyleCopy() != nullptr ? f.ComboBox1->StyleCopy()->StyleName() : "no style";
       },
       "comboboxstyle"},
  };
  for (const Case& c : cases) {
    ObjectNode tree = RealForm();
    ObjectNode* node = &tree;
    // ListBoxItem1 is stored inside ListBox1, and Child looks only one level down, so it takes two
    // steps.
    if (std::string(c.object) == "ListBoxItem1") {
      node = &Child(Child(tree, "ListBox1"), "ListBoxItem1");
    } else {
      node = &Child(tree, c.object);
    }
    // Appended, not replaced as SetStored would do, so a value already stored under that name
    // stays in front of the new one.
    for (const Property& p : c.extra) node->properties.push_back(p);
    TForm1& form = Load(tree);
    EXPECT_EQ(c.observe(form), c.expected) << c.what;
    // Whatever loads also paints, at both scales.
    for (float scale : {1.0F, 2.0F}) {
      // The form's client area of 640 x 480 in device pixels, 1280 x 960 at scale 2.
      TBitmap bitmap(static_cast<int>(640 * scale), static_cast<int>(480 * scale));
      TCanvas canvas(bitmap, scale);
      form.PaintRoot(canvas);
    }
    // Load left the form with app_; deleting it here keeps the forms of earlier cases from piling
    // up.
    delete &form;
  }
  // And these do not load: a table in loader_test.cpp has their messages.
  for (const Property& p : {MakeProperty("TabOrder", Value::Int(std::int64_t{1} << 31)),
                            MakeProperty("Size.Width", Value::Single(std::numeric_limits<float>::quiet_NaN()))}) {
    // 2^31 is one more than a signed 32-bit integer can hold, and a NaN width has no usable value.
    // Both must be refused while reading, and Load then destroys the unfinished form.
    ObjectNode tree = RealForm();
    Child(tree, "Button1").properties.push_back(p);
    EXPECT_THROW(Load(tree), EStreamError) << p.name;
  }
}

// A plain TEST, as these objects are built directly and need no form, registered classes or
// resources.
TEST(CheckedIndexes, PastTheEndThrowsThePlatformsRangeError) {
  TStringList strings;
  strings.Insert(0, "one");
  const TComponent owner(nullptr);
  TBitmapLinks links;
  // One link is added, so index 1 is the first one past the end.
  links.Add();
  const TStyleContainer styles;
  const TButtonStyleObject image(nullptr);
  struct Case {
    const char* what;
    std::function<void()> index;
  };
  // Covers both sides of the range, empty containers, and numbers cast to an enum that has no such
  // value. Each call is wrapped in a function so that it runs inside the EXPECT_THROW below.
  const std::vector<Case> cases = {
      {"a string past the end", [&] { strings.Get(1); }},
      {"a negative string index", [&] { strings.Get(-1); }},
      {"a component past the end", [&] { owner.Component(0); }},
      {"a collection item past the end", [&] { links.Item(1); }},
      {"a style past the end", [&] { (void)styles.IsBuilt(0); }},
      {"a condition of no kind", [&] { image.Condition(static_cast<TButtonLinkKind>(4)); }},
      {"the name of no enum value", [&] { EnumName(static_cast<TImageWrapMode>(7)); }},
  };
  for (const Case& c : cases) EXPECT_THROW(c.index(), ERangeError) << c.what;
  // Within range, the same calls read.
  EXPECT_EQ(strings.Get(0), "one");
  // Equal addresses from two calls show that Item returns the stored link itself and not a copy.
  EXPECT_EQ(&links.Item(0), &links.Item(0));
  EXPECT_EQ(EnumName(TImageWrapMode::Center), "Center");
}

}  // namespace
