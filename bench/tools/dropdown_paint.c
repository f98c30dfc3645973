/* dropdown_paint: presses Alt+Down in a running program and reports, from
 * outside it, how long it took until its drop-down was first drawn.
 *
 *   dropdown_paint [--timeout SEC] WINDOW
 *
 * WINDOW (an X window id, 0x... or decimal) is the program's top-level
 * window; the caller has given it the keyboard focus and its combo box has
 * the focus inside it. Asks the X DAMAGE extension for every drawing on every
 * top-level window, then presses Alt, Down, releases both (XTEST) and takes
 * the first damage on a top-level window other than WINDOW that was created
 * or mapped after the Down key went out: the drop-down. Prints one line:
 *
 *   window=0x<id> x=<x> y=<y> w=<w> h=<h> map_ms=<ms> paint_ms=<ms>
 *
 * (milliseconds from just before the Down key was sent; map_ms -1 if the map
 * was not seen). Exit code 125: nothing drawn before the timeout. No sleeps:
 * it waits on the X connection.
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define MAX_WINDOWS 1024

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

static int ignore_x_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e; /* a window may go away between its creation and our requests */
  return 0;
}

struct watched {
  Window id;
  int fresh;     /* created or mapped after the key went out */
  double mapped; /* ms, or -1 */
};

static struct watched windows[MAX_WINDOWS];
static int count;

static struct watched* find(Window w) {
  for (int i = 0; i < count; i++)
    if (windows[i].id == w) return &windows[i];
  return NULL;
}

static struct watched* watch(Display* d, Window w) {
  struct watched* known = find(w);
  if (known != NULL || count >= MAX_WINDOWS) return known;
  XDamageCreate(d, w, XDamageReportRawRectangles);
  windows[count].id = w;
  windows[count].fresh = 0;
  windows[count].mapped = -1;
  return &windows[count++];
}

int main(int argc, char** argv) {
  double timeout_s = 10;
  int i = 1;
  if (i + 1 < argc && strcmp(argv[i], "--timeout") == 0) {
    timeout_s = atof(argv[i + 1]);
    i += 2;
  }
  if (i + 1 != argc) {
    fprintf(stderr, "usage: dropdown_paint [--timeout SEC] WINDOW\n");
    return 2;
  }
  const Window main_window = (Window)strtoul(argv[i], NULL, 0);

  Display* d = XOpenDisplay(NULL);
  if (d == NULL) {
    fprintf(stderr, "dropdown_paint: cannot open the display\n");
    return 2;
  }
  int damage_event, damage_error, xtest_event, xtest_error, major, minor;
  if (!XDamageQueryExtension(d, &damage_event, &damage_error)) {
    fprintf(stderr, "dropdown_paint: the X server has no DAMAGE extension\n");
    return 2;
  }
  if (!XTestQueryExtension(d, &xtest_event, &xtest_error, &major, &minor)) {
    fprintf(stderr, "dropdown_paint: the X server has no XTEST extension\n");
    return 2;
  }
  major = 1;
  minor = 1;
  XDamageQueryVersion(d, &major, &minor);
  XSetErrorHandler(ignore_x_errors);
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  /* Every top-level window that exists now: a drop-down list may be made
   * once and shown again each time. */
  Window parent, *children = NULL;
  unsigned int n = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &n)) {
    for (unsigned int k = 0; k < n; k++) watch(d, children[k]);
    XFree(children);
  }
  const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
  const KeyCode down = XKeysymToKeycode(d, XK_Down);
  XTestFakeKeyEvent(d, alt, True, CurrentTime);
  XSync(d, False);
  /* What was pending before the key is not the drop-down's. */
  while (XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == CreateNotify && ev.xcreatewindow.parent == root) watch(d, ev.xcreatewindow.window);
  }

  const double start = now_ms();
  XTestFakeKeyEvent(d, down, True, CurrentTime);
  XTestFakeKeyEvent(d, down, False, CurrentTime);
  XTestFakeKeyEvent(d, alt, False, CurrentTime);
  XFlush(d);

  const double deadline = start + timeout_s * 1000.0;
  for (;;) {
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == CreateNotify && ev.xcreatewindow.parent == root) {
        struct watched* w = watch(d, ev.xcreatewindow.window);
        if (w != NULL) w->fresh = 1;
      } else if (ev.type == MapNotify) {
        struct watched* w = find(ev.xmap.window);
        if (w != NULL) {
          w->fresh = 1;
          if (w->mapped < 0) w->mapped = now_ms() - start;
        }
      } else if (ev.type == damage_event + XDamageNotify) {
        const XDamageNotifyEvent* de = (const XDamageNotifyEvent*)&ev;
        struct watched* w = find(de->drawable);
        if (w != NULL && w->fresh && w->id != main_window) {
          const double painted = now_ms() - start;
          XWindowAttributes a;
          memset(&a, 0, sizeof a);
          XGetWindowAttributes(d, w->id, &a);
          printf("window=0x%lx x=%d y=%d w=%d h=%d map_ms=%.3f paint_ms=%.3f\n", (unsigned long)w->id, a.x, a.y,
                 a.width, a.height, w->mapped, painted);
          fflush(stdout);
          XCloseDisplay(d);
          return 0;
        }
      }
    }
    const double left = deadline - now_ms();
    if (left <= 0) {
      fprintf(stderr, "dropdown_paint: no drop-down drawn within %g s\n", timeout_s);
      XCloseDisplay(d);
      return 125;
    }
    struct pollfd pfd = {ConnectionNumber(d), POLLIN, 0};
    poll(&pfd, 1, (int)left + 1);
  }
}
