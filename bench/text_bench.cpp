// Laying out one line with the Unix text engine (fontconfig, HarfBuzz,
// FreeType), at the form's sizes:
//   build/host/bench/text_bench
// cold: every face and glyph dropped first, so the line is matched, opened,
// shaped and rasterised; glyphs cached: shaped again from cached masks;
// line cached: the laid-out line from the canvas's line cache.
#include <benchmark/benchmark.h>

#include <string>

#include "ui/freetype/text_freetype.h"
#include "ui/graphics/textcache.h"

namespace {

ui::TFont FontOf(benchmark::State& state) {
  ui::TFont font;
  font.Family = state.range(1) != 0 ? "Consolas" : "Segoe UI";
  font.Size = static_cast<float>(state.range(0));
  return font;
}

const std::string kText = "ListBoxItem1";

void LayoutCold(benchmark::State& state) {
  ui::freetype::FreeTypeTextEngine engine;
  const ui::TFont font = FontOf(state);
  for (auto _ : state) {
    engine.Clear();
    benchmark::DoNotOptimize(engine.Layout(kText, font, 1));
  }
}

void LayoutGlyphsCached(benchmark::State& state) {
  ui::freetype::FreeTypeTextEngine engine;
  const ui::TFont font = FontOf(state);
  engine.Layout(kText, font, 1);
  for (auto _ : state) benchmark::DoNotOptimize(engine.Layout(kText, font, 1));
}

void MeasureGlyphsCached(benchmark::State& state) {
  ui::freetype::FreeTypeTextEngine engine;
  const ui::TFont font = FontOf(state);
  engine.Layout(kText, font, 1);
  for (auto _ : state) benchmark::DoNotOptimize(engine.Measure(kText, font, 1));
}

void LayoutLineCached(benchmark::State& state) {
  ui::freetype::FreeTypeTextEngine engine;
  ui::TTextLineCache lines;
  const ui::TFont font = FontOf(state);
  lines.Layout(engine, kText, font, 1);
  for (auto _ : state) benchmark::DoNotOptimize(lines.Layout(engine, kText, font, 1));
}

// Arguments: the size in units (scale 1), and 1 for the fixed-pitch family.
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"size", "fixed"});
  for (const int size : {12, 56}) {
    for (const int fixed : {0, 1}) b->Args({size, fixed});
  }
}

BENCHMARK(LayoutCold)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(LayoutGlyphsCached)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(MeasureGlyphsCached)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(LayoutLineCached)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
