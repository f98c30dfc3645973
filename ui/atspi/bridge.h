// The accessibility model (ui/controls/accessibility.h) on the Linux
// accessibility bus (AT-SPI2), for screen readers and automation tools.
//
// The bus is spoken through sd-bus (libsystemd): a small C API with one file
// descriptor to poll and no threads of its own, which the window system's
// loop polls beside the X connection, so every call from the bus is answered
// on the program's one thread, between two X events. No widget toolkit and
// no main loop of another library come with it.
//
// Objects: the application at /org/a11y/atspi/accessible/root; every element
// of every shown form at /org/a11y/atspi/accessible/<form>_<id> (the form's
// serial number, the element's TControl::AccessibleId(), 0 for the form).
// Paths are resolved afresh for each call: a call for an element or a form
// that is gone is answered with an error.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/atspi/map.h"
#include "ui/controls/accessibility.h"

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace ui::atspi {

struct TInterface;

// A root's window as the window system knows it.
struct TAtspiWindow {
  int width = 0;  // device pixels
  int height = 0;
  // Its top-left on the screen, where the window system knows it (a Wayland
  // client never does): without it every position the bridge gives is in
  // the form's window, whatever coordinates were asked for.
  std::optional<TPoint> origin;
};

// What the bridge asks of the backend that shows the forms. The bus's file
// descriptor goes the other way: the backend polls Fd() in its event loop.
class IAtspiHost {
 public:
  virtual ~IAtspiHost() = default;
  // The window of `root` (a form or its open drop-down); nothing when it has none.
  virtual std::optional<TAtspiWindow> WindowOf(TRoot& root) = 0;
};

class AtspiBridge {
 public:
  // Connects to the accessibility bus and registers the application with
  // its registry; nothing (and no message) when there is no session bus, no
  // accessibility bus or no registry.
  static std::unique_ptr<AtspiBridge> Open(IAtspiHost& host);
  // Answers calls that come over `bus`, a started private connection to one
  // peer (a test's or a fuzzer's), which the bridge then owns: no registry.
  // Without a host nothing is on a screen. Nothing if the objects cannot be
  // registered.
  static std::unique_ptr<AtspiBridge> ForPeer(sd_bus* bus, IAtspiHost* host = nullptr);
  ~AtspiBridge();
  AtspiBridge(const AtspiBridge&) = delete;
  AtspiBridge& operator=(const AtspiBridge&) = delete;

  // For the window system's poll.
  int Fd() const;
  short PollEvents() const;
  // Milliseconds until the bus needs attention without input, -1 for never;
  // 0 while calls that came are not all answered (the next slice is due).
  int TimeoutMs() const;
  // Answers every call that has come and runs the actions they asked for;
  // false once the bus is gone (the bridge is then of no more use).
  bool Process();

  void FormShown(TCustomForm& form);
  void FormGone(TCustomForm& form);
  void FormActivation(TCustomForm& form, bool active);
  void Event(TCustomForm& form, TAccEvent event, int id);
  // Object:ChildrenChanged:add or :remove on the container, with the
  // child's index and reference.
  void ChildrenChanged(TCustomForm& form, int containerId, const TAccChildChange& change);

  // What a path stands for (public for the bus's C callbacks).
  struct TTarget {
    bool application = false;
    TCustomForm* form = nullptr;
    int serial = 0;
    std::optional<TAccElement> element;
  };
  std::optional<TTarget> Resolve(const char* path) const;
  std::string PathOf(const TAccElement& element) const;
  void AppendReference(sd_bus_message* m, const std::string& path) const;
  const std::string& UniqueName() const { return uniqueName_; }
  const std::string& DesktopName() const { return desktopName_; }
  const std::string& DesktopPath() const { return desktopPath_; }
  std::vector<TCustomForm*> Forms() const;
  bool IsActive(const TCustomForm& form) const;
  // The element's rectangle in screen pixels, or nothing when it is not shown.
  std::optional<TRect> ScreenRect(const TAccElement& element) const;
  // The screen position of the form's window.
  std::optional<TPoint> FormOrigin(TCustomForm& form) const;
  // A root's window on the screen (at 0, 0 where its place is not known).
  std::optional<TRect> WindowRect(TRoot& root) const;
  // Runs `action` on the element once the current call is answered.
  void Later(const TTarget& target, std::function<void(const TAccElement&)> action);

  std::int32_t applicationId = 0;

  // One interface registered on the bus, for its look-up.
  struct TRegistration {
    AtspiBridge* bridge;
    const TInterface* iface;
  };

 private:
  struct TForm {
    TCustomForm* form;
    int serial;
    bool active = false;
    int focusedId = -1;
    std::map<int, TAtspiStateSet> states;
  };
  explicit AtspiBridge(IAtspiHost* host, sd_bus* bus);
  bool RegisterObjects();
  bool Register();
  TForm* Entry(const TCustomForm& form);
  void Emit(const std::string& path, const char* iface, const char* member, const std::string& detail,
            std::int32_t detail1, std::int32_t detail2, const std::string* text = nullptr,
            const std::string* reference = nullptr);
  void StateChanged(const std::string& path, const char* state, bool on);
  void EmitStateDiff(TForm& entry, const TAccElement& element);

  // A slice of Process: at most this many calls, or this long.
  static constexpr int kSliceCalls = 256;
  static constexpr std::uint64_t kSliceMicroseconds = 8000;
  // The longest the bridge's end waits for what is still queued to leave.
  static constexpr std::uint64_t kFlushAtEndMicroseconds = 500000;
  // Calls answered in one go after which the free heap is given back.
  static constexpr int kTrimAfterCalls = 1000;

  IAtspiHost* host_;  // null for a peer without one
  sd_bus* bus_;
  int handledSinceTrim_ = 0;
  bool unfinished_ = false;                   // the last slice ended before the calls did
  std::vector<TRegistration> registrations_;  // filled once, before the slots that point into it
  std::vector<sd_bus_slot*> slots_;
  std::string uniqueName_;
  std::string desktopName_;
  std::string desktopPath_;
  std::vector<TForm> forms_;
  int nextSerial_ = 1;
  struct TLater {
    int serial;
    int id;
    std::function<void(const TAccElement&)> action;
  };
  std::vector<TLater> later_;
};

// What a bridge opened after the forms were shown must be told, kept by the
// window system from its start: the forms it shows, in the order they were
// shown, and which of them are active. Told, a bridge is where it would be
// had it been open all along: each form announced, and each active one
// activated with its focus (what a screen reader that starts with the
// program waits to hear). Changes before that need no telling: a form's
// states are taken as they are when it is announced.
class AtspiBacklog {
 public:
  // True the first time a form is shown (again after it is gone).
  bool Shown(TCustomForm& form);
  void Gone(TCustomForm& form);
  void Activation(TCustomForm& form, bool active);
  void Tell(AtspiBridge& bridge) const;

 private:
  struct TEntry {
    TCustomForm* form;
    bool active = false;
  };
  std::vector<TEntry> forms_;
};

}  // namespace ui::atspi
