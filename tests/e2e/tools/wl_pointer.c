/* A pointer for tests under a headless compositor that has no input devices
 * of its own: one virtual pointer device (the compositor's virtual-pointer
 * extension, "zwlr_virtual_pointer_manager_v1"), driven by lines on
 * standard input, each answered with "ok" once the compositor has handled it:
 *
 *   move X Y W H   the pointer to X, Y of a layout of W x H logical pixels
 *   press B        button B down (1 left, 2 middle, 3 right)
 *   release B      button B up
 *   wheel N        N notches of the vertical wheel (positive: towards the user)
 *
 * The device stays while the tool runs, so that clients keep their pointer
 * between commands. The extension's interfaces are declared here: its XML
 * is not among the system's protocol files. */
#include <linux/input-event-codes.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

static const struct wl_interface pointer_interface;

static const struct wl_interface* manager_types[] = {&wl_seat_interface, &pointer_interface, &wl_seat_interface,
                                                     &wl_output_interface, &pointer_interface};
static const struct wl_message manager_requests[] = {
    {"create_virtual_pointer", "?on", manager_types},
    {"destroy", "", NULL},
    {"create_virtual_pointer_with_output", "2?o?on", manager_types + 2},
};
static const struct wl_interface manager_interface = {
    "zwlr_virtual_pointer_manager_v1", 2, 3, manager_requests, 0, NULL};

static const struct wl_interface* no_types[] = {NULL, NULL, NULL, NULL, NULL};
static const struct wl_message pointer_requests[] = {
    {"motion", "uff", no_types},   {"motion_absolute", "uuuuu", no_types},
    {"button", "uuu", no_types},   {"axis", "uuf", no_types},
    {"frame", "", no_types},       {"axis_source", "u", no_types},
    {"axis_stop", "uu", no_types}, {"axis_discrete", "uufi", no_types},
    {"destroy", "", no_types},
};
static const struct wl_interface pointer_interface = {"zwlr_virtual_pointer_v1", 2, 9, pointer_requests, 0, NULL};

enum { kMotionAbsolute = 1, kButton = 2, kFrame = 4, kAxisSource = 5, kAxisDiscrete = 7, kDestroy = 8 };

static struct wl_proxy* manager;
static struct wl_seat* seat;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  (void)data;
  if (strcmp(interface, manager_interface.name) == 0) {
    manager = wl_registry_bind(registry, name, &manager_interface, 1);
  } else if (strcmp(interface, "wl_seat") == 0 && seat == NULL) {
    seat = wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5);
  }
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

static uint32_t button_code(int b) { return b == 3 ? BTN_RIGHT : b == 2 ? BTN_MIDDLE : BTN_LEFT; }

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fputs("wl_pointer: no compositor\n", stderr);
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (manager == NULL) {
    fputs("wl_pointer: the compositor has no virtual pointers\n", stderr);
    return 1;
  }
  struct wl_proxy* pointer = wl_proxy_marshal_constructor(manager, 0, &pointer_interface, seat, NULL);
  wl_display_roundtrip(display);
  puts("ready");
  fflush(stdout);
  char line[256];
  while (fgets(line, sizeof line, stdin) != NULL) {
    unsigned x = 0, y = 0, w = 0, h = 0;
    int n = 0;
    if (sscanf(line, "move %u %u %u %u", &x, &y, &w, &h) == 4) {
      wl_proxy_marshal(pointer, kMotionAbsolute, now_ms(), x, y, w, h);
    } else if (sscanf(line, "press %d", &n) == 1) {
      wl_proxy_marshal(pointer, kButton, now_ms(), button_code(n), WL_POINTER_BUTTON_STATE_PRESSED);
    } else if (sscanf(line, "release %d", &n) == 1) {
      wl_proxy_marshal(pointer, kButton, now_ms(), button_code(n), WL_POINTER_BUTTON_STATE_RELEASED);
    } else if (sscanf(line, "wheel %d", &n) == 1) {
      wl_proxy_marshal(pointer, kAxisSource, WL_POINTER_AXIS_SOURCE_WHEEL);
      wl_proxy_marshal(pointer, kAxisDiscrete, now_ms(), WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_int(10 * n), n);
    } else {
      fprintf(stderr, "wl_pointer: cannot read \"%s\"\n", line);
      puts("error");
      fflush(stdout);
      continue;
    }
    wl_proxy_marshal(pointer, kFrame);
    if (wl_display_roundtrip(display) < 0) {
      fputs("wl_pointer: the compositor is gone\n", stderr);
      return 1;
    }
    puts("ok");
    fflush(stdout);
  }
  wl_proxy_marshal(pointer, kDestroy);
  wl_proxy_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
