#include "ui/win32/window_system.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "ui/core/errors.h"
#include "ui/core/saturate.h"
#include "ui/graphics/canvas.h"
#include "ui/graphics/window_place.h"
#include "ui/win32/dpi.h"
#include "ui/win32/metrics.h"
#include "ui/win32/system_colors.h"
#include "ui/win32/text_gdi.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

namespace ui::win32 {

namespace {

constexpr wchar_t kFormClass[] = L"TryoutForm";
constexpr wchar_t kPopupClass[] = L"TryoutPopup";

// Exceptions never cross the window procedure: the platform's default
// handling shows them and the program goes on.
void ShowException(HWND owner, const char* what) {
  MessageBoxW(owner, Widen(what).c_str(), L"Error", MB_OK | MB_ICONERROR);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    // A window made ahead (a spare drop-down) is bound to nothing yet.
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    if (cs->lpCreateParams != nullptr) static_cast<NativeWindow*>(cs->lpCreateParams)->Bind(hwnd);
  }
  auto* window = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window != nullptr && window->Hwnd() == hwnd) {
    try {
      LRESULT result = 0;
      if (window->Handle(msg, wp, lp, result)) return result;
    } catch (const std::exception& e) {
      ShowException(hwnd, e.what());
      return 0;
    } catch (...) {
      ShowException(hwnd, "unknown error");
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void RegisterClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconW(wc.hInstance, L"MAINICON");
  wc.lpszClassName = kFormClass;
  RegisterClassExW(&wc);
  wc.style = CS_DROPSHADOW;
  wc.hIcon = nullptr;
  wc.lpszClassName = kPopupClass;
  RegisterClassExW(&wc);
}

// A drop-down's window: never activated, on top of every other window, and,
// as the system's own drop-down lists are, a child of the desktop rather
// than a popup owned by the form. Each show of an owned popup costs the
// window system more: it restacks the windows the popup owns, and under Wine
// it also asks whether the window manager should handle the window, which
// queries its monitor. Not owned, it does not go with the form's window: the
// FormWindow that keeps it destroys it.
HWND CreatePopupWindow(const TRect& r, NativeWindow* bound) {
  return CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOPARENTNOTIFY, kPopupClass, L"",
                         WS_CHILD | WS_CLIPSIBLINGS, r.Left, r.Top, r.Width(), r.Height(), GetDesktopWindow(), nullptr,
                         GetModuleHandleW(nullptr), bound);
}

// Posted to a form's window after its first paint.
constexpr UINT kMakeSparePopup = WM_APP + 0x20;

TKey MapKey(WPARAM vk) {
  switch (vk) {
    case VK_TAB: return TKey::Tab;
    case VK_RETURN: return TKey::Return;
    case VK_ESCAPE: return TKey::Escape;
    case VK_SPACE: return TKey::Space;
    case VK_LEFT: return TKey::Left;
    case VK_UP: return TKey::Up;
    case VK_RIGHT: return TKey::Right;
    case VK_DOWN: return TKey::Down;
    case VK_HOME: return TKey::Home;
    case VK_END: return TKey::End;
    case VK_PRIOR: return TKey::PageUp;
    case VK_NEXT: return TKey::PageDown;
    case VK_F4: return TKey::F4;
    default: return TKey::Unknown;
  }
}

TShiftState KeyShift(LPARAM lp) {
  // The keys' state as of this message, read in one call: under Wine each
  // GetKeyState asks the system's server.
  BYTE keys[256]{};
  if (GetKeyboardState(keys) == FALSE) return (lp & (1 << 29)) != 0 ? ssAlt : 0;
  TShiftState s = 0;
  if ((keys[VK_SHIFT] & 0x80) != 0) s |= ssShift;
  if ((keys[VK_CONTROL] & 0x80) != 0) s |= ssCtrl;
  if ((lp & (1 << 29)) != 0 || (keys[VK_MENU] & 0x80) != 0) s |= ssAlt;
  return s;
}

TMouseButton ButtonOf(UINT msg) {
  switch (msg) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return TMouseButton::Right;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: return TMouseButton::Middle;
    default: return TMouseButton::Left;
  }
}

