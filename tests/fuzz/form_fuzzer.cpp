// Loads a mutated form and uses it as the program does: creates it from its
// stored layout (OnCreate included) with a headless window system, paints it
// at scales 1.0 and 2.0, plays a short script of clicks, moves, wheel turns
// and keys chosen by a generator seeded from the input, and paints again.
// Every input must either fail to load with a stream error or survive all
// of that: no crash, no sanitizer report, no hang.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "forms/Unit1.h"
#include "tests/unit/test_support.h"
#include "ui/controls/headless.h"
#include "ui/core/resources.h"
#include "ui/graphics/boxtext.h"
#include "ui/graphics/text.h"

namespace {

// The input as the form's resource; the platform's own resources (the
// active style, the skin bitmap) as the program links them.
class InputResource : public ui::IResourceSource {
 public:
  std::span<const std::uint8_t> bytes;
  std::optional<ui::ResourceBytes> Find(std::string_view name) const override {
    if (name != "TFORM1") return linked_.Find(name);
    return ui::ResourceBytes(bytes.data(), bytes.size());
  }

 private:
  ui::LinkedResources linked_{LinkedForms()};
};

// Text from the deterministic box engine, bounded in length and size as a
// real engine is by its own limits, so that placing and clipping text is
// exercised without a font engine and without huge glyph masks.
class BlockText : public ui::TBoxTextEngine {
 public:
  ui::TTextMetrics Measure(const std::string& utf8, const ui::TFont& font, float scale) override {
    return TBoxTextEngine::Measure(Bounded(utf8), BoundedFont(font, scale), scale);
  }
  ui::TTextLine Layout(const std::string& utf8, const ui::TFont& font, float scale) override {
    return TBoxTextEngine::Layout(Bounded(utf8), BoundedFont(font, scale), scale);
  }

 private:
  static std::string Bounded(const std::string& s) { return s.substr(0, 256); }
  static ui::TFont BoundedFont(ui::TFont font, float scale) {
    const float h = font.Size * scale;
    if (!(h >= 1 && h <= 64)) font.Size = 12;
    return font;
  }
};

// A small deterministic generator (xorshift), seeded from the input's bytes.
class Script {
 public:
  explicit Script(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ULL;
    state_ = h != 0 ? h : 1;
  }
  std::uint32_t Next(std::uint32_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ % bound);
  }
  // A point along an extent (stored sizes may make it anything), with a
  // margin outside it on both sides.
  float Coordinate(float extent) {
    const float bounded = extent >= 0 && extent <= 4096 ? extent : 4096;
    return static_cast<float>(Next(static_cast<std::uint32_t>(bounded) + 40)) - 20;
  }

 private:
  std::uint64_t state_;
};

void Paint(ui::TRoot& root, float scale) {
  // A fixed-size target: stored sizes may be anything, the canvas clips.
  ui::TBitmap bitmap(static_cast<int>(160 * scale), static_cast<int>(120 * scale));
  ui::TCanvas canvas(bitmap, scale);
  root.PaintRoot(canvas);
}

void PaintAll(TForm1& form, ui::HeadlessWindowSystem& windows) {
  for (float scale : {1.0F, 2.0F}) {
    Paint(form, scale);
    if (windows.openPopup != nullptr) Paint(*windows.openPopup, scale);
  }
}

constexpr ui::TKey kKeys[] = {ui::TKey::Tab,    ui::TKey::Return,   ui::TKey::Escape, ui::TKey::Space,  ui::TKey::Left,
                              ui::TKey::Up,     ui::TKey::Right,    ui::TKey::Down,   ui::TKey::Home,   ui::TKey::End,
                              ui::TKey::PageUp, ui::TKey::PageDown, ui::TKey::F4,     ui::TKey::Unknown};
constexpr ui::TShiftState kShifts[] = {0, ui::ssShift, ui::ssAlt, ui::ssCtrl};
// Typed characters: digits the entries begin with, letters no entry begins
// with, a space, letters beyond ASCII, an astral code point and control
// characters.
constexpr char32_t kChars[] = {U'1', U'4', U'5', U'8', U'x', U' ', U'\u00C9', U'\u0416', U'\U0001D11E', U'\b', U'\x7F'};

void Play(TForm1& form, ui::HeadlessWindowSystem& windows, Script& script) {
  std::uint32_t ms = 0;  // the time of typed characters: a second apart or less
  for (int step = 0; step < 24; ++step) {
    // Input goes to the drop-down when one is open and the script says so.
    ui::TRoot* root = &form;
    float w = 640;
    float h = 480;
    if (windows.openPopup != nullptr && script.Next(2) == 0) {
      root = windows.openPopup;
      w = windows.popupRect.Width();
      h = windows.popupRect.Height();
    }
    const ui::TPointF p{script.Coordinate(w), script.Coordinate(h)};
    const ui::TShiftState shift = kShifts[script.Next(std::size(kShifts))];
    switch (script.Next(9)) {
      case 0:
      case 1:
        root->MouseDown(ui::TMouseButton::Left, shift, p);
        root->MouseUp(ui::TMouseButton::Left, shift, p);
        break;
      case 2: root->MouseMove(shift, p); break;
      case 3: root->MouseWheel(shift, script.Next(2) == 0 ? 120 : -120, p); break;
      case 4:
      case 5: root->KeyDown(kKeys[script.Next(std::size(kKeys))], shift); break;
      case 6: script.Next(2) == 0 ? form.Deactivated() : form.Activated(); break;
      case 7: form.ScaleChanged(); break;
      case 8:
        ms += 500 * script.Next(3);
        root->KeyChar(kChars[script.Next(std::size(kChars))], ms);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ui::HeadlessWindowSystem windows;
  static ui::TApplication app(nullptr);
  static InputResource resource;
  static BlockText text;
  app.SetWindowSystem(&windows);
  ui::SetTextEngine(&text);
  resource.bytes = std::span<const std::uint8_t>(data, size);
  ui::SetResourceSource(&resource);

  auto* form = new TForm1(&app);
  try {
    form->CreateFromResource();
  } catch (const ui::EStreamError&) {
    delete form;
    return 0;
  }
  form->Show();
  PaintAll(*form, windows);
  Script script(resource.bytes);
  Play(*form, windows, script);
  PaintAll(*form, windows);
  delete form;
  windows.shown.clear();
  windows.hidden.clear();
  windows.openPopup = nullptr;
  return 0;
}
