/*
 * Stands in for the Wayland client, cursor and libdecor libraries by defining their entry points
 * with C linkage, so calls from the backend and from the generated protocol headers land here.
 * Nearly all of them hand their arguments unchanged to Forward, naming the library, themselves and
 * the symbol to call. The exception is wl_proxy_marshal_flags, which receives the requests of the
 * protocol headers: it finds the interface through InterfaceOf, unpacks the varargs by the
 * request's signature and sends them through wl_proxy_marshal_array_flags. The only data kept here
 * is the constant interface table, which must list an interface before requests on its proxies can
 * be sent.
 */
#include "ui/wayland/wayland_libraries.h"

#include <libdecor.h>
#include <wayland-client.h>
#include <wayland-cursor.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fractional-scale-v1-client.h"
#include "ui/wayland/rules.h"
#include "viewporter-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace ui::wayland::libraries {

namespace {

// Every interface the program speaks, its own copies: a proxy's requests are
// read from the one of its class (libdecor's proxies have theirs).
const wl_interface* const kInterfaces[] = {
    &wl_display_interface,
    &wl_registry_interface,
    &wl_callback_interface,
    &wl_compositor_interface,
    &wl_shm_pool_interface,
    &wl_shm_interface,
    &wl_buffer_interface,
    &wl_surface_interface,
    &wl_region_interface,
    &wl_seat_interface,
    &wl_pointer_interface,
    &wl_keyboard_interface,
    &wl_touch_interface,
    &wl_output_interface,
    &wl_subcompositor_interface,
    &wl_subsurface_interface,
    &xdg_wm_base_interface,
    &xdg_positioner_interface,
    &xdg_surface_interface,
    &xdg_toplevel_interface,
    &xdg_popup_interface,
    &wp_viewporter_interface,
    &wp_viewport_interface,
    &wp_fractional_scale_manager_v1_interface,
    &wp_fractional_scale_v1_interface,
    &zxdg_decoration_manager_v1_interface,
    &zxdg_toplevel_decoration_v1_interface,
};

const wl_interface* InterfaceOf(wl_proxy* proxy) {
  const char* name = wl_proxy_get_class(proxy);
  // A null name makes the lookup fail, which wl_proxy_marshal_flags treats like an unknown
  // interface.
  if (name == nullptr) return nullptr;
  for (const wl_interface* i : kInterfaces) {
    // Names are compared, not addresses: a proxy created inside libdecor points to another copy of
    // the same interface, and the name still leads to the program's copy.
    if (std::strcmp(i->name, name) == 0) return i;
  }
  return nullptr;
}

}  // namespace

}  // namespace ui::wayland::libraries

using ui::wayland::libraries::Forward;
using ui::wayland::libraries::TClient;
using ui::wayland::libraries::TCursor;
using ui::wayland::libraries::TDecor;