TShiftState MouseShift(WPARAM wp) {
  TShiftState s = 0;
  if ((wp & MK_SHIFT) != 0) s |= ssShift;
  if ((wp & MK_CONTROL) != 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

}  // namespace

// --- NativeWindow -----------------------------------------------------------

NativeWindow::~NativeWindow() {
  root_.SetNative(nullptr);
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

void NativeWindow::Attach(HWND hwnd, UINT dpi) {
  hwnd_ = hwnd;
  SetDpi(dpi);
  root_.SetNative(this);
}

void NativeWindow::SetDpi(UINT dpi) { scale_ = static_cast<float>(dpi) / static_cast<float>(kBaseDpi); }

TPointF NativeWindow::ToUnits(LPARAM lp) const {
  return {static_cast<float>(GET_X_LPARAM(lp)) / scale_, static_cast<float>(GET_Y_LPARAM(lp)) / scale_};
}

void NativeWindow::Invalidate(float left, float top, float right, float bottom) {
  if (hwnd_ == nullptr) return;
  // Whole pixels that the rectangle touches, one more on each side for
  // antialiased edges.
  RECT r{FloorToInt(SaturateDevice(left * scale_)) - 1, FloorToInt(SaturateDevice(top * scale_)) - 1,
         CeilToInt(SaturateDevice(right * scale_)) + 1, CeilToInt(SaturateDevice(bottom * scale_)) + 1};
  InvalidateRect(hwnd_, &r, FALSE);
}

void NativeWindow::SetCapture(bool capture) {
  if (capture) {
    ::SetCapture(hwnd_);
  } else if (GetCapture() == hwnd_) {
    ReleaseCapture();
  }
}

void NativeWindow::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  // Whatever happens while drawing, the paint ends and the region is valid
  // again (else Windows would ask for the same paint forever).
  struct EndGuard {
    HWND hwnd;
    PAINTSTRUCT* ps;
    ~EndGuard() { EndPaint(hwnd, ps); }
  } endGuard{hwnd_, &ps};
  RECT client;
  GetClientRect(hwnd_, &client);
  const TRect dirty = TRect{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom}.Intersect(
      {0, 0, client.right, client.bottom});
  if (dirty.IsEmpty()) return;
  // The root paints band by band; each finished band goes to the screen whole.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  const auto present = [&](const TRect& band, const TBitmap& pixels) {
    bi.bmiHeader.biWidth = band.Width();
    bi.bmiHeader.biHeight = -band.Height();  // top-down rows
    SetDIBitsToDevice(dc, band.Left, band.Top, static_cast<DWORD>(band.Width()), static_cast<DWORD>(band.Height()), 0,
                      0, 0, static_cast<UINT>(band.Height()), pixels.Data(), &bi, DIB_RGB_COLORS);
  };
  if (TBitmap* kept = PaintBuffer({client.right, client.bottom})) {
    root_.PaintDirty(dirty, kBandPixels, *kept, present);
  } else {
    root_.PaintDirty(dirty, kBandPixels, present);
  }
}

void NativeWindow::TrackLeave(bool track) {
  if (track == trackingLeave_) return;
  // Asking for the leave costs the system a timer while it watches the
  // pointer, so it is asked for only while something shows the hover.
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE | (track ? 0U : static_cast<DWORD>(TME_CANCEL)), hwnd_, 0};
  if (TrackMouseEvent(&tme) != FALSE) trackingLeave_ = track;
}

bool NativeWindow::Handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_ERASEBKGND:
      result = 1;  // the paint covers everything: no flash of background
      return true;
    case WM_PAINT: Paint(); return true;
    case WM_MOUSEMOVE:
      root_.MouseMove(MouseShift(wp), ToUnits(lp));
      TrackLeave(root_.Hovered() != nullptr);
      return true;
    case WM_MOUSELEAVE:
      trackingLeave_ = false;
      root_.MouseLeave();
      return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: root_.MouseDown(ButtonOf(msg), MouseShift(wp), ToUnits(lp)); return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: root_.MouseUp(ButtonOf(msg), MouseShift(wp), ToUnits(lp)); return true;
    case WM_SIZE: InvalidateRect(hwnd_, nullptr, FALSE); return false;
    default: return false;
  }
}

// --- FormWindow -------------------------------------------------------------

