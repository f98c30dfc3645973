// Runs one path of the real form once, with callgrind's collection switched
// on around it only (run under valgrind --tool=callgrind --collect-atstart=no;
// without valgrind the switches do nothing). bench/callgrind.py runs every
// path and prints the instruction counts.
//   paint_paths <load|styles|load+styles|start|start200|paint100|paint150|paint200|hover|dropdown>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <string>

#include "bench/paint_scene.h"

namespace {

// Runs `path` with the collection on.
template <class F>
void Collect(F&& path) {
  CALLGRIND_TOGGLE_COLLECT;
  path();
  CALLGRIND_TOGGLE_COLLECT;
}

int Run(const std::string& path) {
  float scale = 1.0F;
  if (path == "paint150") scale = 1.5F;
  if (path == "paint200" || path == "start200") scale = 2.0F;
  bench::PaintScene scene(scale);
  if (path == "load") {
    Collect([&] { scene.Load(); });
    return 0;
  }
  if (path == "start" || path == "start200") {
    // Everything up to the first picture: read, styles, layout, the first
    // full paint (which decodes the skin's version for the scale).
    ui::TBitmap frame;
    Collect([&] {
      scene.Load();
      scene.StyleAndLayout();
      frame = scene.NewFrame();
      scene.PaintAll(frame);
    });
    return 0;
  }
  if (path == "load+styles") {
    Collect([&] {
      scene.Load();
      scene.StyleAndLayout();
    });
    return 0;
  }
  // The form is read (and its classes registered) before anything below
  // is measured.
  scene.Load();
  if (path == "styles") {
    Collect([&] { scene.StyleAndLayout(); });
    return 0;
  }
  ui::TBitmap frame = scene.NewFrame();
  if (path == "paint100" || path == "paint150" || path == "paint200") {
    scene.PaintAll(frame);  // styles taken, images decoded: the steady state
    Collect([&] { scene.PaintAll(frame); });
    return 0;
  }
  scene.PaintAll(frame);
  if (path == "hover") {
    scene.PointerOnComboBox(false);
    scene.PaintDirty(frame);
    long pixels = 0;
    Collect([&] {
      scene.PointerOnComboBox(true);
      pixels = scene.PaintDirty(frame);
    });
    std::printf("pixels %ld\n", pixels);
    return 0;
  }
  if (path == "dropdown") {
    Collect([&] { scene.OpenDropDown(); });
    return 0;
  }
  std::fprintf(stderr, "unknown path '%s'\n", path.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(
        stderr,
        "usage: paint_paths <load|styles|load+styles|start|start200|paint100|paint150|paint200|hover|dropdown>\n");
    return 1;
  }
  return Run(argv[1]);
}
