// A fixture with an application object of its own: the linked stored forms
// as its resources and a headless window system.
#pragma once

#include <gtest/gtest.h>

#include "forms/Unit1.h"
#include "tests/unit/test_support.h"
#include "ui/controls/headless.h"
#include "ui/graphics/boxtext.h"

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Form1 = nullptr;
    ui::SetResourceSource(&resources_);
    app_.SetWindowSystem(&windows_);
  }
  void TearDown() override {
    ui::SetResourceSource(nullptr);
    Form1 = nullptr;
  }

  ui::LinkedResources resources_{LinkedForms()};
  ui::HeadlessWindowSystem windows_;
  ui::TApplication app_{nullptr};
};

// The real form, created and run by the fixture's application, with text
// from the deterministic box engine. Its window is headless; a test that
// gives it a window of its own clears that in TearDown.
class Form1Fixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ui::SetTextEngine(&text_);
    app_.CreateForm(Form1);
    windows_.Post([this] { form_ = Form1; });
    app_.Run();
    ASSERT_NE(form_, nullptr);
  }
  void TearDown() override {
    if (form_ != nullptr) form_->SetNative(nullptr);
    ui::SetTextEngine(nullptr);
    AppFixture::TearDown();
  }

  ui::TBoxTextEngine text_;
  TForm1* form_ = nullptr;
};
