// A tiny window for the end-to-end harness's own test. It does nothing that
// the product does; it only shows known pixels at known places, so that the
// harness's geometry, screenshot, input, popup, DPI and close paths can be
// checked on their own.
//
//   harness_fixture.exe [--close-code=N] [--escape-code=N]
//
// A file harness_fixture.cfg beside the program holding "close-code=N" sets
// the close code too (the command line wins).
//
// Window "HarnessFixture", client 320x240 at a fixed place. Client pixels
// (x, y, w, h) -> colour:
//   background                      20 40 60
//   (10,10,40,40)  red              ff 00 00
//   (60,10,40,40)  green            00 ff 00
//   (110,10,40,40) blue             00 00 ff
//   (160,10,40,40) DPI patch        (dpi & 0xff, dpi >> 8, 5a): the DPI at start,
//                                   then the one a WM_DPICHANGED brings
//   (10,60,40,40)  key patch        80 80 80, toggled to ff 80 00 by space
// Left button up at (x, y): a 3x3 yellow (ff ff 00) marker centred on (x, y).
// Right button up at (x, y): shows (or hides again) an unowned, unactivated
// popup of 100x60 magenta (ff 00 ff) whose top-left is at client (x, y).
// WM_DPICHANGED: repaints the DPI patch and moves to the suggested rectangle.
// Escape ends with the escape code (default 43); a close request
// (WM_CLOSE, alt+F4) ends with the close code (default 42).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

constexpr int kClientW = 320;
constexpr int kClientH = 240;
constexpr int kPopupW = 100;
constexpr int kPopupH = 60;

std::vector<std::uint32_t> g_pixels(kClientW* kClientH);
int g_exit_code = 42;
int g_close_code = 42;
int g_escape_code = 43;
bool g_key_toggled = false;
HWND g_popup = nullptr;

constexpr std::uint32_t rgb(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }

void fill(int x, int y, int w, int h, std::uint32_t colour) {
  for (int row = y; row < y + h; ++row) {
    if (row < 0 || row >= kClientH) continue;
    for (int col = x; col < x + w; ++col) {
      if (col < 0 || col >= kClientW) continue;
      g_pixels[static_cast<std::size_t>(row * kClientW + col)] = colour;
    }
  }
}

std::uint32_t dpi_colour(unsigned dpi) { return rgb(dpi & 0xFFu, (dpi >> 8) & 0xFFu, 0x5A); }

void present(HDC dc, int width, int height, const std::uint32_t* bits) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = -height;  // top-down
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0, static_cast<UINT>(height),
                    bits, &bmi, DIB_RGB_COLORS);
}

void paint(HWND hwnd, int width, int height, const std::uint32_t* bits) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  present(dc, width, height, bits);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK popup_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    static std::vector<std::uint32_t> magenta(kPopupW * kPopupH, rgb(0xFF, 0x00, 0xFF));
    paint(hwnd, kPopupW, kPopupH, magenta.data());
    return 0;
  }
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void toggle_popup(HWND owner_window, int x, int y) {
  if (g_popup) {
    DestroyWindow(g_popup);
    g_popup = nullptr;
    return;
  }
  POINT at{x, y};
  ClientToScreen(owner_window, &at);
  g_popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"HarnessFixturePopup", L"", WS_POPUP, at.x, at.y,
                            kPopupW, kPopupH, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (g_popup) ShowWindow(g_popup, SW_SHOWNOACTIVATE);
}

LRESULT CALLBACK main_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: paint(hwnd, kClientW, kClientH, g_pixels.data()); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONUP: {
      const int x = static_cast<short>(LOWORD(lp));
      const int y = static_cast<short>(HIWORD(lp));
      fill(x - 1, y - 1, 3, 3, rgb(0xFF, 0xFF, 0x00));
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_RBUTTONUP: toggle_popup(hwnd, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))); return 0;
    case WM_KEYDOWN:
      if (wp == VK_ESCAPE) {
        g_exit_code = g_escape_code;
        DestroyWindow(hwnd);
        return 0;
      }
      if (wp == VK_SPACE) {
        g_key_toggled = !g_key_toggled;
        fill(10, 60, 40, 40, g_key_toggled ? rgb(0xFF, 0x80, 0x00) : rgb(0x80, 0x80, 0x80));
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      fill(160, 10, 40, 40, dpi_colour(LOWORD(wp)));
      const RECT* suggested = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_CLOSE:
      g_exit_code = g_close_code;
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      if (g_popup) DestroyWindow(g_popup);
      PostQuitMessage(g_exit_code);
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Reads "--name=N" from the command line, if present.
void read_option(const wchar_t* cmdline, const wchar_t* name, int* value) {
  const wchar_t* at = std::wcsstr(cmdline, name);
  if (at) *value = static_cast<int>(std::wcstol(at + std::wcslen(name), nullptr, 10));
}

// Reads "close-code=N" from harness_fixture.cfg in the program's folder, if there.
void read_config_file() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  wchar_t* slash = std::wcsrchr(path, L'\\');
  const wchar_t name[] = L"harness_fixture.cfg";
  if (!slash || (slash + 1 - path) + std::wcslen(name) >= MAX_PATH) return;
  std::wcscpy(slash + 1, name);
  FILE* file = _wfopen(path, L"r");
  if (!file) return;
  int code = 0;
  if (std::fscanf(file, "close-code=%d", &code) == 1) g_close_code = code;
  std::fclose(file);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  // Aware of the system DPI: its pixels are its own at every DPI. A program
  // unaware of DPI is drawn at 96 and stretched by newer Wine versions.
  SetProcessDPIAware();
  read_config_file();
  const wchar_t* cmdline = GetCommandLineW();
  read_option(cmdline, L"--close-code=", &g_close_code);
  read_option(cmdline, L"--escape-code=", &g_escape_code);
  g_exit_code = g_close_code;

  fill(0, 0, kClientW, kClientH, rgb(0x20, 0x40, 0x60));
  fill(10, 10, 40, 40, rgb(0xFF, 0x00, 0x00));
  fill(60, 10, 40, 40, rgb(0x00, 0xFF, 0x00));
  fill(110, 10, 40, 40, rgb(0x00, 0x00, 0xFF));
  fill(10, 60, 40, 40, rgb(0x80, 0x80, 0x80));
  HDC screen = GetDC(nullptr);
  fill(160, 10, 40, 40, dpi_colour(static_cast<unsigned>(GetDeviceCaps(screen, LOGPIXELSX))));
  ReleaseDC(nullptr, screen);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = main_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = L"HarnessFixture";
  RegisterClassExW(&wc);
  wc.lpfnWndProc = popup_proc;
  wc.lpszClassName = L"HarnessFixturePopup";
  RegisterClassExW(&wc);

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT frame{0, 0, kClientW, kClientH};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  HWND hwnd = CreateWindowExW(0, L"HarnessFixture", L"HarnessFixture", style, 200, 150, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 3;
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
