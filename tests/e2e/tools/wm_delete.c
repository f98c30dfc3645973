/*
 * Asks an X window to close the way a window manager does: an ICCCM
 * WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. The program that
 * owns the window decides what to do with it (Wine turns it into a close
 * request, SC_CLOSE, for the Windows window).
 *
 *   wm_delete WINDOW-ID        (decimal or 0x-hex; DISPLAY from the environment)
 *
 * Exit code: 0 sent, 1 no display, 2 bad arguments, 3 the window does not
 * take WM_DELETE_WINDOW (or no longer exists).
 *
 * Built natively (not by the cross build) by the end-to-end harness on first use.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

static int x_error;

static int on_x_error(Display* display, XErrorEvent* event) {
  (void)display;
  x_error = event->error_code;
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: wm_delete WINDOW-ID\n");
    return 2;
  }
  char* end = NULL;
  unsigned long id = strtoul(argv[1], &end, 0);
  if (end == argv[1] || *end != '\0' || id == 0) {
    fprintf(stderr, "wm_delete: not a window id: %s\n", argv[1]);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "wm_delete: cannot open display %s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
    return 1;
  }
  XSetErrorHandler(on_x_error);
  Window window = (Window)id;
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);

  /* Only send what the window says it understands, as a window manager would. */
  Atom* list = NULL;
  int count = 0;
  int takes_delete = 0;
  if (XGetWMProtocols(display, window, &list, &count)) {
    for (int i = 0; i < count; ++i) takes_delete |= list[i] == delete_window;
    XFree(list);
  }
  if (!takes_delete || x_error) {
    fprintf(stderr, "wm_delete: window 0x%lx does not take WM_DELETE_WINDOW\n", id);
    XCloseDisplay(display);
    return 3;
  }

  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)delete_window;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  int failed = x_error != 0;
  XCloseDisplay(display);
  if (failed) {
    fprintf(stderr, "wm_delete: sending to window 0x%lx failed (X error %d)\n", id, x_error);
    return 3;
  }
  return 0;
}
