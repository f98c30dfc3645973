/* first_paint: starts a program and reports, from outside it, how long it
 * took until the first drawing on its top-level X window with a given title.
 *
 *   first_paint [--timeout SEC] [--pixel X,Y=RRGGBB] TITLE -- COMMAND [ARG...]
 *
 * COMMAND is any program: the Wine loader with an .exe, or a native program.
 * Watches the root window for new top-level windows, asks the X DAMAGE
 * extension for every drawing on them, and takes the first damage on a window
 * whose name is TITLE. With --pixel, the first damage after which the pixel
 * (X, Y) of that window has the colour RRGGBB (hex): a toolkit may fill its
 * window in one colour when it maps it, well before it draws the content, and
 * a pixel of the content tells the two apart. Prints one line, flushed at once:
 *
 *   pid=<pid> window=0x<id> map_ms=<ms> paint_ms=<ms> first_damage_ms=<ms>
 *
 * (milliseconds from just before the command was started; map_ms is when the
 * window was mapped, -1 if that was not seen; first_damage_ms when anything
 * was first drawn on it), then waits for the command to
 * end and exits with its exit code. Exit code 125: no such window painted
 * before the timeout or before the command ended (the command is killed on a
 * timeout). No sleeps: it waits on the X connection.
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_WINDOWS 256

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
  int matches;
  double mapped;
  double damaged; /* the first damage, -1 before */
};

static struct watched windows[MAX_WINDOWS];
static int count;

static struct watched* find(Window w) {
  for (int i = 0; i < count; i++)
    if (windows[i].id == w) return &windows[i];
  return NULL;
}

static int has_title(Display* d, Window w, const char* title) {
  char* name = NULL;
  int same = 0;
  if (XFetchName(d, w, &name) && name != NULL) {
    same = strcmp(name, title) == 0;
    XFree(name);
  }
  return same;
}

/* Whether the pixel (x, y) of the window has the colour rgb (0xRRGGBB). */
static int pixel_is(Display* d, Window w, int x, int y, unsigned long rgb) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || x >= a.width || y >= a.height) return 0;
  XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == NULL) return 0;
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  const unsigned long r = (p & a.visual->red_mask) * 255 / a.visual->red_mask;
  const unsigned long g = (p & a.visual->green_mask) * 255 / a.visual->green_mask;
  const unsigned long b = (p & a.visual->blue_mask) * 255 / a.visual->blue_mask;
  return ((r << 16) | (g << 8) | b) == rgb;
}

static int wait_child(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 125;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

int main(int argc, char** argv) {
  double timeout_s = 30;
  int pixel_x = -1, pixel_y = -1;
  unsigned long pixel_rgb = 0;
  int i = 1;
  for (;;) {
    if (i + 1 < argc && strcmp(argv[i], "--timeout") == 0) {
      timeout_s = atof(argv[i + 1]);
      i += 2;
    } else if (i + 1 < argc && strcmp(argv[i], "--pixel") == 0) {
      if (sscanf(argv[i + 1], "%d,%d=%lx", &pixel_x, &pixel_y, &pixel_rgb) != 3 || pixel_x < 0 || pixel_y < 0) {
        fprintf(stderr, "first_paint: --pixel wants X,Y=RRGGBB, not %s\n", argv[i + 1]);
        return 2;
      }
      i += 2;
    } else {
      break;
    }
  }
  if (i + 2 >= argc || strcmp(argv[i + 1], "--") != 0) {
    fprintf(stderr, "usage: first_paint [--timeout SEC] [--pixel X,Y=RRGGBB] TITLE -- COMMAND [ARG...]\n");
    return 2;
  }
  const char* title = argv[i];
  char** command = &argv[i + 2];

  Display* d = XOpenDisplay(NULL);
  if (d == NULL) {
    fprintf(stderr, "first_paint: cannot open the display\n");
    return 2;
  }
  int damage_event, damage_error;
  if (!XDamageQueryExtension(d, &damage_event, &damage_error)) {
    fprintf(stderr, "first_paint: the X server has no DAMAGE extension\n");
    return 2;
  }
  int major = 1, minor = 1;
  XDamageQueryVersion(d, &major, &minor);
  XSetErrorHandler(ignore_x_errors);
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  Atom wm_name = XInternAtom(d, "WM_NAME", False);

  const double start = now_ms();
  pid_t pid = fork();
  if (pid < 0) {
    perror("first_paint: fork");
    return 2;
  }
  if (pid == 0) {
    close(ConnectionNumber(d));
    execvp(command[0], command);
    perror("first_paint: exec");
    _exit(127);
  }

  const double deadline = start + timeout_s * 1000.0;
  for (;;) {
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == CreateNotify && ev.xcreatewindow.parent == root) {
        Window w = ev.xcreatewindow.window;
        if (count < MAX_WINDOWS && find(w) == NULL) {
          XSelectInput(d, w, PropertyChangeMask | StructureNotifyMask);
          XDamageCreate(d, w, XDamageReportRawRectangles);
          windows[count].id = w;
          windows[count].mapped = -1;
          windows[count].damaged = -1;
          windows[count].matches = has_title(d, w, title);
          count++;
        }
      } else if (ev.type == PropertyNotify && ev.xproperty.atom == wm_name) {
        struct watched* w = find(ev.xproperty.window);
        if (w != NULL) w->matches = has_title(d, w->id, title);
      } else if (ev.type == MapNotify) {
        struct watched* w = find(ev.xmap.window);
        if (w != NULL && w->mapped < 0) w->mapped = now_ms() - start;
      } else if (ev.type == damage_event + XDamageNotify) {
        const XDamageNotifyEvent* de = (const XDamageNotifyEvent*)&ev;
        struct watched* w = find(de->drawable);
        if (w != NULL && !w->matches) w->matches = has_title(d, w->id, title);
        if (w != NULL && w->matches) {
          const double painted = now_ms() - start;
          if (w->damaged < 0) w->damaged = painted;
          if (pixel_x >= 0 && !pixel_is(d, w->id, pixel_x, pixel_y, pixel_rgb)) continue;
          printf("pid=%ld window=0x%lx map_ms=%.3f paint_ms=%.3f first_damage_ms=%.3f\n", (long)pid,
                 (unsigned long)w->id, w->mapped, painted, w->damaged);
          fflush(stdout);
          XCloseDisplay(d);
          return wait_child(pid);
        }
      }
    }
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      fprintf(stderr, "first_paint: the command ended before a window \"%s\" was painted\n", title);
      return 125;
    }
    const double left = deadline - now_ms();
    if (left <= 0) {
      fprintf(stderr, "first_paint: no window \"%s\" painted within %g s\n", title, timeout_s);
      kill(pid, SIGKILL);
      wait_child(pid);
      return 125;
    }
    /* Wake for X events, or at the latest every 50 ms to notice the command's end. */
    struct pollfd pfd = {ConnectionNumber(d), POLLIN, 0};
    poll(&pfd, 1, left < 50 ? (int)left + 1 : 50);
  }
}
