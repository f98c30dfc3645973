// Applying a stored tree to live objects: what goes right, and a table of
// what goes wrong with the error each gives.
#include "ui/core/loader.h"

#include <gtest/gtest.h>

#include "ui/controls/button.h"
#include "ui/controls/combobox.h"
#include "ui/controls/forms.h"

namespace {

using namespace ui;

// Stands in for a real form: the loader matches names in a stored tree against what this class
// publishes, and the tests read the results back from its field and counter. Every published field
// must end up with a component, so a tree that is meant to load needs a TButton called "Button1".
class TLoaderRoot : public TForm {
  UI_CLASS(TLoaderRoot)
  using TForm::TForm;
  // Null until a load binds it to the child of the same name and class.
  TButton* Button1 = nullptr;
  // Shows that an event stored as a name reached this very object.
  int clicks = 0;
  void Clicked(TObject*) { ++clicks; }
};

// The strings given here are what stored trees refer to: "Clicked" as the value of OnClick finds
// the method, and a child named "Button1" fills the field. The static local is built once, on the
// first call.
const ClassInfo& TLoaderRoot::StaticClass() {
  static const ClassInfo info = DescribeClass<TLoaderRoot, TForm>("TLoaderRoot", [](auto& b) {
    b.Field("Button1", &TLoaderRoot::Button1);
    b.Method("Clicked", &TLoaderRoot::Clicked);
  });
  return info;
}

ObjectNode Obj(const char* cls, const char* name, PropertyList props = {}, std::vector<ObjectNode> children = {}) {
  ObjectNode n;
  n.className = cls;
  n.name = name;
  n.properties = std::move(props);
  n.children = std::move(children);
  return n;
}

Property P(const char* name, Value v) { return MakeProperty(name, std::move(v)); }

// Writes the tree and loads it from bytes, as a form is loaded.
void Load(TLoaderRoot& root, const ObjectNode& tree) { ReadRootComponent(root, WriteComponentStream(tree), "TEST"); }

// The root's StyleBook names "Book", which is stored after it and even after Button1, so the
// reference can only be resolved once the children exist. Size.Width takes the integer 120 here
// and a single in the error table below, while TabOrder refuses a single.
TEST(Loader, BindsFieldsEventsReferencesAndNestedProperties) {
  RegisterStandardClasses();
  TApplication app(nullptr);
  auto* root = new TLoaderRoot(&app);
  Load(*root, Obj("TLoaderRoot", "Root", {P("StyleBook", Value::Ident("Book")), P("Caption", Value::String("Hi"))},
                  {Obj("TButton", "Button1",
                       {P("OnClick", Value::Ident("Clicked")), P("Size.Width", Value::Int(120)),
                        P("Margins.Left", Value::Single(2.5F)), P("Align", Value::Ident("Client"))}),
                   Obj("TStyleBook", "Book")}));
  ASSERT_NE(root->Button1, nullptr);
  EXPECT_EQ(root->StyleBook(), root->FindComponent("Book"));
  EXPECT_EQ(root->Button1->Width(), 120);
  EXPECT_EQ(root->Button1->Margins.Left, 2.5F);
  EXPECT_EQ(root->Button1->Align, TAlignLayout::Client);
  EXPECT_EQ(root->Caption, "Hi");
  // Goes through the stored OnClick to Clicked, so a count of 1 proves the binding.
  root->Button1->Click();
  EXPECT_EQ(root->clicks, 1);
  // The loading state has to end for children as well as for the root.
  EXPECT_FALSE(root->IsLoading());
  EXPECT_FALSE(root->Button1->IsLoading());
}

// Index 2 is read while the combo box still has no items. It must be kept until "a", "b" and "c"
// are in, and then selects "c". Button1 is in the tree only because the published field demands
// it.
TEST(Loader, ItemIndexWaitsForItemsStoredAfterIt) {
  RegisterStandardClasses();
  TApplication app(nullptr);
  auto* root = new TLoaderRoot(&app);
  Load(*root, Obj("TLoaderRoot", "Root", {},
                  {Obj("TComboBox", "Combo",
                       {P("ItemIndex", Value::Int(2)), P("Items.Strings", Value::StringList({"a", "b", "c"}))}),
                   Obj("TButton", "Button1")}));
  auto* combo = static_cast<TComboBox*>(root->FindComponent("Combo"));
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_EQ(combo->Text(), "c");
}

// Several trees also lack Button1, yet expect another error. That fixes an order: bad classes,
// values, duplicates and unresolved references are reported before a published field left without
// a component.
TEST(Loader, BadTreesGiveErrorsNamingWhatAndWhere) {
  RegisterStandardClasses();
  struct Case {
    const char* name;
    ObjectNode tree;
    // Part of the error text is enough to match.
    const char* message;
    // Compared whole: component names from the root down, joined by dots. It is empty for the
    // malformed style stream, whose error carries no component path.
    const char* path;
  };
  // Puts the faulty properties on a valid Button1, so that they are the only thing wrong and the
  // path is Root.Button1.
  auto button = [](PropertyList props) {
    return Obj("TLoaderRoot", "Root", {}, {Obj("TButton", "Button1", std::move(props))});
  };
  // Values are checked by kind before size: a single of 1 is refused for TabOrder although it is
  // whole. The out-of-range row shifts an int64_t, since shifting a 32-bit int by 40 is undefined.
  const std::vector<Case> cases = {
      {"root of another class", Obj("TForm1", "Form1"), "expected a TLoaderRoot", "Form1"},
      {"unknown class", Obj("TLoaderRoot", "Root", {}, {Obj("TNoSuchControl", "X")}), "unknown class 'TNoSuchControl'",
       "Root.X"},
      {"unknown property", button({P("Colour", Value::Int(1))}), "unknown property 'Colour'", "Root.Button1"},
      {"unknown sub-property", button({P("Size.Depth", Value::Int(1))}), "TControlSize has no 'Depth'", "Root.Button1"},
      {"dotted path through a value", button({P("TabOrder.X", Value::Int(1))}), "'TabOrder' has no sub-properties",
       "Root.Button1"},
      {"object set as a whole", button({P("Size", Value::Int(1))}), "is an object", "Root.Button1"},
      {"string for an integer", button({P("TabOrder", Value::String("1"))}), "expected integer, found string",
       "Root.Button1"},
      {"single for an integer", button({P("TabOrder", Value::Single(1))}), "expected integer, found single",
       "Root.Button1"},
      {"integer out of range", button({P("TabOrder", Value::Int(int64_t{1} << 40))}), "out of range", "Root.Button1"},
      {"not finite", button({P("Size.Width", Value::Single(std::numeric_limits<float>::infinity()))}), "not finite",
       "Root.Button1"},
      {"boolean as identifier", button({P("Visible", Value::Ident("Yes"))}), "expected boolean, found identifier",
       "Root.Button1"},
      {"unknown enumeration value", button({P("Align", Value::Ident("Sideways"))}),
       "'Sideways' is not a value of TAlignLayout", "Root.Button1"},
      {"unknown set element", Obj("TLoaderRoot", "Root", {P("FormFactor.Devices", Value::Set({"Desktop", "Watch"}))}),
       "'Watch' is not a value of TDeviceKind", "Root"},
      {"missing event method", button({P("OnClick", Value::Ident("Button1Click"))}),
       "TLoaderRoot has no published method 'Button1Click'", "Root.Button1"},
      {"reference that never resolves", Obj("TLoaderRoot", "Root", {P("StyleBook", Value::Ident("StyleBook1"))}),
       "no component named 'StyleBook1'", "Root"},
      {"reference to the wrong class",
       Obj("TLoaderRoot", "Root", {P("StyleBook", Value::Ident("Button1"))}, {Obj("TButton", "Button1")}),
       "'Button1' is a TButton, not a TStyleBook", "Root"},
      {"field of another class", Obj("TLoaderRoot", "Root", {}, {Obj("TComboBox", "Button1")}),
       "field 'Button1' is a TButton, not a TComboBox", "Root.Button1"},
      {"duplicate name", Obj("TLoaderRoot", "Root", {}, {Obj("TButton", "B"), Obj("TButton", "B")}),
       "duplicate component name 'B'", "Root.B"},
      {"published field without a component", Obj("TLoaderRoot", "Root", {}, {Obj("TButton", "Button2")}),
       "field 'Button1' (TButton) has no component of that name", "Root"},
      {"malformed style stream",
       Obj("TLoaderRoot", "Root", {},
           {Obj("TButton", "Button1"),
            Obj("TStyleBook", "Book", {P("Styles", Value::Collection({{P("ResourcesBin", Value::Binary({1, 2}))}}))})}),
       "signature \"STYLEBOOK 2.5\" missing", ""},
  };
  // A new application and root for each row keep a load that stopped halfway from affecting the
  // next one.
  for (const Case& c : cases) {
    TApplication app(nullptr);
    auto* root = new TLoaderRoot(&app);
    try {
      Load(*root, c.tree);
      // Reached only if the load succeeds. ADD_FAILURE, unlike FAIL, lets the remaining rows run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EStreamError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
      EXPECT_EQ(e.Path(), c.path) << c.name << ": " << e.what();
    }
  }
}

TEST(Loader, ErrorOffsetPointsAtTheProperty) {
  RegisterStandardClasses();
  TApplication app(nullptr);
  auto* root = new TLoaderRoot(&app);
  // "Left" is valid and comes first, so the offset must have moved past a property that was read
  // correctly.
  const ObjectNode tree = Obj("TLoaderRoot", "Root", {P("Left", Value::Int(1)), P("Bogus", Value::Int(2))});
  // The bytes are kept, rather than calling Load, because the offset is checked against them.
  const auto bytes = WriteComponentStream(tree);
  try {
    ReadRootComponent(*root, bytes, "TEST");
    FAIL() << "no error";
  } catch (const EStreamError& e) {
    // The property name "Bogus" starts at the reported offset.
    ASSERT_LT(e.Offset() + 6, bytes.size());
    // A name is stored as a length byte and its characters: 5 at the offset, then "Bogus" at
    // offsets +1 to +5. The end iterator at +6 is exclusive, and the assertion above keeps these
    // reads inside the buffer.
    EXPECT_EQ(bytes[e.Offset()], 5);
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(e.Offset()) + 1,
                          bytes.begin() + static_cast<long>(e.Offset()) + 6),
              "Bogus");
  }
}

}  // namespace
