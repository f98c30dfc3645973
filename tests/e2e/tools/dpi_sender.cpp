// Test helper for the end-to-end tests: finds a top-level window by its exact
// caption and, optionally, sends it WM_DPICHANGED as the system would when
// the window moves to a monitor of another DPI. Runs under the same Wine
// prefix (same wineserver) as the program under test.
//
//   dpi_sender.exe CAPTION                                  print only
//   dpi_sender.exe CAPTION DPI LEFT TOP RIGHT BOTTOM        send, then print
//   dpi_sender.exe CAPTION move LEFT TOP                    move the window
//                                                           (SetWindowPos), then print
//
// Output, one item a line (screen coordinates, physical pixels):
//   window L T R B       GetWindowRect before the message
//   client X Y W H       client origin on screen and client size, before
//   sent DPI L T R B     the message that was sent (only when sending)
//   result N             what the window procedure returned
//   window L T R B       after the message
//   client X Y W H       after the message
// Exit code: 0 done, 2 bad arguments, 3 window not found, 4 message not
// delivered (rectangle not placed, or the window's thread did not answer
// within 10 s).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

// The suggested rectangle travels by pointer in lParam. A message sent to
// another process carries that pointer unchanged unless the system knows how
// to copy the message's data, which it does not for WM_DPICHANGED under Wine.
// So the rectangle is placed at one and the same address in both processes:
// the pointer is then valid on either side, whether the message's data is
// copied across or not.
class SharedRect {
 public:
  SharedRect(HWND hwnd, const RECT& rect) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == GetCurrentProcessId()) {
      local_ = rect;
      address_ = &local_;
      return;
    }
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ, FALSE, pid);
    if (!process_) return;
    for (int attempt = 0; attempt < 16 && !address_; ++attempt) {
      void* remote = VirtualAllocEx(process_, nullptr, sizeof(RECT), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
      if (!remote) return;
      void* local = VirtualAlloc(remote, sizeof(RECT), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
      if (local == remote) {
        SIZE_T written = 0;
        std::memcpy(local, &rect, sizeof(RECT));
        if (WriteProcessMemory(process_, remote, &rect, sizeof(RECT), &written) && written == sizeof(RECT)) {
          address_ = remote;
          remote_ = remote;
          continue;
        }
      }
      if (local) VirtualFree(local, 0, MEM_RELEASE);
      // Keep the failed block reserved until the end so that the next try gets another address.
      if (failed_count_ < kMaxFailed) failed_[failed_count_++] = remote;
    }
  }
  ~SharedRect() {
    if (remote_) VirtualFree(remote_, 0, MEM_RELEASE);
    if (process_) {
      if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
      for (int i = 0; i < failed_count_; ++i) VirtualFreeEx(process_, failed_[i], 0, MEM_RELEASE);
      CloseHandle(process_);
    }
  }
  SharedRect(const SharedRect&) = delete;
  SharedRect& operator=(const SharedRect&) = delete;
  void* address() const { return address_; }

 private:
  static constexpr int kMaxFailed = 16;
  HANDLE process_ = nullptr;
  void* remote_ = nullptr;
  void* address_ = nullptr;
  void* failed_[kMaxFailed] = {};
  int failed_count_ = 0;
  RECT local_{};
};

void print_rects(HWND hwnd) {
  RECT window{};
  GetWindowRect(hwnd, &window);
  std::printf("window %ld %ld %ld %ld\n", window.left, window.top, window.right, window.bottom);
  RECT client{};
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, client.right - client.left, client.bottom - client.top);
}

bool parse_long(const wchar_t* text, long* out) {
  wchar_t* end = nullptr;
  const long value = std::wcstol(text, &end, 10);
  if (end == text || *end != L'\0') return false;
  *out = value;
  return true;
}

// Physical pixels both ways. A process unaware of DPI has the coordinates it
// passes to SetWindowPos scaled between its DPI and the window's, while the
// rectangles it reads come back unscaled: a move would land elsewhere.
void BecomePerMonitorAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto set = user32 != nullptr ? reinterpret_cast<SetContext>(reinterpret_cast<void*>(
                                           GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                                     : nullptr;
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, then the older per-monitor value.
  if (set != nullptr && (set(reinterpret_cast<HANDLE>(-4)) != FALSE || set(reinterpret_cast<HANDLE>(-3)) != FALSE)) {
    return;
  }
  SetProcessDPIAware();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  BecomePerMonitorAware();
  const bool move = argc == 5 && std::wcscmp(argv[2], L"move") == 0;
  if (argc != 2 && argc != 7 && !move) {
    std::fprintf(stderr, "usage: dpi_sender CAPTION [DPI LEFT TOP RIGHT BOTTOM | move LEFT TOP]\n");
    return 2;
  }
  long to[2] = {};
  if (move && (!parse_long(argv[3], &to[0]) || !parse_long(argv[4], &to[1]))) {
    std::fprintf(stderr, "dpi_sender: not a number: %ls %ls\n", argv[3], argv[4]);
    return 2;
  }
  long values[5] = {};
  if (argc == 7) {
    for (int i = 0; i < 5; ++i) {
      if (!parse_long(argv[2 + i], &values[i])) {
        std::fprintf(stderr, "dpi_sender: not a number: %ls\n", argv[2 + i]);
        return 2;
      }
    }
  }

  // The caller has normally seen the window already; allow it a moment anyway.
  HWND hwnd = nullptr;
  for (int attempt = 0; attempt < 50 && !hwnd; ++attempt) {
    hwnd = FindWindowW(nullptr, argv[1]);
    if (!hwnd) Sleep(100);
  }
  if (!hwnd) {
    std::fprintf(stderr, "dpi_sender: no top-level window named \"%ls\"\n", argv[1]);
    return 3;
  }
  print_rects(hwnd);
  if (argc == 2) return 0;
  if (move) {
    // As a drag of the caption ends: the window's own thread gets WM_MOVE.
    if (!SetWindowPos(hwnd, nullptr, to[0], to[1], 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
      std::fprintf(stderr, "dpi_sender: SetWindowPos failed (error %lu)\n", GetLastError());
      return 4;
    }
    print_rects(hwnd);
    std::fflush(stdout);
    return 0;
  }

  const WORD dpi = static_cast<WORD>(values[0]);
  const RECT suggested{values[1], values[2], values[3], values[4]};
  std::printf("sent %u %ld %ld %ld %ld\n", static_cast<unsigned>(dpi), suggested.left, suggested.top, suggested.right,
              suggested.bottom);
  SharedRect shared(hwnd, suggested);
  if (!shared.address()) {
    std::fprintf(stderr, "dpi_sender: cannot place the rectangle in the target process (error %lu)\n", GetLastError());
    return 4;
  }
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(shared.address()),
                           SMTO_NORMAL, 10000, &result)) {
    std::fprintf(stderr, "dpi_sender: WM_DPICHANGED not delivered (error %lu)\n", GetLastError());
    return 4;
  }
  std::printf("result %llu\n", static_cast<unsigned long long>(result));
  print_rects(hwnd);
  std::fflush(stdout);
  return 0;
}