extern "C" {

// --- the display ---------------------------------------------------------------

wl_display* wl_display_connect(const char* name) {
  // Null means either that the library could not be used or that no compositor answered; the
  // WaylandWindowSystem constructor throws the same error for both.
  return Forward<TClient, wl_display_connect>("wl_display_connect", name);
}
void wl_display_disconnect(wl_display* display) {
  return Forward<TClient, wl_display_disconnect>("wl_display_disconnect", display);
}
int wl_display_get_fd(wl_display* display) { return Forward<TClient, wl_display_get_fd>("wl_display_get_fd", display); }
// Runs the listeners of events already queued and does not read the socket, so it must follow
// wl_display_read_events for new events to be delivered.
int wl_display_dispatch_pending(wl_display* display) {
  return Forward<TClient, wl_display_dispatch_pending>("wl_display_dispatch_pending", display);
}
// Callers tell a full socket (EAGAIN) from a lost connection by errno after a negative result, so
// nothing on the way back may change errno.
int wl_display_flush(wl_display* display) { return Forward<TClient, wl_display_flush>("wl_display_flush", display); }
int wl_display_roundtrip(wl_display* display) {
  return Forward<TClient, wl_display_roundtrip>("wl_display_roundtrip", display);
}
// Nonzero while events are still queued, hence the caller's loop of dispatching and trying again.
// After a zero result, exactly one wl_display_read_events or wl_display_cancel_read has to follow.
int wl_display_prepare_read(wl_display* display) {
  return Forward<TClient, wl_display_prepare_read>("wl_display_prepare_read", display);
}
int wl_display_read_events(wl_display* display) {
  return Forward<TClient, wl_display_read_events>("wl_display_read_events", display);
}
void wl_display_cancel_read(wl_display* display) {
  return Forward<TClient, wl_display_cancel_read>("wl_display_cancel_read", display);
}
int wl_display_get_error(wl_display* display) {
  return Forward<TClient, wl_display_get_error>("wl_display_get_error", display);
}
// The two out parameters are worth reading only after wl_display_get_error gave EPROTO;
// ConnectionLost presets them to null and 0.
uint32_t wl_display_get_protocol_error(wl_display* display, const wl_interface** interface, uint32_t* id) {
  return Forward<TClient, wl_display_get_protocol_error>("wl_display_get_protocol_error", display, interface, id);
}

// --- proxies -------------------------------------------------------------------

int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data) {
  // The library keeps the pointer to the listener table, not a copy, so the table and the data
  // must live as long as the proxy can receive events.
  return Forward<TClient, wl_proxy_add_listener>("wl_proxy_add_listener", proxy, implementation, data);
}
// Frees the client's side only and sends nothing; requests that also destroy their object go
// through the marshalling functions with a flag.
void wl_proxy_destroy(wl_proxy* proxy) { return Forward<TClient, wl_proxy_destroy>("wl_proxy_destroy", proxy); }
uint32_t wl_proxy_get_version(wl_proxy* proxy) {
  return Forward<TClient, wl_proxy_get_version>("wl_proxy_get_version", proxy);
}
const char* wl_proxy_get_class(wl_proxy* proxy) {
  return Forward<TClient, wl_proxy_get_class>("wl_proxy_get_class", proxy);
}
// A non-null interface asks for a new proxy of that type, which is returned; for other requests
// the result is null.
wl_proxy* wl_proxy_marshal_array_flags(wl_proxy* proxy, uint32_t opcode, const wl_interface* interface,
                                       uint32_t version, uint32_t flags, union wl_argument* args) {
  return Forward<TClient, wl_proxy_marshal_array_flags>("wl_proxy_marshal_array_flags", proxy, opcode, interface,
                                                        version, flags, args);
}

// The protocol headers' requests call this with their arguments as C
// varargs, which cannot be passed on as such: they are read by the request's
// signature, as the library itself reads them, and sent as an array.
wl_proxy* wl_proxy_marshal_flags(wl_proxy* proxy, uint32_t opcode, const wl_interface* interface, uint32_t version,
                                 uint32_t flags, ...) {
  using ui::wayland::TArgument;
  constexpr std::size_t kMaxArguments = 20;  // the library's own limit
  const wl_interface* own = ui::wayland::libraries::InterfaceOf(proxy);
  TArgument kinds[kMaxArguments];
  std::size_t count = 0;
  // The order matters: the interface is checked before its method count, and the opcode before it
  // indexes methods. With 5 methods, opcodes 0 to 4 pass and 5 is refused.
  if (own == nullptr || opcode >= static_cast<uint32_t>(own->method_count) ||
      !ui::wayland::SignatureArguments(own->methods[opcode].signature, kinds, kMaxArguments, count)) {
    // A request of no interface the program was built with: a fault here,
    // never a message the compositor would misread.
    std::fprintf(stderr, "Tryout: a Wayland request of an unknown interface (%s, %u)\n",
                 proxy != nullptr && wl_proxy_get_class(proxy) != nullptr ? wl_proxy_get_class(proxy) : "?", opcode);
    std::abort();
  }
  union wl_argument args[kMaxArguments] = {};
  va_list ap;
  va_start(ap, flags);
  // Each va_arg must take the type the header passed, in order, or all later arguments shift. For
  // wl_registry_bind the signature "usun" gives count 4: the name in args[0].u, the interface's
  // name in args[1].s, the version in args[2].u and the new id in args[3].o.
  for (std::size_t i = 0; i < count; ++i) {
    switch (kinds[i]) {
      case TArgument::Int: args[i].i = va_arg(ap, int32_t); break;
      case TArgument::Uint: args[i].u = va_arg(ap, uint32_t); break;
      case TArgument::Fixed: args[i].f = va_arg(ap, wl_fixed_t); break;
      case TArgument::String: args[i].s = va_arg(ap, const char*); break;
      case TArgument::Object:
      // The headers pass a null pointer in the place of a new id, so it has to be consumed as a
      // pointer even though the library fills in the id itself.
      case TArgument::NewId: args[i].o = va_arg(ap, wl_object*); break;
      case TArgument::Array: args[i].a = va_arg(ap, wl_array*); break;
      case TArgument::Fd: args[i].h = va_arg(ap, int32_t); break;
    }
  }
  va_end(ap);
  return wl_proxy_marshal_array_flags(proxy, opcode, interface, version, flags, args);
}