FormWindow::FormWindow(TCustomForm& form, bool isMain) : NativeWindow(form), form_(form), isMain_(isMain) {
  RegisterClasses();
  const DWORD style = WS_OVERLAPPEDWINDOW;
  const DWORD exStyle = 0;
  // The designed place and client size are in units: convert them with the
  // DPI of the screen the window will open on.
  const POINT designed{form.Left, form.Top};
  const UINT dpi = DpiForPoint(designed);
  const float scale = static_cast<float>(dpi) / static_cast<float>(kBaseDpi);
  const RECT client{0, 0, RoundToInt(SaturateDevice(static_cast<float>(form.ClientWidth) * scale)),
                    RoundToInt(SaturateDevice(static_cast<float>(form.ClientHeight) * scale))};
  const RECT outer = OuterRect(client, FrameForWindow(Win32SystemMetrics(style, exStyle, dpi), dpi));
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  const int w = outer.right - outer.left;
  const int h = outer.bottom - outer.top;
  if (form.Position == TFormPosition::Designed) {
    x = RoundToInt(SaturateDevice(static_cast<float>(form.Left) * scale));
    y = RoundToInt(SaturateDevice(static_cast<float>(form.Top) * scale));
    // Moved in where the designed place would leave part of the window off
    // the work area of its monitor (a large scale on a small screen).
    const RECT placed{x, y, x + w, y + h};
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (GetMonitorInfoW(MonitorFromRect(&placed, MONITOR_DEFAULTTONEAREST), &mi)) {
      const TRect fitted =
          FitInWorkArea({x, y, x + w, y + h}, {mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom});
      x = fitted.Left;
      y = fitted.Top;
    }
  } else if (form.Position == TFormPosition::ScreenCenter || form.Position == TFormPosition::DesktopCenter ||
             form.Position == TFormPosition::MainFormCenter || form.Position == TFormPosition::OwnerFormCenter) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfoW(MonitorFromPoint(designed, MONITOR_DEFAULTTOPRIMARY), &mi);
    x = mi.rcWork.left + (mi.rcWork.right - mi.rcWork.left - w) / 2;
    y = mi.rcWork.top + (mi.rcWork.bottom - mi.rcWork.top - h) / 2;
  }
  HWND hwnd = CreateWindowExW(exStyle, kFormClass, Widen(form.Caption).c_str(), style, x, y, w, h, nullptr, nullptr,
                              GetModuleHandleW(nullptr), static_cast<NativeWindow*>(this));
  if (hwnd == nullptr) throw EResourceError("cannot create the window of " + form.Name());
  Attach(hwnd, DpiForWindow(hwnd));
  accessible_.SetWindow(hwnd);
  if (DpiForWindow(hwnd) != dpi) {
    // It opened on a screen of another scale: size the client for that one.
    const RECT c{0, 0, RoundToInt(SaturateDevice(static_cast<float>(form.ClientWidth) * scale_)),
                 RoundToInt(SaturateDevice(static_cast<float>(form.ClientHeight) * scale_))};
    const Win32SystemMetrics metrics(hwnd);
    const RECT o = OuterRect(c, FrameForWindow(metrics, metrics.WindowDpi()));
    SetWindowPos(hwnd, nullptr, 0, 0, o.right - o.left, o.bottom - o.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

const TForcedColors* FormWindow::ForcedColors() const { return system_ != nullptr ? system_->ForcedColors() : nullptr; }

FormWindow::~FormWindow() {
  if (sparePopup_ != nullptr) DestroyWindow(sparePopup_);
}

HWND FormWindow::TakeSparePopup(TKeptPaintBuffer& buffer) {
  HWND spare = sparePopup_;
  sparePopup_ = nullptr;
  buffer = std::move(spareBuffer_);
  spareBuffer_ = {};
  return spare != nullptr && IsWindow(spare) != FALSE ? spare : nullptr;
}

void FormWindow::KeepSparePopup(HWND hwnd, TKeptPaintBuffer&& buffer) {
  if (sparePopup_ != nullptr && sparePopup_ != hwnd) DestroyWindow(sparePopup_);
  sparePopup_ = hwnd;
  spareBuffer_ = std::move(buffer);
}

bool FormWindow::Handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The monitor that holds a place, its work area or its scale may differ now.
  if (msg == WM_MOVE || msg == WM_SIZE || msg == WM_DPICHANGED || msg == WM_DISPLAYCHANGE || msg == WM_SETTINGCHANGE) {
    keptSpot_.reset();
  }
  switch (msg) {
    case WM_SETTINGCHANGE:
      if (wp == SPI_SETHIGHCONTRAST && system_ != nullptr) system_->SystemColorsChanged();
      return false;
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
      if (system_ != nullptr) system_->SystemColorsChanged();
      return false;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const TKey key = MapKey(wp);
      // Keys nobody uses go on to the system: Alt+F4, Alt for the menu.
      if (key != TKey::Unknown && form_.KeyDown(key, KeyShift(lp))) return true;
      return false;
    }
    case WM_CHAR: {
      // TranslateMessage makes these from the keys (after their WM_KEYDOWN,
      // whether that was used or not), one UTF-16 unit each, in the time of
      // the key. Alt+letter comes as WM_SYSCHAR instead and stays the
      // system's (menus); Ctrl+letter, Backspace, Tab, Return and Escape come
      // as control characters, which the root passes over.
      if (const auto ch = typed_.Add(static_cast<char16_t>(wp))) {
        form_.KeyChar(*ch, static_cast<std::uint32_t>(GetMessageTime()));
      }
      return true;
    }
    case WM_SETFOCUS:
      if (form_.Focused() == nullptr) form_.FocusNext(false);
      form_.Activated();
      return true;
    case WM_KILLFOCUS: form_.Deactivated(); return true;
    case WM_ACTIVATE:
      // Another window became active (Alt+Tab, a click elsewhere).
      if (LOWORD(wp) == WA_INACTIVE) form_.DismissPopup();
      return false;
    case WM_ACTIVATEAPP:
      if (wp == FALSE) form_.DismissPopup();
      return false;
    case WM_MOVE:
      // The drop-down would no longer sit by its combo box.
      form_.DismissPopup();
      return false;
    case WM_SIZE: form_.DismissPopup(); return NativeWindow::Handle(msg, wp, lp, result);
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      // Grabbing the frame or the caption closes an open drop-down.
      if (TPopupRoot* popup = form_.OpenedPopup()) popup->Dismiss();
      return false;
    case WM_MOUSEWHEEL: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(hwnd_, &pt);
      form_.MouseWheel(MouseShift(GET_KEYSTATE_WPARAM(wp)), GET_WHEEL_DELTA_WPARAM(wp),
                       {static_cast<float>(pt.x) / scale_, static_cast<float>(pt.y) / scale_});
      return true;
    }
    case WM_GETDPISCALEDSIZE: {
      // Asked before a DPI change (per-monitor V2 only): the client keeps its
      // size in units and the frame is the one for the new DPI, so that the
      // suggested rectangle of WM_DPICHANGED follows the same rule as the
      // frame at creation.
      const Win32SystemMetrics metrics(hwnd_);
      const UINT newDpi = static_cast<UINT>(wp);
      RECT client;
      GetClientRect(hwnd_, &client);
      const TSize size =
          WindowSizeForDpi({client.right, client.bottom}, metrics.WindowDpi(), newDpi, FrameForWindow(metrics, newDpi));
      auto* out = reinterpret_cast<SIZE*>(lp);
      out->cx = size.Width;
      out->cy = size.Height;
      result = TRUE;
      return true;
    }
    case WM_DPICHANGED: {
      // Take the new scale first, then move to the suggested rectangle as it
      // is: the size change that follows repaints at the new scale.
      SetDpi(LOWORD(wp));
      // Fonts are made again at the new pixel sizes.
      if (auto* gdi = dynamic_cast<GdiTextEngine*>(GetTextEngine())) gdi->Clear();
      const RECT* r = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      form_.ScaleChanged();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return true;
    }
    case WM_GETOBJECT:
      if (!AsksForClient(lp)) return false;
      result = accessible_.Answer(wp, 0);
      return true;
    case kAccessibleDefaultAction:
    case kAccessibleSelect: return RunPostedAction(form_, msg, wp, lp);
    case WM_PAINT:
      Paint();
      // The first frame is out: the drop-down's window is made now, hidden,
      // as a native combo box makes its list's window with itself, so that
      // the first drop-down only has to show it.
      if (!spareAsked_) {
        spareAsked_ = true;
        PostMessageW(hwnd_, kMakeSparePopup, 0, 0);
      }
      return true;
    case kMakeSparePopup:
      if (sparePopup_ == nullptr && form_.OpenedPopup() == nullptr)
        sparePopup_ = CreatePopupWindow({0, 0, 1, 1}, nullptr);
      return true;
    case WM_CLOSE: form_.Close(); return true;
    case WM_DESTROY:
      if (isMain_) PostQuitMessage(0);
      return true;
    default: return NativeWindow::Handle(msg, wp, lp, result);
  }
}

