// For tests that show forms in real Win32 windows: the program's linked
// resources, the GDI text engine, a line cache and the Win32 window system,
// installed for each test and taken down after it, forms first.
#pragma once

#include <windows.h>

#include "tests/unit/app_fixture.h"
#include "ui/graphics/textcache.h"
#include "ui/win32/text_gdi.h"
#include "ui/win32/window_system.h"

class Win32WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::SetResourceSource(&resources_);
    ui::SetTextLineCache(&lines_);
    ui::SetTextEngine(&text_);
    app_.SetWindowSystem(&windows_);
  }
  void TearDown() override {
    app_.DestroyForms();
    ui::SetTextEngine(nullptr);
    ui::SetTextLineCache(nullptr);
    ui::SetResourceSource(nullptr);
  }

  // A form read from its resource and shown in a native window of its own.
  TForm1* ShowForm1() {
    auto* form = new TForm1(&app_);
    form->CreateFromResource();
    form->Show();
    return form;
  }

  // Runs every message waiting, as the program's loop does.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  ui::LinkedResources resources_{LinkedForms()};
  ui::win32::GdiTextEngine text_;
  ui::TTextLineCache lines_;
  ui::win32::Win32WindowSystem windows_;
  ui::TApplication app_{nullptr};
};
