// The paths a user feels, on the real stored form with the real styles and
// skin (the same streams the program embeds), without a window: reading and
// creating the form, taking the styles and laying out, painting everything,
// the pointer entering the combo box, and opening the drop-down. The
// benchmarks, the instruction-count driver and the paint-versus-memset
// program all run these.
#pragma once

#include <cmath>
#include <memory>

#include "forms/Unit1.h"
#include "tests/unit/test_support.h"
#include "ui/controls/headless.h"
#include "ui/controls/popup.h"
#include "ui/controls/styling.h"
#include "ui/core/loader.h"
#include "ui/graphics/boxtext.h"

namespace bench {

class PaintScene {
 public:
  explicit PaintScene(float scale = 1.0F) : native_(scale) {
    ui::SetResourceSource(&resources_);
    ui::SetTextEngine(&text_);
    app_.SetWindowSystem(&windows_);
  }
  ~PaintScene() {
    Unload();
    ui::SetTextEngine(nullptr);
    ui::SetResourceSource(nullptr);
  }
  PaintScene(const PaintScene&) = delete;
  PaintScene& operator=(const PaintScene&) = delete;

  // Reads the stored form and creates it (OnCreate included).
  void Load() {
    Unload();
    form_ = new TForm1(&app_);
    form_->CreateFromResource();
    form_->SetNative(&native_);
  }
  void Unload() {
    delete form_;
    form_ = nullptr;
  }

  // Every styled control takes its style copy, then everything is laid out:
  // what the first paint does before it draws.
  void StyleAndLayout() {
    Style(*form_);
    for (ui::TVisualObject* child : form_->Children()) {
      if (auto* c = ui::DynamicCast<ui::TControl>(child)) c->ApplyLayout();
    }
  }

  float Scale() const { return native_.scale; }
  // A frame buffer of the client area at the window's scale.
  ui::TBitmap NewFrame() const {
    return ui::TBitmap(static_cast<int>(std::lround(static_cast<float>(form_->ClientWidth) * Scale())),
                       static_cast<int>(std::lround(static_cast<float>(form_->ClientHeight) * Scale())));
  }

  void PaintAll(ui::TBitmap& frame) {
    ui::TCanvas canvas(frame, Scale());
    form_->PaintRoot(canvas);
    native_.invalidated.clear();
  }

  // Paints what was invalidated since the last paint, clipped to its
  // bounding rectangle as a window system hands it over; returns the number
  // of pixels painted.
  long PaintDirty(ui::TBitmap& frame) {
    const ui::TRectF dirty = native_.TakeDirty();
    if (dirty.IsEmpty()) return 0;
    ui::TCanvas canvas(frame, Scale());
    const ui::TRect device = ui::ToDevice(dirty, Scale());
    canvas.IntersectClipDevice(device);
    form_->PaintRoot(canvas);
    const ui::TRect painted = canvas.ClipDevice();
    return static_cast<long>(painted.Width()) * painted.Height();
  }

  // The pointer moves from the list box onto the combo box (or back).
  void PointerOnComboBox(bool on) {
    const ui::TRectF combo = form_->ComboBox1->AbsoluteRect();
    const ui::TRectF list = form_->ListBox1->AbsoluteRect();
    const ui::TRectF r = on ? combo : list;
    form_->MouseMove(0, {(r.Left + r.Right) / 2, r.Top + 5});
  }

  // Opens the drop-down and paints its window; returns its pixels.
  long OpenDropDown() {
    form_->ComboBox1->DropDown();
    ui::TPopupRoot* popup = windows_.openPopup;
    if (popup == nullptr) return 0;
    const ui::TRectF r = popup->ClientRect();
    popup_.SetSize(static_cast<int>(std::lround(r.Width() * Scale())),
                   static_cast<int>(std::lround(r.Height() * Scale())));
    ui::TCanvas canvas(popup_, Scale());
    popup->PaintRoot(canvas);
    return static_cast<long>(popup_.Width()) * popup_.Height();
  }
  void CloseDropDown() { form_->ComboBox1->CloseUp(false); }

  TForm1& Form() { return *form_; }
  ui::HeadlessNativeWindow& Native() { return native_; }

 private:
  static void Style(ui::TVisualObject& parent) {
    for (ui::TVisualObject* child : parent.Children()) {
      if (auto* s = ui::DynamicCast<ui::TStyledControl>(child)) s->NeedStyle();
      Style(*child);
    }
  }

  ui::LinkedResources resources_{LinkedForms()};
  ui::TBoxTextEngine text_;
  ui::HeadlessWindowSystem windows_;
  ui::TApplication app_{nullptr};
  ui::HeadlessNativeWindow native_;
  TForm1* form_ = nullptr;
  ui::TBitmap popup_;
};

}  // namespace bench
