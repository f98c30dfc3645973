// The application object: CreateForm records, Run creates, shows and
// dispatches until the main form closes.
#include "tests/unit/app_fixture.h"

namespace {

using namespace ui;

using ApplicationTest = AppFixture;

TEST_F(ApplicationTest, RunCreatesTheRecordedFormShowsItAndReturnsWhenItCloses) {
  int hookCalls = 0;
  app_.InitProc = [&] { ++hookCalls; };
  app_.Initialize();
  EXPECT_EQ(hookCalls, 1);

  app_.CreateForm(Form1);
  EXPECT_EQ(Form1, nullptr) << "CreateForm only records the form";
  EXPECT_EQ(app_.ComponentCount(), 0U);

  bool sawForm = false;
  // Run blocks until the main form closes, so the checks on the live form are queued beforehand
  // and run from inside its loop.
  windows_.Post([&] {
    // Set ahead of the ASSERT, which on failure leaves only this lambda; the check after Run then
    // shows whether the callback ran at all.
    sawForm = true;
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(app_.MainForm(), Form1);
    EXPECT_EQ(Form1->Owner(), &app_);
    EXPECT_TRUE(Form1->Visible());
    EXPECT_EQ(windows_.shown, std::vector<TCustomForm*>{Form1});
    // OnCreate ran before the form was shown.
    EXPECT_EQ(Form1->ComboBox1->Items().Count(), 7);
    Form1->Button1->Click();
    Form1->Close();
  });
  // Queued behind the callback that closes the form, so it is reached only if the loop keeps
  // dispatching after Close.
  windows_.Post([&] { ADD_FAILURE() << "the loop went on after the main form closed"; });
  app_.Run();
  EXPECT_TRUE(sawForm);
  EXPECT_FALSE(app_.Running());
  EXPECT_EQ(app_.ExitCode(), 0);
  // Closing hides the form but does not destroy it, so the height of 18 set by the click can still
  // be read here.
  ASSERT_NE(Form1, nullptr);
  EXPECT_EQ(Form1->ComboBox1->ItemHeight(), 18);
  EXPECT_FALSE(Form1->Visible());
}

TEST_F(ApplicationTest, AFormThatFailsToLoadIsNeverUsed) {
  static const std::uint8_t broken[] = {'U', 'I', 'F', '0', 6, 'T', 'F', 'o', 'r', 'm', '1'};
  static const LinkedResource table[] = {{"TFORM1", broken, sizeof broken}};
  LinkedResources brokenResources(table);
  // Replaces the fixture's source with a local one. TearDown clears the pointer only after this
  // body has ended, so no form may be loaded in between.
  SetResourceSource(&brokenResources);
  app_.CreateForm(Form1);
  EXPECT_NO_THROW(app_.Run()) << "the error ends the run; it does not escape";
  EXPECT_EQ(app_.ExitCode(), TApplication::kExitFormNotCreated);
  EXPECT_FALSE(app_.Running());
  EXPECT_EQ(Form1, nullptr);
  EXPECT_EQ(app_.ComponentCount(), 0U) << "the half-built form is destroyed";
  EXPECT_EQ(app_.MainForm(), nullptr);
  EXPECT_TRUE(windows_.shown.empty());
  ASSERT_EQ(windows_.errors.size(), 1U) << "the user is told why";
  EXPECT_NE(windows_.errors[0].find("TFORM1"), std::string::npos) << windows_.errors[0];
}

TEST_F(ApplicationTest, AMissingResourceIsReportedByName) {
  // With no source at all the lookup itself fails, whereas the broken table above has an entry
  // under the name.
  SetResourceSource(nullptr);
  app_.CreateForm(Form1);
  app_.Run();
  ASSERT_EQ(windows_.errors.size(), 1U);
  EXPECT_NE(windows_.errors[0].find("stored layout 'TFORM1' not found"), std::string::npos) << windows_.errors[0];
  EXPECT_EQ(app_.ExitCode(), TApplication::kExitFormNotCreated);
  EXPECT_EQ(Form1, nullptr);
}

}  // namespace