// --- PopupWindow ------------------------------------------------------------

PopupWindow::PopupWindow(TPopupRoot& popup, FormWindow& owner, const TPopupPlace& place)
    : NativeWindow(popup), owner_(owner) {
  RegisterClasses();
  // The place comes from the window system's own screen coordinates, within
  // SaturateDevice's range, so the differences cannot overflow.
  const TRect& r = place.rect;
  const UINT dpi = static_cast<UINT>(std::max(1, RoundToInt(place.scale * static_cast<float>(kBaseDpi))));
  HWND hwnd = owner.TakeSparePopup(buffer_);
  if (hwnd != nullptr) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<NativeWindow*>(this)));
    Bind(hwnd);
    Attach(hwnd, dpi);
    // Placed and shown in one call: one change of the window for the
    // system to carry out, not a move of a hidden window and then a show.
    // Showing a hidden window makes all of it invalid, and the paint below
    // draws it whole; the erase (which draws nothing, WM_ERASEBKGND) waits
    // for that paint instead of being done inside the show as well.
    // Opened where it was last shown (the usual case), it is only shown.
    RECT was{};
    GetWindowRect(hwnd, &was);
    const UINT same = TRect{was.left, was.top, was.right, was.bottom} == r ? SWP_NOMOVE | SWP_NOSIZE : 0;
    SetWindowPos(hwnd, HWND_TOPMOST, r.Left, r.Top, r.Width(), r.Height(),
                 SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_DEFERERASE | same);
  } else {
    hwnd = CreatePopupWindow(r, this);
    if (hwnd == nullptr) throw EResourceError("cannot create a popup window");
    Attach(hwnd, dpi);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  }
  UpdateWindow(hwnd);
}

