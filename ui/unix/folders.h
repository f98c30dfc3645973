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

// The folder of the running executable (from the kernel's link to it), or
// nothing where the system does not say.
std::optional<std::string> ExecutableFolder();

}  // namespace ui::unixos
