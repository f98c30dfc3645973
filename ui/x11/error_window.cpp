// The X11 window system's error window: a message the program cannot go on
// without (or a handler's failure) shown in a plain window of its own, and on
// standard error.
#include <algorithm>
#include <cstdio>
#include <string>

#include "ui/x11/window_system.h"
#include "ui/x11/xcb_helpers.h"

namespace ui::x11 {

// Writes to standard error first, so the message gets out even when there is no usable connection
// to draw on. With one, it builds the window and runs its own event loop, returning only once the
// window is dismissed or the connection fails.
void X11WindowSystem::ShowError(const std::string& message) {
  std::fprintf(stderr, "Tryout: %s\n", message.c_str());
  std::fflush(stderr);
  if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) return;
  // A plain window with the message in the server's own font, until the
  // user closes it, presses a key or clicks it.
  std::vector<std::string> lines;
  // The `<=` makes an empty message give one empty line, and a trailing newline one more. For
  // "a\nb" (size 3), start goes 0, 2, 4 and the lines are "a" and "b".
  for (std::size_t start = 0; start <= message.size();) {
    const std::size_t end = std::min(message.find('\n', start), message.size());
    std::string line = Latin1(message.substr(start, end - start));
    // Splits at 100 bytes of the converted text: 250 become 100, 100 and 50, while exactly 100
    // stay whole. This bounds the window's width and keeps each line below the 255 that one text
    // request can carry.
    while (line.size() > 100) {
      lines.push_back(line.substr(0, 100));
      line.erase(0, 100);
    }
    lines.push_back(line);
    start = end + 1;
  }
  lines.emplace_back();
  lines.emplace_back("Press any key or click to close.");
  constexpr int kLine = 16;
  constexpr int kMargin = 16;
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  // Allows 6 pixels a character. The closing hint has 32, so the width is at least 32 + 192 = 224,
  // and at most 632 for a 100-character line.
  const int w = kMargin * 2 + 6 * static_cast<int>(longest);
  const int h = kMargin * 2 + kLine * static_cast<int>(lines.size());
  const xcb_window_t window = xcb_generate_id(connection_);
  // The values must stand in the order of their mask bits, background pixel before event mask; the
  // same holds for gcValues below.
  const std::uint32_t values[] = {screen_->white_pixel,
                                  XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS};
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, static_cast<std::uint16_t>(w),
                    static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  SetString(connection_, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Error");
  SetString(connection_, window, Atom(kNetWmName), Atom(kUtf8String), "Error");
  static constexpr char kClass[] = "tryout\0tryout";
  // WM_CLASS is two strings, each ended by a NUL, so sizeof is wanted here: it counts the inner
  // and the final NUL, 14 bytes in all.
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass,
                      kClass);
  // Asks the window manager to send a client message when the user closes the window, instead of
  // cutting off the whole connection.
  const xcb_atom_t deleteWindow = Atom(kWmDeleteWindow);
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom(kWmProtocols), XCB_ATOM_ATOM, 32, 1,
                      &deleteWindow);
  const auto pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom(kNetWmPid), XCB_ATOM_CARDINAL, 32, 1, &pid);
  const xcb_font_t font = xcb_generate_id(connection_);
  xcb_open_font(connection_, font, 5, "fixed");
  const xcb_gcontext_t gc = xcb_generate_id(connection_);
  const std::uint32_t gcValues[] = {screen_->black_pixel, screen_->white_pixel, font};
  xcb_create_gc(connection_, gc, window, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT, gcValues);
  xcb_map_window(connection_, window);
  // Waiting for an event does not send buffered requests, so without this flush the window might
  // never appear.
  xcb_flush(connection_);
  for (bool open = true; open;) {
    xcb_generic_event_t* event = xcb_wait_for_event(connection_);
    if (event == nullptr) break;
    const std::unique_ptr<xcb_generic_event_t, FreeDeleter<xcb_generic_event_t>> owned(event);
    // Drops the top bit, which marks events sent by another client, such as the window manager's
    // close message; with it set, the comparisons below would fail.
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_EXPOSE && reinterpret_cast<const xcb_expose_event_t*>(event)->window == window) {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        // The y is the text's baseline, 4 pixels above the bottom of its 16-pixel line: 28 for the
        // first line, 44 for the second.
        xcb_image_text_8(connection_, static_cast<std::uint8_t>(std::min<std::size_t>(lines[i].size(), 255)), window,
                         gc, kMargin, static_cast<std::int16_t>(kMargin + kLine * static_cast<int>(i + 1) - 4),
                         lines[i].c_str());
      }
      xcb_flush(connection_);
    } else if (((type == XCB_KEY_PRESS || type == XCB_BUTTON_PRESS) &&
                reinterpret_cast<const xcb_key_press_event_t*>(event)->event == window) ||
               (type == XCB_CLIENT_MESSAGE &&
                reinterpret_cast<const xcb_client_message_event_t*>(event)->window == window)) {
      open = false;  // a key, a click, or the close button
    } else if (type == XCB_EXPOSE || type == XCB_CONFIGURE_NOTIFY || type == XCB_PROPERTY_NOTIFY || type == 0 ||
               (xkbEventBase_ != 0 && type == xkbEventBase_)) {
      // The other windows stay painted and up to date; their input waits.
      Dispatch(*event);
      PaintAll();
      xcb_flush(connection_);
    }
  }
  xcb_free_gc(connection_, gc);
  xcb_close_font(connection_, font);
  xcb_destroy_window(connection_, window);
  // Sends the destroy request now, so the window does not linger until some later flush.
  xcb_flush(connection_);
}

}  // namespace ui::x11
