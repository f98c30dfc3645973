// The Wayland window system's error window: a message the program cannot go
// on without (or a handler's failure) shown in a toplevel of its own, drawn
// by the program's canvas and text engine, and on standard error.
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/graphics/canvas.h"
#include "ui/wayland/window_system.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace ui::wayland {

namespace {

// Line height and margin in logical pixels; the canvas is given the scale separately.
constexpr float kLine = 18;
constexpr float kMargin = 16;
// Counted in bytes of UTF-8, not in characters, so text outside ASCII is cut after fewer
// characters.
constexpr std::size_t kMaxColumns = 100;
constexpr std::size_t kMaxLines = 40;

// Splits the message at newlines and cuts long lines, then adds a blank line and the closing hint.
// An ASCII line of 250 bytes becomes pieces of 100, 100 and 50. An empty message still gives one
// empty line, because the loop also runs for start equal to the size.
std::vector<std::string> MessageLines(const std::string& message) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= message.size() && lines.size() < kMaxLines;) {
    const std::size_t end = std::min(message.find('\n', start), message.size());
    std::string line = message.substr(start, end - start);
    while (line.size() > kMaxColumns) {
      // Cut between code points, never inside one.
      std::size_t cut = kMaxColumns;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      lines.push_back(line.substr(0, cut));
      line.erase(0, cut);
    }
    lines.push_back(line);
    // Steps over the newline; at the end of the text this makes start size + 1, which ends the
    // loop.
    start = end + 1;
  }
  lines.emplace_back();
  lines.emplace_back("Press any key or click to close.");
  return lines;
}

// State shared between ShowError's loop and the listeners, which get its address as their data. It
// lives on ShowError's stack, so the Wayland objects that refer to it are destroyed before that
// function returns.
struct ErrorWindow {
  WaylandWindowSystem* system = nullptr;
  std::vector<std::string> lines;
  TSize logical;
  int scale = 1;
  std::uint32_t pendingSerial = 0;
  bool configured = false;
  bool closed = false;
  bool painted = false;
};

}  // namespace

