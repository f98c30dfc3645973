// skingen: draws the platform's skin bitmap at build time.
//
//   skingen OUTDIR          writes one version per scale:
//                           OUTDIR/1.0/Windows 10 Desktopstyle.png, OUTDIR/1.5/..., OUTDIR/2.0/...,
//                           and beside each the same pixels as a row image
//                           (ui/graphics/rowimage.h), "Windows 10 Desktopstyle.rows"
//   skingen --regions       prints the table of its regions (styles/skin-regions.md)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/skingen/compactpng.h"
#include "tools/skingen/skinart.h"

namespace {

// Writes `bytes` at `path` through a temporary name, so that an interrupted
// build leaves no truncated file that looks up to date.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (bytes.empty() || !out) {
      std::cerr << "skingen: cannot write " << tmp << "\n";
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::cerr << "skingen: cannot replace " << path << "\n";
    return false;
  }
  return true;
}

// One scale's version, as PNG (to look at and for the tests' pixel checks)
// and as the row image that the program stores.
bool WriteVersion(const std::filesystem::path& dir, float scale) {
  const std::filesystem::path folder = dir / skingen::ScaleText(scale);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const ui::TBitmap skin = skingen::DrawSkin(scale);
  return WriteFile((folder / skingen::kSkinFileName).string(), skingen::EncodeCompactPng(skin)) &&
         WriteFile((folder / skingen::kSkinRowsFileName).string(), skingen::EncodeRowImage(skin));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string arg = argc == 2 ? argv[1] : "";
  if (arg.empty()) {
    std::cerr << "usage: skingen OUTDIR | skingen --regions\n";
    return 2;
  }
  if (arg == "--regions") {
    std::cout << skingen::RegionsMarkdown();
    return 0;
  }
  for (const float scale : skingen::kSkinScales) {
    if (!WriteVersion(arg, scale)) return 1;
  }
  return 0;
}
