/*
 * Works out folder paths purely from strings passed in, except for the executable's folder, which
 * is read from the system. DataHomeNotice gets its folder from DataHomeFolder, so the message and
 * the choice cannot drift apart. Nothing here tests whether a folder exists.
 */
#include "ui/unix/folders.h"

#include <unistd.h>

namespace ui::unixos {

std::optional<std::string> DataHomeFolder(const char* xdgDataHome, const char* home) {
  // Relative values are invalid for the variable and are ignored.
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return std::string(xdgDataHome);
  if (home != nullptr && home[0] == '/') {
    std::string folder(home);
    // HOME "/home/a" and "/home/a/" both give "/home/a/.local/share".
    if (folder.back() != '/') folder += '/';
    return folder + ".local/share";
  }
  return std::nullopt;
}

std::optional<std::string> DataHomeNotice(const char* xdgDataHome, const char* home) {
  // An empty value counts as unset, so falling back to HOME then gives no notice.
  const bool xdgSet = xdgDataHome != nullptr && xdgDataHome[0] != '\0';
  if (xdgSet && xdgDataHome[0] == '/') return std::nullopt;
  const std::optional<std::string> folder = DataHomeFolder(xdgDataHome, home);
  if (folder) {
    if (!xdgSet) return std::nullopt;
    return "XDG_DATA_HOME \"" + std::string(xdgDataHome) +
           "\" is not an absolute path and is ignored; the StartUp folder goes to \"" + *folder + "\"";
  }
  const std::string homeState = home == nullptr || home[0] == '\0'
                                    ? "HOME is not set"
                                    : "HOME \"" + std::string(home) + "\" is not an absolute path";
  return "nothing was copied from the StartUp folder: there is no data folder (XDG_DATA_HOME is not set to an absolute "
         "path and " +
         homeState + ")";
}

std::string StartUpSourceFolder(const std::string& executableFolder) {
  std::string folder = executableFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::size_t slash = folder.rfind('/');
  // The whole last segment must match: "/usr/bin/" gives "/usr/share/tryout/StartUp", but
  // "/opt/sbin" gives "/opt/sbin/StartUp".
  if (slash != std::string::npos && folder.compare(slash + 1, std::string::npos, "bin") == 0) {
    return folder.substr(0, slash) + "/share/tryout/StartUp";
  }
  return folder == "/" ? "/StartUp" : folder + "/StartUp";
}

std::optional<std::string> ExecutableFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path silently and adds no terminator, so a completely filled buffer
  // counts as failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  // For a program directly in the root, keeps the "/" instead of returning an empty path.
  return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace ui::unixos
