/* The floor for any Wayland program: one xdg-shell toplevel of 640 x 480
 * (times the output's integer scale) in the form's background colour, drawn
 * once into one shared-memory buffer after the first configure, then nothing
 * until the compositor closes it. No text, no input handling beyond what the
 * protocol requires. */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client.h"

/* Opens one window and fills it once, with these file-scope variables as the only link between the
   Wayland callbacks and main. The registry callbacks store the bound globals and the scale while
   main makes its two roundtrips. After that main's dispatch loop runs the window's callbacks,
   which set configured and closed, and the loop draws the single frame once configured is set. */
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static int scale = 1;
static int configured, closed, drawn;

static void ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  /* The pong has to carry the ping's own serial, or the compositor may treat the window as
     unresponsive. */
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {ping};

static void output_geometry(void* d, struct wl_output* o, int32_t x, int32_t y, int32_t w, int32_t h, int32_t s,
                            const char* make, const char* model, int32_t t) {
  (void)d, (void)o, (void)x, (void)y, (void)w, (void)h, (void)s, (void)make, (void)model, (void)t;
}
static void output_mode(void* d, struct wl_output* o, uint32_t f, int32_t w, int32_t h, int32_t r) {
  (void)d, (void)o, (void)f, (void)w, (void)h, (void)r;
}
static void output_done(void* d, struct wl_output* o) { (void)d, (void)o; }
static void output_scale(void* d, struct wl_output* o, int32_t factor) {
  (void)d, (void)o;
  /* Keeps the largest factor of the outputs: with factors 1 and 2 the result is 2, whichever is
     reported first. */
  if (factor > scale) scale = factor;
}
/* The two NULL entries belong to events newer than version 2, the version bound below, so they are
   not sent. */
static const struct wl_output_listener output_listener = {output_geometry, output_mode, output_done,
                                                          output_scale,    NULL,        NULL};

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  (void)data;
  if (strcmp(interface, "wl_compositor") == 0) {
    /* Version 4 is the first with wl_surface_damage_buffer, which main calls. */
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  } else if (strcmp(interface, "wl_shm") == 0) {
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, "xdg_wm_base") == 0) {
    wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
    xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
  } else if (strcmp(interface, "wl_output") == 0 && version >= 2) {
    /* Scale events start with version 2; an older output is skipped and leaves scale as it was. */
    struct wl_output* output = wl_registry_bind(registry, name, &wl_output_interface, 2);
    wl_output_add_listener(output, &output_listener, NULL);
  }
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void surface_configure(void* data, struct xdg_surface* surface, uint32_t serial) {
  (void)data;
  /* The configure must be acknowledged before the commit that brings the first buffer. */
  xdg_surface_ack_configure(surface, serial);
  configured = 1;
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

/* The suggested size is ignored; the window keeps its own. */
static void toplevel_configure(void* d, struct xdg_toplevel* t, int32_t w, int32_t h, struct wl_array* s) {
  (void)d, (void)t, (void)w, (void)h, (void)s;
}
static void toplevel_close(void* d, struct xdg_toplevel* t) {
  (void)d, (void)t;
  closed = 1;
}
static const struct xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close, NULL, NULL};

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fputs("bare_wl: no compositor\n", stderr);
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  /* The first roundtrip delivers the globals; this second one delivers the events of the objects
     bound during it, among them the output scales. */
  wl_display_roundtrip(display);
  if (compositor == NULL || shm == NULL || wm_base == NULL) {
    fputs("bare_wl: the compositor lacks what a window needs\n", stderr);
    return 1;
  }
  struct wl_surface* surface = wl_compositor_create_surface(compositor);
  struct xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
  xdg_surface_add_listener(xdg, &surface_listener, NULL);
  struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
  xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
  xdg_toplevel_set_title(toplevel, "Bare");
  xdg_toplevel_set_app_id(toplevel, "bare");
  /* This commit carries no buffer: it asks for the first configure, and attaching a buffer before
     that is a protocol error. */
  wl_surface_commit(surface);
  while (!closed && wl_display_dispatch(display) >= 0) {
    if (!configured || drawn) continue;
    /* At scale 2 this gives 1280 x 960 pixels with a stride of 5120 bytes, so 4,915,200 bytes in
       all. */
    const int w = 640 * scale, h = 480 * scale, stride = w * 4;
    const int fd = memfd_create("bare", MFD_CLOEXEC);
    /* A new memfd is empty, so it must be given its size before the mapping is written. */
    if (fd < 0 || ftruncate(fd, (off_t)stride * h) < 0) return 1;
    uint32_t* pixels = mmap(NULL, (size_t)stride * h, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return 1;
    for (int i = 0; i < w * h; ++i) pixels[i] = 0xFFF0F0F0;
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, stride * h);
    struct wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    /* The buffer keeps the pool's memory alive, so the pool object can go at once. */
    wl_shm_pool_destroy(pool);
    close(fd);
    /* Makes the surface 640 x 480 in logical units whatever the scale. */
    wl_surface_set_buffer_scale(surface, scale);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, w, h);
    /* Attach, damage and scale are pending state until this commit; the next dispatch sends the
       requests out. */
    wl_surface_commit(surface);
    drawn = 1;
  }
  wl_display_disconnect(display);
  return 0;
}
