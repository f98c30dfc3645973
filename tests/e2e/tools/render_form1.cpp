// Paints Form1 without a window, on the platform's own canvas with the Unix
// text engine, as the native program paints it when it starts (the combo box
// focused, nothing hovered, nothing selected), and writes the client area as
// a PNG. On standard output, one line for each control that writes a text:
// the rectangle of its text part in device pixels (left top right bottom,
// the part's edges rounded outwards), for a comparison that leaves text out.
//
//   render_form1 SCALE OUT.png
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "forms/Unit1.h"
#include "tests/unit/test_support.h"
#include "ui/controls/headless.h"
#include "ui/freetype/text_freetype.h"
#include "ui/graphics/canvas.h"
#include "ui/graphics/png.h"

namespace {

// The text parts of every styled control below `parent`, the style copies'
// own parts left out.
void ReportTextParts(const ui::TVisualObject& parent, float scale) {
  for (ui::TVisualObject* child : parent.Children()) {
    auto* styled = ui::DynamicCast<ui::TStyledControl>(child);
    if (styled == nullptr) continue;
    ReportTextParts(*styled, scale);
    const ui::TStyledControl::TTextParts& parts = styled->TextParts();
    if (parts.place == nullptr) continue;
    const ui::TRectF local = styled->PartRect(parts.place, styled->LocalRect());
    const ui::TRectF absolute = styled->AbsoluteRect();
    const auto edge = [scale](float units, bool up) {
      const float device = units * scale;
      return static_cast<int>(up ? std::ceil(device) : std::floor(device));
    };
    std::printf("text %s %d %d %d %d\n", styled->Name().c_str(), edge(absolute.Left + local.Left, false),
                edge(absolute.Top + local.Top, false), edge(absolute.Left + local.Right, true),
                edge(absolute.Top + local.Bottom, true));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: render_form1 SCALE OUT.png\n");
    return 2;
  }
  const float scale = std::strtof(argv[1], nullptr);
  ui::LinkedResources resources{LinkedForms()};
  ui::SetResourceSource(&resources);
  const std::unique_ptr<ui::ITextEngine> text = ui::freetype::CreateTextEngine();
  ui::SetTextEngine(text.get());
  int status = 0;
  {
    ui::HeadlessWindowSystem windows;
    ui::TApplication app{nullptr};
    app.SetWindowSystem(&windows);
    app.CreateForm(Form1);
    TForm1* form = nullptr;
    windows.Post([&form] { form = Form1; });
    app.Run();
    if (form == nullptr) {
      std::fprintf(stderr, "render_form1: the form was not created\n");
      return 1;
    }
    ui::HeadlessNativeWindow native(scale);
    form->SetNative(&native);
    form->SetFocused(form->ComboBox1);
    ui::TBitmap frame(static_cast<int>(std::lround(static_cast<float>(form->ClientWidth) * scale)),
                      static_cast<int>(std::lround(static_cast<float>(form->ClientHeight) * scale)));
    {
      ui::TCanvas canvas(frame, scale);
      form->PaintRoot(canvas);
    }
    ReportTextParts(*form, scale);
    const std::vector<std::uint8_t> png = ui::EncodePng(frame);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !out) {
      std::fprintf(stderr, "render_form1: cannot write %s\n", argv[2]);
      status = 1;
    }
    form->SetNative(nullptr);
  }
  ui::SetTextEngine(nullptr);
  ui::SetResourceSource(nullptr);
  return status;
}