PopupWindow::~PopupWindow() {
  if (hwnd_ == nullptr) return;
  SetCapture(false);
  ShowWindow(hwnd_, SW_HIDE);
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  owner_.KeepSparePopup(hwnd_, std::move(buffer_));
  hwnd_ = nullptr;  // the base lets go of the root and destroys nothing
}

TBitmap* PopupWindow::PaintBuffer(TSize size) {
  if (buffer_.size != size) {
    // Room for the largest band at this size, in one allocation.
    buffer_.pixels = TBitmap();
    buffer_.pixels.Reserve(static_cast<std::size_t>(
        std::min<std::int64_t>(std::int64_t{size.Width} * std::max(0, size.Height), kBandPixels)));
    buffer_.size = size;
  }
  return &buffer_.pixels;
}

bool PopupWindow::Handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_MOUSEACTIVATE) {
    result = MA_NOACTIVATE;  // clicking the list leaves the form active
    return true;
  }
  if (msg == WM_NCPAINT) {
    // The window has no frame: nothing lies outside its client area to be
    // drawn, and the system's own handling would take a device context for it.
    result = 0;
    return true;
  }
  if (msg == WM_GETOBJECT && AsksForClient(lp)) {
    // The popup shows its list, an element of the form's tree.
    const auto& children = static_cast<TPopupRoot&>(root_).Children();
    auto* list = children.empty() ? nullptr : DynamicCast<TControl>(children.front());
    result = list != nullptr ? owner_.Accessible().Answer(wp, list->AccessibleId()) : 0;
    return true;
  }
  return NativeWindow::Handle(msg, wp, lp, result);
}

// --- Win32WindowSystem ------------------------------------------------------

Win32WindowSystem::Win32WindowSystem() : forced_(QueryForcedColors(std::nullopt)) {}
Win32WindowSystem::~Win32WindowSystem() {
  popups_.clear();
  forms_.clear();
}

void Win32WindowSystem::ShowForm(TCustomForm& form) {
  auto it = forms_.find(&form);
  if (it == forms_.end()) {
    // Recorded only once it exists: a window that cannot be made leaves no entry.
    auto* app = DynamicCast<TApplication>(form.Owner());
    auto made = std::make_unique<FormWindow>(form, app == nullptr || app->MainForm() == &form);
    made->Follow(this);
    it = forms_.emplace(&form, std::move(made)).first;
  }
  const FormWindow* window = it->second.get();
  ShowWindow(window->Hwnd(), SW_SHOW);
  UpdateWindow(window->Hwnd());
  SetForegroundWindow(window->Hwnd());
}

