// skingen: draws the platform's skin bitmap at build time.
//
//   skingen OUTDIR          writes one version per scale:
//                           OUTDIR/1.0/Windows 10 Desktopstyle.png, OUTDIR/1.5/..., OUTDIR/2.0/...
//   skingen --regions       prints the table of its regions (styles/skin-regions.md)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/skingen/compactpng.h"
#include "tools/skingen/skinart.h"

namespace {

bool WriteVersion(const std::filesystem::path& dir, float scale) {
  const std::filesystem::path folder = dir / skingen::ScaleText(scale);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string path = (folder / skingen::kSkinFileName).string();
  const std::vector<std::uint8_t> png = skingen::EncodeCompactPng(skingen::DrawSkin(scale));
  // A temporary name first, so that an interrupted build leaves no truncated
  // image that looks up to date.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !out) {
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
