// Shows Form1 with forced colours (a black high-contrast palette set as the
// system's colours, the high-contrast answer given by the tool, as Wine
// never reports the theme on) and writes the window's client area as shown,
// at 100 % and at 200 %, and at 100 % with the drop-down open, as PNG files:
//   forced_shot.exe <100 % png> <200 % png> [<100 % drop-down png>]
// It also prints what the system answers to the high-contrast questions.
// The system colours it changed are set back before it ends.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <vector>

#include "forms/Unit1.h"
#include "ui/core/resources.h"
#include "ui/graphics/png.h"
#include "ui/graphics/textcache.h"
#include "ui/win32/system_colors.h"
#include "ui/win32/text_gdi.h"
#include "ui/win32/window_system.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

std::span<const ui::LinkedResource> LinkedForms();

namespace {

// A black high-contrast palette by role: white text on black, yellow button
// text, cyan selection with black text, green text for what is not enabled.
constexpr std::array<std::pair<int, COLORREF>, 7> kPalette = {{
    {COLOR_WINDOW, RGB(0x00, 0x00, 0x00)},
    {COLOR_WINDOWTEXT, RGB(0xFF, 0xFF, 0xFF)},
    {COLOR_BTNFACE, RGB(0x00, 0x00, 0x00)},
    {COLOR_BTNTEXT, RGB(0xFF, 0xFF, 0x00)},
    {COLOR_HIGHLIGHT, RGB(0x1A, 0xEB, 0xFF)},
    {COLOR_HIGHLIGHTTEXT, RGB(0x00, 0x00, 0x00)},
    {COLOR_GRAYTEXT, RGB(0x3F, 0xF2, 0x3F)},
}};

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The window's client area as shown, at most `width` by `height` pixels
// from its top left, as a bitmap.
ui::TBitmap Capture(HWND hwnd, int width, int height) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int w = std::min<int>(client.right, width);
  const int h = std::min<int>(client.bottom, height);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(hwnd);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP section = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, section);
  BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  GdiFlush();
  ui::TBitmap out(w, h);
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      out.SetPixel(x, y, 0xFF000000U | pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x]);
    }
  }
  SelectObject(memory, old);
  DeleteObject(section);
  DeleteDC(memory);
  ReleaseDC(hwnd, screen);
  return out;
}

bool WritePng(const wchar_t* path, const ui::TBitmap& bitmap) {
  const std::vector<std::uint8_t> png = ui::EncodePng(bitmap);
  FILE* f = _wfopen(path, L"wb");
  if (f == nullptr || png.empty()) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}

// Moves the window to the top left of the screen at `dpi`, as the system
// does when it goes to a screen of that scale, and lets it paint.
void MoveToDpi(HWND hwnd, UINT dpi, int width, int height) {
  RECT r{0, 0, width * static_cast<LONG>(dpi) / 96, height * static_cast<LONG>(dpi) / 96};
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&r));
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: forced_shot <100 % png> <200 % png> [<100 % drop-down png>]\n", stderr);
    return 2;
  }
  // What the system says of the theme, and whether it lets the theme be set.
  HIGHCONTRASTW hc{};
  hc.cbSize = sizeof hc;
  const BOOL got = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0);
  std::printf("SPI_GETHIGHCONTRAST: returned %d, flags 0x%lx\n", got, static_cast<unsigned long>(hc.dwFlags));
  HIGHCONTRASTW on = hc;
  on.dwFlags |= HCF_HIGHCONTRASTON;
  on.lpszDefaultScheme = nullptr;
  const BOOL set = SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof on, &on, 0);
  const DWORD setError = set != FALSE ? 0 : GetLastError();
  HIGHCONTRASTW after{};
  after.cbSize = sizeof after;
  SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof after, &after, 0);
  std::printf("SPI_SETHIGHCONTRAST (on): returned %d, error %lu; then flags 0x%lx\n", set,
              static_cast<unsigned long>(setError), static_cast<unsigned long>(after.dwFlags));
  if (set != FALSE) SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof hc, &hc, 0);

  // The palette as the system's colours; the old ones come back at the end.
  std::array<int, kPalette.size()> elements{};
  std::array<COLORREF, kPalette.size()> colours{};
  std::array<COLORREF, kPalette.size()> saved{};
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    elements[i] = kPalette[i].first;
    colours[i] = kPalette[i].second;
    saved[i] = GetSysColor(elements[i]);
  }
  const BOOL coloured = SetSysColors(static_cast<int>(elements.size()), elements.data(), colours.data());
  std::printf("SetSysColors: returned %d; COLOR_WINDOW now 0x%06lx\n", coloured,
              static_cast<unsigned long>(GetSysColor(COLOR_WINDOW)));

  int status = 0;
  {
    ui::LinkedResources resources(LinkedForms());
    ui::SetResourceSource(&resources);
    ui::TTextLineCache lines;
    ui::SetTextLineCache(&lines);
    ui::win32::GdiTextEngine text;
    ui::SetTextEngine(&text);
    ui::win32::Win32WindowSystem windows;
    windows.SetHighContrastAnswerForTest(true);
    windows.SystemColorsChanged();
    ui::TApplication app(nullptr);
    app.SetWindowSystem(&windows);
    auto* form = new TForm1(&app);
    form->CreateFromResource();
    form->Show();
    const HWND hwnd = windows.WindowOf(form);
    RECT outer;
    GetWindowRect(hwnd, &outer);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    MoveToDpi(hwnd, 96, width, height);
    // The form's client area at each scale (the frame does not grow with
    // the scale as the client does, so the window may be a little larger).
    if (!WritePng(argv[1], Capture(hwnd, form->ClientWidth, form->ClientHeight))) status = 1;
    if (argc == 4) {
      // The drop-down's window laid over the form's client area where it shows.
      form->ComboBox1->DropDown();
      const HWND popup = windows.PopupWindowOf(form->OpenedPopup());
      if (popup != nullptr) {
        RedrawWindow(popup, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Pump();
        ui::TBitmap picture = Capture(hwnd, form->ClientWidth, form->ClientHeight);
        const ui::TBitmap list = Capture(popup, form->ClientWidth, form->ClientHeight);
        POINT at{0, 0};
        ClientToScreen(popup, &at);
        ScreenToClient(hwnd, &at);
        for (int y = 0; y < list.Height(); ++y) {
          for (int x = 0; x < list.Width(); ++x) {
            if (at.x + x >= 0 && at.x + x < picture.Width() && at.y + y >= 0 && at.y + y < picture.Height()) {
              picture.SetPixel(at.x + x, at.y + y, list.Pixel(x, y));
            }
          }
        }
        if (!WritePng(argv[3], picture)) status = 1;
        form->ComboBox1->CloseUp(false);
      } else {
        status = 1;
      }
    }
    MoveToDpi(hwnd, 192, width, height);
    if (!WritePng(argv[2], Capture(hwnd, 2 * form->ClientWidth, 2 * form->ClientHeight))) status = 1;
    app.DestroyForms();
    ui::SetTextEngine(nullptr);
    ui::SetTextLineCache(nullptr);
    ui::SetResourceSource(nullptr);
  }
  SetSysColors(static_cast<int>(elements.size()), elements.data(), saved.data());
  if (status != 0) std::fputs("forced_shot: a picture could not be written\n", stderr);
  return status;
}