void Win32WindowSystem::HideForm(TCustomForm& form) {
  auto it = forms_.find(&form);
  if (it != forms_.end()) ShowWindow(it->second->Hwnd(), SW_HIDE);
}

namespace {

// A rectangle of a form (client units) in screen pixels, the work area of
// the monitor that holds most of it (MonitorFromRect) and that monitor's
// scale; the monitor queries are asked again only for another rectangle or
// after a change of the window or the screens (FormWindow::KeptSpot).
TScreenSpot Locate(FormWindow& window, const TRectF& rect) {
  const TRect client = ToDevice(rect, window.Scale());
  POINT corners[2] = {{client.Left, client.Top}, {client.Right, client.Bottom}};
  MapWindowPoints(window.Hwnd(), nullptr, corners, 2);
  RECT screen{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
              std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
  if (const TScreenSpot* kept = window.KeptSpot({screen.left, screen.top, screen.right, screen.bottom})) return *kept;
  const HMONITOR monitor = MonitorFromRect(&screen, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info) == FALSE) {
    info.rcWork = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  const RECT& w = info.rcWork;
  // On the window's own monitor the window's scale is the one the system
  // gave it (WM_DPICHANGED); on another monitor (the window straddles two),
  // that monitor's.
  const float scale = monitor == MonitorFromWindow(window.Hwnd(), MONITOR_DEFAULTTONEAREST)
                          ? window.Scale()
                          : static_cast<float>(DpiForMonitor(monitor)) / static_cast<float>(kBaseDpi);
  const TScreenSpot spot{
      {screen.left, screen.top, screen.right, screen.bottom}, {w.left, w.top, w.right, w.bottom}, scale};
  window.KeepSpot(spot);
  return spot;
}

}  // namespace

void Win32WindowSystem::OpenPopup(TPopupRoot& popup, TCustomForm& owner, const TPopupRequest& request) {
  auto it = forms_.find(&owner);
  if (it == forms_.end()) {  // a form this window system never showed: no window for it
    popup.Place(UnboundedPopup(request));
    return;
  }
  FormWindow& window = *it->second;
  const TResolvedPopup resolved = ResolvePopup(request, Locate(window, request.anchor), window.Scale());
  popup.Place(resolved.geometry);
  popups_[&popup] = std::make_unique<PopupWindow>(popup, window, resolved.place);
}

void Win32WindowSystem::ClosePopup(TPopupRoot& popup) { popups_.erase(&popup); }

void Win32WindowSystem::FormDestroyed(TCustomForm& form) {
  auto it = forms_.find(&form);
  if (it == forms_.end()) return;
  // Its popups first: they sit on the form's window.
  std::erase_if(popups_, [&](const auto& p) { return &p.second->Owner() == it->second.get(); });
  // Accessibility clients that still hold the form's objects are told it is
  // gone from now on; then the window goes while the form is still whole.
  it->second->Accessible().Disconnect();
  forms_.erase(it);
}

HWND Win32WindowSystem::WindowOf(const TCustomForm* form) const {
  auto it = forms_.find(form);
  return it != forms_.end() ? it->second->Hwnd() : nullptr;
}

HWND Win32WindowSystem::PopupWindowOf(const TPopupRoot* popup) const {
  auto it = popups_.find(popup);
  return it != popups_.end() ? it->second->Hwnd() : nullptr;
}

void Win32WindowSystem::SystemColorsChanged() {
  forced_ = QueryForcedColors(highContrastAnswer_);
  for (const auto& [form, window] : forms_) InvalidateRect(window->Hwnd(), nullptr, FALSE);
  for (const auto& [popup, window] : popups_) InvalidateRect(window->Hwnd(), nullptr, FALSE);
}

void Win32WindowSystem::RunLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Win32WindowSystem::Terminate() { PostQuitMessage(0); }

void Win32WindowSystem::ShowError(const std::string& message) { ShowException(nullptr, message.c_str()); }

void Win32WindowSystem::AccessibilityEvent(TCustomForm& form, TAccEvent event, int id) {
  auto it = forms_.find(&form);
  if (it != forms_.end()) it->second->Accessible().Raise(event, id);
}

void Win32WindowSystem::AccessibilityChildrenChanged(TCustomForm& form, int /*containerId*/,
                                                     const TAccChildChange& change) {
  auto it = forms_.find(&form);
  if (it != forms_.end()) it->second->Accessible().RaiseChildChange(change);
}

}  // namespace ui::win32
