/*
 * Defines xcb's shared-memory and keyboard requests under their own C names, so that callers link
 * to these definitions, which pass their arguments on unchanged through ForwardLate. The tag type
 * given to it holds the library's file name and the result for a call that cannot be made.
 * SharedMemoryExtension probes for the shm requests and belongs before them.
 */
#include "ui/x11/xcb_late_library.h"

#include <xcb/shm.h>

#include "ui/core/late_library.h"
#include "ui/x11/xcb_xkb.h"

namespace {

// A request that cannot be sent gives a cookie of no request.
struct TNoCookie {
  // R{} zeroes the cookie, and xcb uses sequence 0 for a request that was not sent.
  template <typename R>
  static R Failed() {
    return R{};
  }
};
struct TShm : TNoCookie {
  static constexpr const char* kSoname = "libxcb-shm.so.0";
};
struct TXkb : TNoCookie {
  static constexpr const char* kSoname = "libxcb-xkb.so.1";
};

}  // namespace

namespace ui::x11 {

xcb_extension_t* SharedMemoryExtension() {
  // All or nothing: a segment attached without the means to draw from it
  // and let go of it would show no image at all.
  for (const char* name : {"xcb_shm_attach_checked", "xcb_shm_detach", "xcb_shm_put_image"}) {
    // With attach and detach found but xcb_shm_put_image missing, the third pass returns null.
    if (LateSymbol(TShm::kSoname, name) == nullptr) return nullptr;
  }
  // This symbol is a data object, not a function; xcb finds its cached extension data through it,
  // so it has to be the one the library's own requests use.
  return static_cast<xcb_extension_t*>(LateSymbol(TShm::kSoname, "xcb_shm_id"));
}

}  // namespace ui::x11

extern "C" {

// The string and the template argument must name the same function; nothing here checks one
// against the other.
xcb_void_cookie_t xcb_shm_attach_checked(xcb_connection_t* c, xcb_shm_seg_t shmseg, uint32_t shmid, uint8_t read_only) {
  return ui::ForwardLate<TShm, xcb_shm_attach_checked>("xcb_shm_attach_checked", c, shmseg, shmid, read_only);
}
xcb_void_cookie_t xcb_shm_detach(xcb_connection_t* c, xcb_shm_seg_t shmseg) {
  return ui::ForwardLate<TShm, xcb_shm_detach>("xcb_shm_detach", c, shmseg);
}
xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                    uint16_t total_width, uint16_t total_height, uint16_t src_x, uint16_t src_y,
                                    uint16_t src_width, uint16_t src_height, int16_t dst_x, int16_t dst_y,
                                    uint8_t depth, uint8_t format, uint8_t send_event, xcb_shm_seg_t shmseg,
                                    uint32_t offset) {
  return ui::ForwardLate<TShm, xcb_shm_put_image>("xcb_shm_put_image", c, drawable, gc, total_width, total_height,
                                                  src_x, src_y, src_width, src_height, dst_x, dst_y, depth, format,
                                                  send_event, shmseg, offset);
}
xcb_void_cookie_t xcb_xkb_select_events_aux(xcb_connection_t* c, xcb_xkb_device_spec_t deviceSpec, uint16_t affectWhich,
                                            uint16_t clear, uint16_t selectAll, uint16_t affectMap, uint16_t map,
                                            const xcb_xkb_select_events_details_t* details) {
  return ui::ForwardLate<TXkb, xcb_xkb_select_events_aux>("xcb_xkb_select_events_aux", c, deviceSpec, affectWhich,
                                                          clear, selectAll, affectMap, map, details);
}

}  // extern "C"
