// The X11 window system's way of showing painted bands: an MIT-SHM segment
// of a few band slots where the server offers it (and its xcb library can be
// loaded: ui/x11/xcb_late_library.h), else plain image requests
// cut to the server's maximum request length. The first frame always goes
// as plain requests: the segment is made after it, since the first writes
// into fresh shared pages (a page fault each) cost more than sending the
// same bytes down the connection.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ui/x11/rules.h"
#include "ui/x11/window_system.h"
#include "ui/x11/xcb_helpers.h"
#include "ui/x11/xcb_late_library.h"

namespace ui::x11 {

void X11WindowSystem::SetUpImages() {
  // The pixels are 32-bit words 0xAARRGGBB in the machine's order: the screen
  // must take them as they are.
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  bool fits = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth == screen_->root_depth) fits = it.data->bits_per_pixel == 32;
  }
  const std::uint16_t probe = 1;
  const bool littleEndian = *reinterpret_cast<const std::uint8_t*>(&probe) == 1;
  fits = fits && (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) == littleEndian &&
         (screen_->root_depth == 24 || screen_->root_depth == 32);
  if (!fits) throw EResourceError("the display's pixel format is not 32-bit true colour");
  gc_ = xcb_generate_id(connection_);
  const std::uint32_t noExposures = 0;
  xcb_create_gc(connection_, gc_, screen_->root, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  maxRequestBytes_ = static_cast<std::size_t>(xcb_get_maximum_request_length(connection_)) * 4;
}

void X11WindowSystem::SetUpSharedImages() {
  // Shared memory for a few bands, where the server has it (and is on this machine).
  xcb_extension_t* extension = SharedMemoryExtension();
  if (extension == nullptr) return;
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_, extension);
  if (shm == nullptr || shm->present == 0) return;
  shmBytes_ = kShmSlotBytes * kShmSlots;
  const int id = shmget(IPC_PRIVATE, shmBytes_, IPC_CREAT | 0600);
  if (id < 0) return;
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {  // NOLINT(performance-no-int-to-ptr): shmat's failure value
    shmctl(id, IPC_RMID, nullptr);
    return;
  }
  shmSegment_ = xcb_generate_id(connection_);
  xcb_generic_error_t* error = xcb_request_check(
      connection_, xcb_shm_attach_checked(connection_, shmSegment_, static_cast<std::uint32_t>(id), 1));
  // Marked for removal now: it goes when the program and the server let go of it.
  shmctl(id, IPC_RMID, nullptr);
  if (error != nullptr) {
    std::free(error);  // NOLINT(cppcoreguidelines-no-malloc)
    shmdt(address);
    return;
  }
  shmAddress_ = static_cast<std::uint8_t*>(address);
}

void X11WindowSystem::PutBand(xcb_window_t window, const TRect& band, const TBitmap& pixels) {
  // What is of one colour the server fills: most of a form is background.
  for (const TBandPart& part : BandParts(pixels)) {
    const TRect target = {band.Left + part.rect.Left, band.Top + part.rect.Top, band.Left + part.rect.Right,
                          band.Top + part.rect.Bottom};
    if (part.fill) {
      FillRect(window, target, part.colour);
    } else {
      PutPixels(window, target, pixels, part.rect);
    }
  }
}

void X11WindowSystem::FillRect(xcb_window_t window, const TRect& r, std::uint32_t colour) {
  if (!gcForeground_ || *gcForeground_ != colour) {
    xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &colour);
    gcForeground_ = colour;
  }
  const xcb_rectangle_t rect = {static_cast<std::int16_t>(r.Left), static_cast<std::int16_t>(r.Top),
                                static_cast<std::uint16_t>(r.Width()), static_cast<std::uint16_t>(r.Height())};
  xcb_poly_fill_rectangle(connection_, window, gc_, 1, &rect);
}

void X11WindowSystem::PutPixels(xcb_window_t window, const TRect& target, const TBitmap& pixels, const TRect& source) {
  const int w = target.Width();
  const int h = target.Height();
  const auto rowBytes = static_cast<std::size_t>(w) * 4;
  const std::uint8_t depth = screen_->root_depth;
  auto sourceRow = [&](int y) { return pixels.Row(source.Top + y) + source.Left; };
  if (shmAddress_ != nullptr && rowBytes * static_cast<std::size_t>(h) <= kShmSlotBytes) {
    // The bands take the slots in turn. A slot is written again only once
    // the server has taken what it held: the request that follows its image
    // has been answered (the server answers in order). That answer is
    // usually in long before, so a frame of several bands waits for no
    // round trip of its own.
    const std::size_t slot = shmNextSlot_;
    shmNextSlot_ = (shmNextSlot_ + 1) % kShmSlots;
    if (shmFences_[slot]) {
      const Reply<xcb_get_input_focus_reply_t> done(xcb_get_input_focus_reply(connection_, *shmFences_[slot], nullptr));
      shmFences_[slot].reset();
    }
    std::uint8_t* memory = shmAddress_ + slot * kShmSlotBytes;
    for (int y = 0; y < h; ++y) std::memcpy(memory + rowBytes * static_cast<std::size_t>(y), sourceRow(y), rowBytes);
    xcb_shm_put_image(connection_, window, gc_, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0, 0,
                      static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                      static_cast<std::int16_t>(target.Left), static_cast<std::int16_t>(target.Top), depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shmSegment_, static_cast<std::uint32_t>(slot * kShmSlotBytes));
    shmFences_[slot] = xcb_get_input_focus(connection_);
    return;
  }
  auto put = [&](const TRect& piece, const std::uint32_t* data) {
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc_, static_cast<std::uint16_t>(piece.Width()),
                  static_cast<std::uint16_t>(piece.Height()), static_cast<std::int16_t>(piece.Left),
                  static_cast<std::int16_t>(piece.Top), 0, depth,
                  static_cast<std::uint32_t>(static_cast<std::size_t>(piece.Width()) *
                                             static_cast<std::size_t>(piece.Height()) * 4),
                  reinterpret_cast<const std::uint8_t*>(data));
  };
  if (source.Left == 0 && source.Width() == pixels.Width()) {
    // Whole rows of the band, one after another in its buffer (or part of
    // one row too wide for a request).
    for (const TRect& piece : PutImagePieces(target, maxRequestBytes_)) {
      put(piece, sourceRow(piece.Top - target.Top) + (piece.Left - target.Left));
    }
    return;
  }
  // Part of the band's width: row by row, each straight from the band.
  for (int y = 0; y < h; ++y) {
    const TRect row = {target.Left, target.Top + y, target.Right, target.Top + y + 1};
    for (const TRect& piece : PutImagePieces(row, maxRequestBytes_))
      put(piece, sourceRow(y) + (piece.Left - target.Left));
  }
}

}  // namespace ui::x11
