// Small helpers the X11 backend's files share: xcb's replies owned, and
// window text properties.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace ui::x11 {

template <class T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }  // NOLINT(cppcoreguidelines-no-malloc): xcb's replies
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

inline void SetString(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                      const std::string& value) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<std::uint32_t>(value.size()),
                      value.data());
}

// The caption in Latin-1 for WM_NAME (characters outside it become '?');
// _NET_WM_NAME carries it whole.
inline std::string Latin1(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      out += code < 0x100 ? static_cast<char>(code) : '?';
      ++i;
    } else if ((c & 0xC0) != 0x80) {
      out += '?';
    }
  }
  return out;
}

}  // namespace ui::x11
