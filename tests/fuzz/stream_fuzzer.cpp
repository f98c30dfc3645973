// Feeds arbitrary bytes to the component stream reader, the style stream
// reader and the form loader. Every input must either load or fail with a
// stream error: no crash, no hang, no unbounded allocation. Whatever reads
// must also write back to the same tree, and a style stream that reads must
// build into style objects or fail with a stream error.
#include <cstddef>
#include <cstdint>
#include <span>

#include "forms/Unit1.h"
#include "ui/core/loader.h"
#include "ui/styles/stylecontainer.h"
#include "ui/styles/stylestream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ui::TApplication app(nullptr);
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    const ui::ObjectNode tree = ui::ReadComponentStream(bytes, "fuzz");
    const auto written = ui::WriteComponentStream(tree);
    const ui::ObjectNode again = ui::ReadComponentStream(written, "fuzz");
    if (ui::WriteComponentStream(again) != written) __builtin_trap();
    auto* form = new TForm1(&app);
    try {
      ui::LoadRootComponent(*form, tree, "fuzz");
    } catch (const ui::EStreamError&) {
    }
    delete form;
  } catch (const ui::EStreamError&) {
  }
  try {
    const auto styles = ui::ReadStyleStream(bytes, "fuzz");
    const auto written = ui::WriteStyleStream(styles);
    if (ui::WriteStyleStream(ui::ReadStyleStream(written, "fuzz")) != written) __builtin_trap();
    // Whatever reads is also built into style objects, or rejected cleanly.
    ui::TComponent owner(nullptr);
    ui::TStyleContainer container;
    container.Load(bytes, "fuzz", owner);
    container.Clear();
  } catch (const ui::EStreamError&) {
  }
  return 0;
}
