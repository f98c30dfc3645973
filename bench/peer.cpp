// The native-controls peer: the window Form1 as a Win32 developer would write
// it with the system's common controls (an owner-drawn combo box, a push
// button, a list box), at the same places and sizes, with the same entries
// and behaviour. A reference for the side-by-side figures
// (bench/side_by_side.py), built with the same toolchain, flags and manifest
// as Tryout.
#include <windows.h>

// The common controls need windows.h first.
#include <commctrl.h>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

constexpr int kComboId = 1;
constexpr int kButtonId = 2;
constexpr int kListId = 3;

// Places in units (pixels at 96 dpi), as in the stored form.
struct Place {
  int id;
  int x, y, w, h;
};
constexpr Place kPlaces[] = {
    {kComboId, 103, 79, 329, 65},
    {kButtonId, 352, 152, 80, 22},
    {kListId, 104, 206, 200, 200},
};
constexpr const wchar_t* kEntries[] = {L"123", L"234", L"345", L"456", L"567", L"789", L"890"};
constexpr int kClientW = 640;
constexpr int kClientH = 480;
constexpr int kListItemH = 49;
constexpr int kDropItemH = 19;

struct Peer {
  HWND form = nullptr;
  HWND combo = nullptr;
  HWND button = nullptr;
  HWND list = nullptr;
  int dpi = 96;
  HFONT itemFont = nullptr;
  HFONT uiFont = nullptr;
};
Peer g;

int Px(int units) { return MulDiv(units, g.dpi, 96); }

void MakeFonts() {
  if (g.itemFont != nullptr) DeleteObject(g.itemFont);
  if (g.uiFont != nullptr) DeleteObject(g.uiFont);
  // Large underlined monospace type, as the list item style draws it.
  g.itemFont = CreateFontW(-Px(56), 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas");
  g.uiFont = CreateFontW(-Px(12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
}

void Layout() {
  for (const Place& p : kPlaces) {
    HWND child = GetDlgItem(g.form, p.id);
    SetWindowPos(child, nullptr, Px(p.x), Px(p.y), Px(p.w), Px(p.h), SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(g.uiFont), FALSE);
  }
  // The combo box's own field is as high as its designed size allows; the
  // list box's one row as the stored item.
  SendMessageW(g.combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Px(65) - 6);
  SendMessageW(g.list, LB_SETITEMHEIGHT, 0, Px(kListItemH));
}

// An entry in blue underlined monospace, black while selected.
void DrawEntry(const DRAWITEMSTRUCT& d) {
  FillRect(d.hDC, &d.rcItem, GetSysColorBrush(COLOR_WINDOW));
  if (d.itemID == static_cast<UINT>(-1)) return;
  wchar_t text[64] = {};
  const bool isCombo = d.CtlID == kComboId;
  const LRESULT len = SendMessageW(d.hwndItem, isCombo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, d.itemID, 0);
  if (len <= 0 || len >= 64) return;
  SendMessageW(d.hwndItem, isCombo ? CB_GETLBTEXT : LB_GETTEXT, d.itemID, reinterpret_cast<LPARAM>(text));
  HGDIOBJ old = SelectObject(d.hDC, g.itemFont);
  SetBkMode(d.hDC, TRANSPARENT);
  SetTextColor(d.hDC, (d.itemState & ODS_SELECTED) != 0 ? RGB(0, 0, 0) : RGB(0, 0, 255));
  RECT r = d.rcItem;
  r.left += Px(3);
  DrawTextW(d.hDC, text, static_cast<int>(len), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(d.hDC, old);
  if ((d.itemState & ODS_FOCUS) != 0) DrawFocusRect(d.hDC, &d.rcItem);
}

LRESULT CALLBACK PeerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      g.form = hwnd;
      HINSTANCE instance = GetModuleHandleW(nullptr);
      g.combo = CreateWindowExW(
          0, WC_COMBOBOXW, L"",
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0,
          0, 0, 0, hwnd, reinterpret_cast<HMENU>(kComboId), instance, nullptr);
      g.button = CreateWindowExW(0, WC_BUTTONW, L"Button1", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0,
                                 0, hwnd, reinterpret_cast<HMENU>(kButtonId), instance, nullptr);
      g.list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTBOXW, L"",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
                                   LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                               0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(kListId), instance, nullptr);
      for (const wchar_t* e : kEntries) SendMessageW(g.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e));
      SendMessageW(g.combo, CB_SETCURSEL, 0, 0);
      SendMessageW(g.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"ListBoxItem1"));
      Layout();
      return 0;
    }
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      if (m->CtlID == kListId) {
        m->itemHeight = static_cast<UINT>(Px(kListItemH));
      } else if (m->itemID == static_cast<UINT>(-1)) {
        m->itemHeight = static_cast<UINT>(Px(65) - 6);
      } else {
        m->itemHeight = static_cast<UINT>(Px(kDropItemH));
      }
      return TRUE;
    }
    case WM_DRAWITEM: DrawEntry(*reinterpret_cast<DRAWITEMSTRUCT*>(lp)); return TRUE;
    case WM_SETFOCUS:
      // As the program does: the window's focus goes to its first control.
      if (g.combo != nullptr) SetFocus(g.combo);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wp) == kButtonId && HIWORD(wp) == BN_CLICKED) {
        // The button sets the drop-down's item height to 18.
        SendMessageW(g.combo, CB_SETITEMHEIGHT, 0, Px(18));
      }
      return 0;
    case WM_DPICHANGED: {
      g.dpi = LOWORD(wp);
      MakeFonts();
      const RECT* r = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace

int main() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HDC screen = GetDC(nullptr);
  g.dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  MakeFonts();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PeerProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = L"PeerForm";
  RegisterClassExW(&wc);
  RECT r{0, 0, Px(kClientW), Px(kClientH)};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Form1", WS_OVERLAPPEDWINDOW, Px(540), Px(270), r.right - r.left,
                              r.bottom - r.top, nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) return 1;
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(hwnd, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
