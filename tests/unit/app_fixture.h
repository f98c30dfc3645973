// A fixture with an application object of its own: the linked stored forms
// as its resources and a headless window system.
#pragma once

#include <gtest/gtest.h>

#include "forms/Unit1.h"
#include "tests/unit/test_support.h"
#include "ui/controls/headless.h"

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
