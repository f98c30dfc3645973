// Load time of the main form against the number of combo box entries, and
// the time to add entries one at a time. Both must grow linearly. And the
// time to decode a version of the skin bitmap, as the first paint does.
//   build/host/bench/load_bench --benchmark_filter=Load
//   build/host/bench/load_bench --benchmark_filter=Skin
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "forms/Unit1.h"
#include "tests/unit/test_support.h"
#include "ui/core/loader.h"
#include "ui/graphics/multires.h"
#include "ui/graphics/png.h"

namespace {

// The real stored form with `count` entries in ComboBox1's list.
std::vector<std::uint8_t> FormWithEntries(int count) {
  ui::ObjectNode tree = ui::ReadComponentStream(testing_support::FormStream(), "TFORM1");
  std::vector<std::string> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) entries.push_back("entry " + std::to_string(i));
  for (ui::ObjectNode& child : tree.children) {
    if (child.name != "ComboBox1") continue;
    for (ui::Property& p : child.properties) {
      if (p.name == "Items.Strings") p.value = {ui::Value::StringList(entries)};
    }
  }
  return ui::WriteComponentStream(tree);
}

void LoadEntries(benchmark::State& state) {
  static ui::TApplication app(nullptr);
  // The style book checks its styles against the skin bitmap in the
  // program's resources.
  static ui::LinkedResources resources(LinkedForms());
  ui::SetResourceSource(&resources);
  const auto count = static_cast<int>(state.range(0));
  const std::vector<std::uint8_t> bytes = FormWithEntries(count);
  for (auto _ : state) {
    auto* form = new TForm1(&app);
    ui::ReadRootComponent(*form, bytes, "TFORM1");
    benchmark::DoNotOptimize(form->ComboBox1->ListBox()->Count());
    state.PauseTiming();
    delete form;
    state.ResumeTiming();
  }
  state.SetComplexityN(count);
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

void AddEntries(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    ui::TListBox list(nullptr);
    for (int i = 0; i < count; ++i) list.Items().Add("entry");
    list.ApplyLayout();
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetComplexityN(count);
}

// The skin's version for a scale (Arg: percent), from its linked stored form
// to the bitmap the canvas draws from.
void SkinDecode(benchmark::State& state) {
  static ui::LinkedResources resources(LinkedForms());
  const std::string name = "Windows 10 Desktopstyle.png@" + std::to_string(state.range(0) / 100) + "." +
                           std::to_string(state.range(0) / 10 % 10) + "x";
  const auto found = resources.Find(name);
  if (!found) {
    state.SkipWithError(("no resource " + name).c_str());
    return;
  }
  const std::vector<std::uint8_t> stored(found->begin(), found->end());
  int w = 0;
  int h = 0;
  if (!ui::ReadStoredImageSize(stored, w, h, nullptr)) {
    state.SkipWithError("not a stored image");
    return;
  }
  for (auto _ : state) {
    ui::TBitmapVersion version(static_cast<float>(state.range(0)) / 100, stored, w, h);
    benchmark::DoNotOptimize(version.Bitmap().StoredPixels());
  }
}

}  // namespace

BENCHMARK(LoadEntries)->Arg(10)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(AddEntries)->Arg(10)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK(SkinDecode)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
