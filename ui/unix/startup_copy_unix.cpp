#include "ui/unix/startup_copy_unix.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "ui/startupcopy/startup_copy.h"
#include "ui/unix/folders.h"
#include "ui/unix/posix_file_system.h"

namespace ui::unixos {

void RunStartUpCopy() {
  // Whatever is skipped leaves one line on standard error: the program starts
  // regardless, but a user who asks why nothing was copied can see it.
  const auto tell = [](const std::string& line) { std::fprintf(stderr, "Tryout: %s\n", line.c_str()); };
  try {
    const std::optional<std::string> executable = ExecutableFolder();
    if (!executable) {
      tell("the StartUp folder was not copied: the program's own folder is unknown");
      return;
    }
    // Most starts have no StartUp folder: then there is nothing to copy.
    const startupcopy::FsPath source(StartUpSourceFolder(*executable));
    struct stat info = {};
    if (stat(source.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return;
    const char* xdgDataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (const std::optional<std::string> notice = DataHomeNotice(xdgDataHome, home)) tell(*notice);
    const std::optional<std::string> dataHome = DataHomeFolder(xdgDataHome, home);
    if (!dataHome) return;
    startupcopy::PosixFileSystem fs;
    const startupcopy::StartUpCopyResult result =
        startupcopy::CopyStartUpFolder(fs, source, startupcopy::FsPath(*dataHome));
    // The report carries its own "Tryout: ".
    const std::string report = startupcopy::StartUpCopyReport(result, source);
    if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  } catch (const std::bad_alloc&) {
    tell("the StartUp folder was not copied: out of memory");
  } catch (...) {
    tell("the StartUp folder was not copied: an internal error");
  }
}

}  // namespace ui::unixos
