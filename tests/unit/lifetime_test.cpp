// Forms that go while their window system still shows them: whatever the
// window system keeps for a form (its open drop-down, its native window)
// goes with the form, however the form is destroyed.
#include <functional>

#include "tests/unit/app_fixture.h"

namespace {

using namespace ui;

using FormLifetime = AppFixture;

TEST_F(FormLifetime, AFormDestroyedWithItsDropDownOpenTakesPopupAndWindowAlong) {
  struct Case {
    const char* how;
    std::function<void(TApplication&, TForm1*)> destroy;
  };
  const Case cases[] = {
      {"deleted", [](TApplication&, TForm1* form) { delete form; }},
      {"by its application", [](TApplication& app, TForm1*) { app.DestroyForms(); }},
  };
  for (const Case& c : cases) {
    // The window system outlives the application, as in the program.
    HeadlessWindowSystem windows;
    TApplication app(nullptr);
    app.SetWindowSystem(&windows);
    app.CreateForm(Form1);
    TForm1* form = nullptr;
    windows.Post([&] { form = Form1; });
    app.Run();
    ASSERT_NE(form, nullptr) << c.how;
    ASSERT_NE(windows.WindowOf(form), nullptr) << c.how;
    EXPECT_EQ(form->Native(), windows.WindowOf(form)) << c.how;
    form->ComboBox1->DropDown();
    ASSERT_NE(windows.openPopup, nullptr) << c.how;

    c.destroy(app, form);
    EXPECT_EQ(windows.openPopup, nullptr) << c.how << ": the drop-down closed";
    EXPECT_EQ(windows.destroyed, std::vector<TCustomForm*>{form}) << c.how;
    EXPECT_EQ(windows.WindowOf(form), nullptr) << c.how << ": the form's window went";
    EXPECT_EQ(app.ComponentCount(), 0U) << c.how;
  }
}

TEST_F(FormLifetime, DestroyingTheFormsForgetsTheMainForm) {
  app_.CreateForm(Form1);
  windows_.Post([] {});
  app_.Run();
  ASSERT_NE(app_.MainForm(), nullptr);
  app_.DestroyForms();
  EXPECT_EQ(app_.MainForm(), nullptr);
  EXPECT_EQ(app_.ComponentCount(), 0U);
}

}  // namespace
