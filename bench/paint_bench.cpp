// What the user feels, on the real form headless: reading and creating it,
// taking the styles with the first layout, a full paint at 1.0, 1.5 and 2.0,
// the pointer entering and leaving the combo box (with the repaint of what
// it invalidated), and opening the drop-down.
//   build/host/bench/paint_bench
#include <benchmark/benchmark.h>

#include "bench/paint_scene.h"

namespace {

void ReadAndCreateForm(benchmark::State& state) {
  bench::PaintScene scene;
  for (auto _ : state) {
    scene.Load();
    benchmark::DoNotOptimize(scene.Form().ComboBox1);
    state.PauseTiming();
    scene.Unload();
    state.ResumeTiming();
  }
}

void StylesAndFirstLayout(benchmark::State& state) {
  bench::PaintScene scene;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Load();
    state.ResumeTiming();
    scene.StyleAndLayout();
  }
}

// The argument is the scale in percent.
void FullPaint(benchmark::State& state) {
  bench::PaintScene scene(static_cast<float>(state.range(0)) / 100.0F);
  scene.Load();
  ui::TBitmap frame = scene.NewFrame();
  scene.PaintAll(frame);  // styles taken, images decoded
  for (auto _ : state) {
    scene.PaintAll(frame);
    benchmark::DoNotOptimize(frame.Data());
  }
  state.counters["pixels"] = static_cast<double>(frame.Width()) * frame.Height();
}

// The pointer goes from the list box onto the combo box and back, and each
// time what it invalidated is painted.
void HoverComboBox(benchmark::State& state) {
  bench::PaintScene scene(static_cast<float>(state.range(0)) / 100.0F);
  scene.Load();
  ui::TBitmap frame = scene.NewFrame();
  scene.PaintAll(frame);
  long pixels = 0;
  for (auto _ : state) {
    scene.PointerOnComboBox(true);
    pixels += scene.PaintDirty(frame);
    scene.PointerOnComboBox(false);
    pixels += scene.PaintDirty(frame);
  }
  state.counters["pixels_per_move"] =
      benchmark::Counter(static_cast<double>(pixels) / 2, benchmark::Counter::kAvgIterations);
}

void OpenDropDown(benchmark::State& state) {
  bench::PaintScene scene(static_cast<float>(state.range(0)) / 100.0F);
  scene.Load();
  ui::TBitmap frame = scene.NewFrame();
  scene.PaintAll(frame);
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.OpenDropDown());
    state.PauseTiming();
    scene.CloseDropDown();
    scene.PaintDirty(frame);
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(ReadAndCreateForm)->Unit(benchmark::kMicrosecond);
BENCHMARK(StylesAndFirstLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullPaint)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(HoverComboBox)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenDropDown)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
