// A full paint of the real form at 2.0 (1280 x 960) against a memset of the
// same frame buffer: medians of many runs and their ratio. Plain C++ and a
// steady clock, so that it also runs as a Windows program under Wine.
//   paint_vs_memset [repetitions [frame.png]]   (the PNG shows what was painted)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "bench/paint_scene.h"
#include "ui/graphics/png.h"

namespace {

template <class F>
double MedianMicroseconds(int repetitions, F&& run) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(repetitions));
  for (int i = 0; i < repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 301;
  bench::PaintScene scene(2.0F);
  scene.Load();
  ui::TBitmap frame = scene.NewFrame();
  scene.PaintAll(frame);  // styles taken, images decoded
  const std::size_t bytes = static_cast<std::size_t>(frame.Width()) * frame.Height() * sizeof(std::uint32_t);
  auto* pixels = const_cast<std::uint32_t*>(frame.Data());
  unsigned char value = 0;
  // Interleaved, so that both see the same state of the machine.
  std::vector<double> paint;
  std::vector<double> fill;
  for (int round = 0; round < 3; ++round) {
    fill.push_back(MedianMicroseconds(repetitions, [&] {
      std::memset(pixels, ++value, bytes);
      asm volatile("" : : "r"(pixels) : "memory");
    }));
    paint.push_back(MedianMicroseconds(repetitions, [&] { scene.PaintAll(frame); }));
  }
  std::sort(paint.begin(), paint.end());
  std::sort(fill.begin(), fill.end());
  const double p = paint[1];
  const double m = fill[1];
  std::printf("frame      %d x %d (%zu bytes)\n", frame.Width(), frame.Height(), bytes);
  std::printf("full paint %10.1f us (median)\n", p);
  std::printf("memset     %10.1f us (median)\n", m);
  std::printf("ratio      %10.2f\n", p / m);
  if (argc > 2) {
    scene.PaintAll(frame);
    const std::vector<std::uint8_t> png = ui::EncodePng(frame);
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  return 0;
}
