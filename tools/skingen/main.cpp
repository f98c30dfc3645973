// skingen: draws the platform's skin bitmap at build time.
//
//   skingen OUTPUT.png      writes "Windows 10 Desktopstyle.png" (any output path)
//   skingen --regions       prints the table of its regions (styles/skin-regions.md)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/skingen/skinart.h"
#include "ui/graphics/png.h"

int main(int argc, char** argv) {
  const std::string arg = argc == 2 ? argv[1] : "";
  if (arg.empty()) {
    std::cerr << "usage: skingen OUTPUT.png | skingen --regions\n";
    return 2;
  }
  if (arg == "--regions") {
    std::cout << skingen::RegionsMarkdown();
    return 0;
  }
  const std::vector<std::uint8_t> png = ui::EncodePng(skingen::DrawSkin());
  // A temporary name first, so that an interrupted build leaves no truncated
  // image that looks up to date.
  const std::string tmp = arg + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !out) {
      std::cerr << "skingen: cannot write " << tmp << "\n";
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), arg.c_str()) != 0) {
    std::cerr << "skingen: cannot replace " << arg << "\n";
    return 1;
  }
  return 0;
}