// --- the cursor theme ------------------------------------------------------------

wl_cursor_theme* wl_cursor_theme_load(const char* name, int size, wl_shm* shm) {
  return Forward<TCursor, wl_cursor_theme_load>("wl_cursor_theme_load", name, size, shm);
}
// The theme owns its cursors and their buffers: pointers from the two functions below are invalid
// after this, and callers must not destroy them separately.
void wl_cursor_theme_destroy(wl_cursor_theme* theme) {
  return Forward<TCursor, wl_cursor_theme_destroy>("wl_cursor_theme_destroy", theme);
}
wl_cursor* wl_cursor_theme_get_cursor(wl_cursor_theme* theme, const char* name) {
  return Forward<TCursor, wl_cursor_theme_get_cursor>("wl_cursor_theme_get_cursor", theme, name);
}
wl_buffer* wl_cursor_image_get_buffer(wl_cursor_image* image) {
  return Forward<TCursor, wl_cursor_image_get_buffer>("wl_cursor_image_get_buffer", image);
}

// --- decorations drawn by the program ------------------------------------------------

libdecor* libdecor_new(wl_display* display, libdecor_interface* iface) {
  // The interface table is kept by address, which is why Libdecor() passes a static one. That
  // caller also remembers a null result and does not try again.
  return Forward<TDecor, libdecor_new>("libdecor_new", display, iface);
}
void libdecor_unref(libdecor* context) { return Forward<TDecor, libdecor_unref>("libdecor_unref", context); }
// As with libdecor_new, the callbacks' table and user_data are held by the frame and must outlive
// it.
libdecor_frame* libdecor_decorate(libdecor* context, wl_surface* surface, libdecor_frame_interface* iface,
                                  void* user_data) {
  return Forward<TDecor, libdecor_decorate>("libdecor_decorate", context, surface, iface, user_data);
}
void libdecor_frame_unref(libdecor_frame* frame) {
  return Forward<TDecor, libdecor_frame_unref>("libdecor_frame_unref", frame);
}
void libdecor_frame_set_title(libdecor_frame* frame, const char* title) {
  return Forward<TDecor, libdecor_frame_set_title>("libdecor_frame_set_title", frame, title);
}
void libdecor_frame_set_app_id(libdecor_frame* frame, const char* app_id) {
  return Forward<TDecor, libdecor_frame_set_app_id>("libdecor_frame_set_app_id", frame, app_id);
}
void libdecor_frame_map(libdecor_frame* frame) {
  return Forward<TDecor, libdecor_frame_map>("libdecor_frame_map", frame);
}
// The configuration is the one being answered, or null for a change the program makes by itself,
// such as a resize.
void libdecor_frame_commit(libdecor_frame* frame, libdecor_state* state, libdecor_configuration* configuration) {
  return Forward<TDecor, libdecor_frame_commit>("libdecor_frame_commit", frame, state, configuration);
}
xdg_surface* libdecor_frame_get_xdg_surface(libdecor_frame* frame) {
  return Forward<TDecor, libdecor_frame_get_xdg_surface>("libdecor_frame_get_xdg_surface", frame);
}
// The caller owns the state and releases it with libdecor_state_free once it has been committed.
libdecor_state* libdecor_state_new(int width, int height) {
  return Forward<TDecor, libdecor_state_new>("libdecor_state_new", width, height);
}
void libdecor_state_free(libdecor_state* state) {
  return Forward<TDecor, libdecor_state_free>("libdecor_state_free", state);
}
// False means there is no size to use, either because the compositor left the choice to the
// program or because the call was unavailable; the caller then needs a size of its own.
bool libdecor_configuration_get_content_size(libdecor_configuration* configuration, libdecor_frame* frame, int* width,
                                             int* height) {
  return Forward<TDecor, libdecor_configuration_get_content_size>("libdecor_configuration_get_content_size",
                                                                  configuration, frame, width, height);
}
bool libdecor_configuration_get_window_state(libdecor_configuration* configuration,
                                             enum libdecor_window_state* window_state) {
  return Forward<TDecor, libdecor_configuration_get_window_state>("libdecor_configuration_get_window_state",
                                                                  configuration, window_state);
}

}  // extern "C"
