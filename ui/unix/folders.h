// Folders on every Unix backend: the XDG data folder (where the start-up copy
// writes) and the running executable's folder.
#pragma once

#include <optional>
#include <string>

namespace ui::unixos {

// The folder the start-up copy writes into: $XDG_DATA_HOME when it is set to
// an absolute path, else ~/.local/share under $HOME (also absolute), else
// nothing (no destination: the copy is skipped).
std::optional<std::string> DataHomeFolder(const char* xdgDataHome, const char* home);

// The one line (without "Tryout: " and a line end) a user needs when the
// variables above send the start-up copy elsewhere than XDG_DATA_HOME says,
// or nowhere; nothing when they are in order.
std::optional<std::string> DataHomeNotice(const char* xdgDataHome, const char* home);

// Where the start-up copy looks for "StartUp", given the executable's folder.
// An installed program lies in <prefix>/bin: its StartUp folder is the
// program's data folder <prefix>/share/tryout/StartUp, whatever the prefix
// (/usr, /usr/local, ~/.local, an unpacked tree). Anywhere else (a build
// tree, a portable folder) it is beside the executable.
std::string StartUpSourceFolder(const std::string& executableFolder);

// The folder of the running executable (from the kernel's link to it), or
// nothing where the system does not say.
std::optional<std::string> ExecutableFolder();

}  // namespace ui::unixos