// Blocks until the window is dismissed, running its own event loop. Input reaches it through
// errorSurface_ and errorClosed_: while the first is set, FlushPointer and Key hold input back
// from the forms and set the second on a click or key in this window.
void WaylandWindowSystem::ShowError(const std::string& message) {
  std::fprintf(stderr, "Tryout: %s\n", message.c_str());
  std::fflush(stderr);
  // A failure reported while an error window is open ends here, with its line on standard error,
  // so windows never nest.
  if (display_ == nullptr || wl_display_get_error(display_) != 0 || errorSurface_ != nullptr) return;

  ErrorWindow window;
  window.system = this;
  window.lines = MessageLines(message);
  window.scale = LargestOutputScale();
  const TFont font{"DejaVu Sans", 10};
  float widest = 240;
  {
    // Text can only be measured through a canvas, so a bitmap of one pixel serves for it.
    TBitmap probe(1, 1);
    TCanvas canvas(probe, 1);
    for (const std::string& line : window.lines) {
      widest = std::max(widest, canvas.FillText({0, 0, 1, 1}, line, font, 0xFF000000, TTextAlign::Leading,
                                                TTextAlign::Leading, true));
    }
  }
  // The 1 makes up for the fraction the cast drops. A message of one short line has 3 lines with
  // the blank and the hint: 2 * 16 + 3 * 18 = 86 high, and at least 240 + 32 + 1 = 273 wide.
  window.logical = {static_cast<int>(widest + 2 * kMargin + 1),
                    static_cast<int>(2 * kMargin + kLine * static_cast<float>(window.lines.size()))};

  // Static because libwayland keeps the pointer to the listener table instead of copying it.
  static const xdg_surface_listener xdgListener = {[](void* data, xdg_surface* s, std::uint32_t serial) {
    auto* w = static_cast<ErrorWindow*>(data);
    xdg_surface_ack_configure(s, serial);
    w->configured = true;
  }};
  static const xdg_toplevel_listener toplevelListener = {
      [](void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {},
      [](void* data, xdg_toplevel*) { static_cast<ErrorWindow*>(data)->closed = true; }, nullptr, nullptr};
  wl_surface* surface = wl_compositor_create_surface(compositor_);
  xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wmBase_, surface);
  xdg_surface_add_listener(xdg, &xdgListener, &window);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
  xdg_toplevel_add_listener(toplevel, &toplevelListener, &window);
  xdg_toplevel_set_title(toplevel, "Error");
  xdg_toplevel_set_app_id(toplevel, "tryout");
  // Equal minimum and maximum sizes ask for a window that cannot be resized, which is why the size
  // in the toplevel's configure event can be ignored.
  xdg_toplevel_set_min_size(toplevel, window.logical.Width, window.logical.Height);
  xdg_toplevel_set_max_size(toplevel, window.logical.Width, window.logical.Height);
  zxdg_toplevel_decoration_v1* decoration = nullptr;
  if (decorations_ != nullptr) {
    decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(decorations_, toplevel);
    zxdg_toplevel_decoration_v1_set_mode(decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
  // This commit has no buffer: xdg-shell wants the first configure event received and acknowledged
  // before a buffer is attached.
  wl_surface_commit(surface);
  errorSurface_ = surface;
  errorClosed_ = false;
  StopRepeat();  // a held key does not go on into the windows behind

  std::unique_ptr<TShmBuffer> buffer;
  while (!window.closed && !errorClosed_) {
    if (window.configured && !window.painted) {
      try {
        // The buffer is a whole multiple of the scale, as wl_surface_set_buffer_scale requires.
        const TSize pixels{window.logical.Width * window.scale, window.logical.Height * window.scale};
        buffer = std::make_unique<TShmBuffer>(shm_, pixels);
        TBitmap bitmap(pixels.Width, pixels.Height);
        TCanvas canvas(bitmap, static_cast<float>(window.scale));
        canvas.FillRect({0, 0, static_cast<float>(window.logical.Width), static_cast<float>(window.logical.Height)},
                        0xFFFFFFFF);
        for (std::size_t i = 0; i < window.lines.size(); ++i) {
          const float top = kMargin + kLine * static_cast<float>(i);
          canvas.FillText({kMargin, top, static_cast<float>(window.logical.Width) - kMargin, top + kLine},
                          window.lines[i], font, 0xFF000000);
        }
        for (int y = 0; y < pixels.Height; ++y) {
          std::memcpy(buffer->Row(y), bitmap.Row(y), static_cast<std::size_t>(pixels.Width) * 4);
        }
        wl_surface_set_buffer_scale(surface, window.scale);
        wl_surface_attach(surface, buffer->Buffer(), 0, 0);
        wl_surface_damage_buffer(surface, 0, 0, pixels.Width, pixels.Height);
        wl_surface_commit(surface);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "Tryout: the error window cannot be drawn: %s\n", e.what());
        break;
      }
      // Drawn once only; later configure events are acknowledged by the listener and need no new
      // picture.
      window.painted = true;
    }
    // The other windows stay painted and up to date; their input waits, and
    // so do the accessibility bus's calls.
    try {
      PaintAll();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Tryout: %s\n", e.what());  // not a second error window
    }
    // The listeners that set configured, closed and errorClosed_ run from here, so the loop's
    // conditions are looked at again after each round.
    WaitAndDispatch(-1, false);
  }
  // Forms get input again from here on. The focus pointers are cleared as well if they name this
  // surface, since it is about to be destroyed.
  errorSurface_ = nullptr;
  if (pointerSurface_ == surface) pointerSurface_ = nullptr;
  if (keyboardSurface_ == surface) keyboardSurface_ = nullptr;
  // The protocols fix this order: decoration before toplevel, toplevel before xdg_surface, and
  // that before its wl_surface.
  if (decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration);
  xdg_toplevel_destroy(toplevel);
  xdg_surface_destroy(xdg);
  wl_surface_destroy(surface);
  buffer.reset();
  wl_display_flush(display_);
}

}  // namespace ui::wayland
