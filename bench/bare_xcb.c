/* The bare X11 window: one top-level window with a 640 x 480 client, titled
 * "Bare", filled in one colour on every Expose, closed by the window
 * manager's WM_DELETE_WINDOW. The floor for any X11 program in the native
 * side-by-side figures (bench/native_side_by_side.py): the plain xcb calls a
 * program cannot do without, nothing else.
 *
 * The window has no background (XCB_BACK_PIXMAP_NONE), so the X server does
 * not paint it on mapping: the first drawing on it is the program's own fill,
 * which is what the figures time.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>

static xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t atom = reply != NULL ? reply->atom : XCB_ATOM_NONE;
  free(reply);
  return atom;
}

static void set_string(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const char* text,
                       uint32_t length) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, length, text);
}

int main(void) {
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(NULL, &screen_number);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number; i++) xcb_screen_next(&it);
  xcb_screen_t* screen = it.data;

  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 640, 480, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);

  const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
  const xcb_atom_t protocols = intern(c, "WM_PROTOCOLS");
  const xcb_atom_t delete_window = intern(c, "WM_DELETE_WINDOW");
  set_string(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Bare", 4);
  set_string(c, window, intern(c, "_NET_WM_NAME"), utf8, "Bare", 4);
  set_string(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, "bare_xcb\0Bare", 14);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &delete_window);
  const uint32_t pid = (uint32_t)getpid();
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);

  const xcb_gcontext_t gc = xcb_generate_id(c);
  const uint32_t colour = 0xf0f0f0;
  xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, (const uint32_t[]){colour, 0});
  xcb_map_window(c, window);
  xcb_flush(c);

  xcb_generic_event_t* event;
  int running = 1;
  while (running && (event = xcb_wait_for_event(c)) != NULL) {
    switch (event->response_type & 0x7f) {
      case XCB_EXPOSE: {
        const xcb_expose_event_t* e = (const xcb_expose_event_t*)event;
        const xcb_rectangle_t r = {(int16_t)e->x, (int16_t)e->y, e->width, e->height};
        xcb_poly_fill_rectangle(c, window, gc, 1, &r);
        xcb_flush(c);
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        const xcb_client_message_event_t* e = (const xcb_client_message_event_t*)event;
        if (e->type == protocols && e->data.data32[0] == delete_window) running = 0;
        break;
      }
      default: break;
    }
    free(event);
  }
  xcb_disconnect(c);
  return 0;
}
