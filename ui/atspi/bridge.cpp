#include "ui/atspi/bridge.h"

#include <malloc.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "ui/atspi/interfaces.h"
#include "ui/controls/control.h"
#include "ui/controls/forms.h"
#include "ui/controls/popup.h"

namespace ui::atspi {

namespace {

constexpr char kRegistry[] = "org.a11y.atspi.Registry";
// The longest the start waits for the session bus, the accessibility bus or
// its registry to answer (they may be started on demand): then the program
// goes on without them.
constexpr std::uint64_t kCallTimeoutUs = 5'000'000;

std::uint64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
}

// The path of element `id` of the form shown with `serial`.
std::string ElementPath(int serial, int id) {
  // Serial 3 and id 12 give "/org/a11y/atspi/accessible/3_12". Resolve takes the same form apart
  // again, so both must change together.
  return std::string(kPrefix) + "/" + std::to_string(serial) + "_" + std::to_string(id);
}

// Finds an object for one interface: only paths that resolve to an object
// with that interface exist for it. The methods get the bridge.
int FindFor(sd_bus*, const char* path, const char*, void* userdata, void** found, sd_bus_error*) {
  const auto& registration = *static_cast<const AtspiBridge::TRegistration*>(userdata);
  const auto t = registration.bridge->Resolve(path);
  if (!t || !registration.iface->has(*t)) return 0;
  *found = registration.bridge;
  return 1;
}

// The accessibility bus's address: from the environment, else from the
// session bus's launcher.
std::optional<std::string> AccessibilityBusAddress() {
  if (const char* given = std::getenv("AT_SPI_BUS_ADDRESS"); given != nullptr && *given != '\0') return given;
  // Without either variable there is no hint where a session bus might be, so no connection is
  // tried.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr && std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    return std::nullopt;
  }
  sd_bus* session = nullptr;
  if (sd_bus_open_user(&session) < 0) return std::nullopt;
  // Set before the call, which may have to wait for the launcher to be started.
  sd_bus_set_method_call_timeout(session, kCallTimeoutUs);
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
  sd_bus_message* reply = nullptr;
  std::optional<std::string> address;
  if (sd_bus_call_method(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", &error, &reply, "") >=
      0) {
    const char* text = nullptr;
    // The text belongs to the reply, so it is copied before the reply is released. An empty
    // address counts as none.
    if (sd_bus_message_read(reply, "s", &text) >= 0 && text != nullptr && *text != '\0') address = text;
    sd_bus_message_unref(reply);
  }
  sd_bus_error_free(&error);
  // The session bus was needed for this one question; the accessibility bus is a connection of its
  // own.
  sd_bus_flush_close_unref(session);
  return address;
}

}  // namespace

// --- AtspiBridge -------------------------------------------------------------

std::unique_ptr<AtspiBridge> AtspiBridge::Open(IAtspiHost& host) {
  // Each failure here gives null, with which the caller carries on without accessibility.
  const std::optional<std::string> address = AccessibilityBusAddress();
  if (!address) return nullptr;
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  // These settings have to come before sd_bus_start. Being a bus client makes sd-bus greet the bus
  // daemon and receive the unique name that Register asks for.
  if (sd_bus_set_address(bus, address->c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_set_method_call_timeout(bus, kCallTimeoutUs) < 0 || sd_bus_start(bus) < 0) {
    // Up to here the bus belongs to this function. Once the bridge is made, its destructor closes
    // the bus, also when Register fails.
    sd_bus_unref(bus);
    return nullptr;
  }
  std::unique_ptr<AtspiBridge> bridge(new AtspiBridge(&host, bus));
  if (!bridge->Register()) return nullptr;
  return bridge;
}

// Serves the objects over a given connection, without a unique name and without the registry. The
// bridge takes the bus over at once: when this returns null, the bus has already been closed.
std::unique_ptr<AtspiBridge> AtspiBridge::ForPeer(sd_bus* bus, IAtspiHost* host) {
  std::unique_ptr<AtspiBridge> bridge(new AtspiBridge(host, bus));
  if (!bridge->RegisterObjects()) return nullptr;
  return bridge;
}

AtspiBridge::AtspiBridge(IAtspiHost* host, sd_bus* bus) : host_(host), bus_(bus) {}

AtspiBridge::~AtspiBridge() {
  for (sd_bus_slot* slot : slots_) sd_bus_slot_unref(slot);
  // The last events (the forms going) leave if the bus takes them soon; a
  // bus that does not read cannot hold the program's exit.
  const std::uint64_t end = MonotonicMicroseconds() + kFlushAtEndMicroseconds;
  std::uint64_t queued = 0;
  while (sd_bus_get_n_queued_write(bus_, &queued) >= 0 && queued > 0) {
    const std::uint64_t now = MonotonicMicroseconds();
    if (now >= end) break;
    pollfd out{sd_bus_get_fd(bus_), POLLOUT, 0};
    if (poll(&out, 1, static_cast<int>((end - now) / 1000U) + 1) <= 0) break;
    if (sd_bus_process(bus_, nullptr) < 0) break;  // writes what the socket takes, never waits
  }
  sd_bus_close_unref(bus_);
}

bool AtspiBridge::RegisterObjects() {
  for (const TInterface* i : Interfaces()) registrations_.push_back({this, i});
  for (const TRegistration& registration : registrations_) {
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_fallback_vtable(bus_, &slot, kPrefix, registration.iface->name, registration.iface->table, FindFor,
                                   const_cast<TRegistration*>(&registration)) < 0) {
      return false;
    }
    slots_.push_back(slot);
  }
  sd_bus_slot* cache = nullptr;
  if (sd_bus_add_object_vtable(bus_, &cache, kCachePath, kCacheName, kCacheTable, this) < 0) return false;
  slots_.push_back(cache);
  return true;
}

bool AtspiBridge::Register() {
  const char* unique = nullptr;
  // Needed before anything else, because each reference the bridge sends starts with this name.
  if (sd_bus_get_unique_name(bus_, &unique) < 0 || unique == nullptr) return false;
  uniqueName_ = unique;
  // The objects must be in place before Embed, as the registry may ask about the application as
  // soon as it knows of it.
  if (!RegisterObjects()) return false;
  // The registry embeds the application under the desktop and answers the
  // desktop's reference.
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
  sd_bus_message* reply = nullptr;
  // This call waits for the answer, up to the time limit set in Open. It passes the reference of
  // our root object, by which the registry then finds the application.
  const int r = sd_bus_call_method(bus_, kRegistry, kRootPath, "org.a11y.atspi.Socket", "Embed", &error, &reply, "(so)",
                                   uniqueName_.c_str(), kRootPath);
  sd_bus_error_free(&error);
  if (r < 0) return false;
  // The desktop, as the registry names it (its usual name until it says).
  desktopName_ = kRegistry;
  desktopPath_ = kRootPath;
  const char* name = nullptr;
  const char* path = nullptr;
  // Both strings point into the reply and are copied before it is released. If the answer cannot
  // be read, the names set above stay.
  if (sd_bus_message_read(reply, "(so)", &name, &path) >= 0 && name != nullptr && path != nullptr) {
    desktopName_ = name;
    desktopPath_ = path;
  }
  sd_bus_message_unref(reply);
  return true;
}

int AtspiBridge::Fd() const { return sd_bus_get_fd(bus_); }

// What sd-bus waits for changes with its queue, so this must be asked anew before each poll. An
// error gives 0, that is, no events.
short AtspiBridge::PollEvents() const {
  const int events = sd_bus_get_events(bus_);
  return static_cast<short>(events < 0 ? 0 : events);
}

int AtspiBridge::TimeoutMs() const {
  // A slice that stopped early may have left calls that sd-bus has already
  // read off the socket: the descriptor will not wake the loop for them.
  if (unfinished_) return 0;
  std::uint64_t until = 0;
  // -1 lets the poll wait without a limit; UINT64_MAX is how sd-bus says that it has no deadline.
  if (sd_bus_get_timeout(bus_, &until) < 0 || until == UINT64_MAX) return -1;
  // The deadline from sd-bus is a point in time on this clock, in microseconds, and not a
  // duration.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t nowUs =
      static_cast<std::uint64_t>(now.tv_sec) * 1000000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
  if (until <= nowUs) return 0;
  // Rounded up to whole milliseconds: 1500 microseconds left give 2. Rounding down would wake the
  // loop before the deadline, with nothing to do yet. The limit of one minute keeps the value well
  // within an int; the loop then simply asks again.
  return static_cast<int>(std::min<std::uint64_t>((until - nowUs + 999) / 1000, 60000));
}

bool AtspiBridge::Process() {
  // One slice: the window system's loop reads input and paints between two
  // slices, so a flood of calls never holds up the user.
  const std::uint64_t end = MonotonicMicroseconds() + kSliceMicroseconds;
  // Stays false when the slice ends by count or by time, which means that messages may still be
  // waiting.
  bool drained = false;
  for (int i = 0; i < kSliceCalls; ++i) {
    // Handles at most one message per call: 0 means that nothing is left to do, a positive number
    // that there may be more.
    const int r = sd_bus_process(bus_, nullptr);
    if (r < 0) return false;  // the bus is gone
    if (r == 0) {
      drained = true;
      break;
    }
    ++handledSinceTrim_;
    // The clock is looked at after a message, not before it, so a slice gets at least one step
    // done even when that step alone takes too long.
    if (MonotonicMicroseconds() >= end) break;
  }
  // TimeoutMs reads this and makes the next poll return at once.
  unfinished_ = !drained;
  // A flood leaves the heap large and mostly free; once it is answered and
  // every reply has left (a client that reads late keeps them queued here),
  // the free part goes back to the system.
  std::uint64_t queued = 0;
  // Trimming has a cost, so it is done after a large number of calls and not for single ones. The
  // count starts again whenever the queue is found empty, so small bursts with pauses between them
  // do not add up. A failure to read the queue length counts as empty.
  if (drained && (sd_bus_get_n_queued_write(bus_, &queued) < 0 || queued == 0)) {
    if (handledSinceTrim_ >= kTrimAfterCalls) malloc_trim(0);
    handledSinceTrim_ = 0;
  }
  // What the calls asked for, now that they are answered; an element gone
  // in the meantime is skipped.
  std::vector<TLater> due = std::move(later_);
  // The jobs were moved out first because an action may itself add jobs or close a form, and both
  // change later_. What it adds waits for the next Process. The clear makes sure the list is
  // empty, which a move alone does not promise.
  later_.clear();
  for (TLater& job : due) {
    for (const TForm& entry : forms_) {
      if (entry.serial != job.serial) continue;
      // The element is looked up again by serial and id. If the form has closed or the element has
      // left since the call, the job is dropped without a word, as its caller already has an
      // answer.
      if (const auto element = TAccElement::Find(*entry.form, job.id)) job.action(*element);
      // Leave the loop right after the action: it may have shown or closed a form, and the
      // iterator into forms_ would no longer be valid.
      break;
    }
  }
  // What is left to send goes out as the socket takes it, from the loop's
  // poll (PollEvents asks for POLLOUT): never waited for here, since a
  // client that does not read its replies would freeze the program.
  return sd_bus_is_open(bus_) > 0;
}

// Keeps the serial and the id and not the element, which might be gone when the job runs. The
// target must be an element, not the application.
void AtspiBridge::Later(const TTarget& target, std::function<void(const TAccElement&)> action) {
  later_.push_back({target.serial, target.element->Id(), std::move(action)});
}

std::optional<AtspiBridge::TTarget> AtspiBridge::Resolve(const char* path) const {
  if (path == nullptr) return std::nullopt;
  const std::size_t prefix = std::strlen(kPrefix);
  // The slash is tested as well, so that a longer name that merely begins like the prefix is
  // refused, and so is the bare prefix.
  if (std::strncmp(path, kPrefix, prefix) != 0 || path[prefix] != '/') return std::nullopt;
  const char* rest = path + prefix + 1;
  TTarget t;
  // The root is a fixed name and has neither form nor element; handlers that accept it must test
  // the application flag before they touch the element.
  if (std::strcmp(rest, "root") == 0) {
    t.application = true;
    return t;
  }
  const std::optional<TElementPath> parsed = ParseElementPath(rest);
  if (!parsed) return std::nullopt;
  for (const TForm& entry : forms_) {
    // Serials are not used twice, so a path from before a form was closed does not lead to the
    // same form shown again.
    if (entry.serial != parsed->serial) continue;
    t.form = entry.form;
    t.serial = entry.serial;
    t.element = TAccElement::Find(*entry.form, parsed->id);
    // The form is still there but the element has left it; callers treat this like an unknown
    // path.
    if (!t.element) return std::nullopt;
    return t;
  }
  return std::nullopt;
}

std::string AtspiBridge::PathOf(const TAccElement& element) const {
  for (const TForm& entry : forms_) {
    // The form is recognised by its address. An element of a form that is not shown, or already
    // taken off the list, gets the null path.
    if (entry.form == &element.Form()) return ElementPath(entry.serial, element.Id());
  }
  return kNullPath;
}

void AtspiBridge::AppendReference(sd_bus_message* m, const std::string& path) const {
  // A reference is our bus name together with the path, since a path alone means nothing to
  // another program.
  sd_bus_message_append(m, "(so)", uniqueName_.c_str(), path.c_str());
}

std::vector<TCustomForm*> AtspiBridge::Forms() const {
  std::vector<TCustomForm*> out;
  for (const TForm& entry : forms_) out.push_back(entry.form);
  return out;
}

bool AtspiBridge::IsActive(const TCustomForm& form) const {
  for (const TForm& entry : forms_) {
    if (entry.form == &form) return entry.active;
  }
  return false;
}

std::optional<TRect> AtspiBridge::WindowRect(TRoot& root) const {
  // A bridge without a host cannot place windows, so elements have no extents and nothing is found
  // at a point.
  if (host_ == nullptr) return std::nullopt;
  const std::optional<TAtspiWindow> window = host_->WindowOf(root);
  if (!window) return std::nullopt;
  // Where the host cannot tell the position of a window, (0, 0) stands in, and the coordinates are
  // then relative to the window.
  const TPoint origin = window->origin.value_or(TPoint{});
  return TRect{origin.X, origin.Y, origin.X + window->width, origin.Y + window->height};
}

std::optional<TRect> AtspiBridge::ScreenRect(const TAccElement& element) const {
  const TAccBounds bounds = element.Bounds();
  // No root means that the element is not shown at present, which is different from being shown
  // with an empty rectangle.
  if (bounds.root == nullptr) return std::nullopt;
  INativeWindow* native = bounds.root->Native();
  if (native == nullptr) return std::nullopt;
  const std::optional<TRect> window = WindowRect(*bounds.root);
  if (!window) return std::nullopt;
  // Rounded as painting rounds, and cut to the window where it reaches past
  // it (a drop-down is sized from the form's edges).
  TRect r = DeviceRect(bounds.rect, native->Scale());
  // In a window of 300 x 200, an element from x 250 to 340 is reported as 250 to 300. One that
  // lies wholly outside has an empty intersection and keeps its uncut rectangle.
  if (const TRect seen = r.Intersect({0, 0, window->Width(), window->Height()}); !seen.IsEmpty()) r = seen;
  return TRect{r.Left + window->Left, r.Top + window->Top, r.Right + window->Left, r.Bottom + window->Top};
}

std::optional<TPoint> AtspiBridge::FormOrigin(TCustomForm& form) const {
  // Measured from the form's own element and not from the window, so that window coordinates and
  // extents are derived in the same way.
  const std::optional<TRect> r = ScreenRect(TAccElement(form));
  if (!r) return std::nullopt;
  return TPoint{r->Left, r->Top};
}

// The pointer is good until a form is added or removed, because that may move the entries.
AtspiBridge::TForm* AtspiBridge::Entry(const TCustomForm& form) {
  for (TForm& entry : forms_) {
    if (entry.form == &form) return &entry;
  }
  return nullptr;
}

void AtspiBridge::FormShown(TCustomForm& form) {
  if (Entry(form) != nullptr) return;
  forms_.push_back(TForm{&form, nextSerial_++, false, -1, {}});
  TForm& entry = forms_.back();
  // The states as they are now, so that later changes are told as changes.
  std::vector<TAccElement> pending{TAccElement(form)};
  while (!pending.empty()) {
    const TAccElement e = pending.back();
    pending.pop_back();
    entry.states[e.Id()] = AtspiStatesOf(e.States(), false);
    for (const TAccElement& child : e.Children()) pending.push_back(child);
  }
  const std::string path = PathOf(TAccElement(form));
  Emit(kRootPath, "org.a11y.atspi.Event.Object", "ChildrenChanged", "add", static_cast<std::int32_t>(forms_.size() - 1),
       0, nullptr, &path);
}

void AtspiBridge::FormGone(TCustomForm& form) {
  const auto it = std::find_if(forms_.begin(), forms_.end(), [&](const TForm& e) { return e.form == &form; });
  if (it == forms_.end()) return;
  const std::string path = PathOf(TAccElement(form));
  const auto index = static_cast<std::int32_t>(it - forms_.begin());
  const int serial = it->serial;
  forms_.erase(it);
  std::erase_if(later_, [&](const TLater& job) { return job.serial == serial; });
  // From here on its paths answer errors.
  Emit(kRootPath, "org.a11y.atspi.Event.Object", "ChildrenChanged", "remove", index, 0, nullptr, &path);
}

void AtspiBridge::FormActivation(TCustomForm& form, bool active) {
  TForm* entry = Entry(form);
  // Told once per change: the same state reported twice sends nothing.
  if (entry == nullptr || entry->active == active) return;
  // Set before the events below are sent, because Event holds back a control's focus while the
  // window counts as inactive.
  entry->active = active;
  const std::string path = PathOf(TAccElement(form));
  // The element loses its focus on the bus before the window reports itself inactive. Forgetting
  // the id lets the same element be announced afresh when the window returns.
  if (!active && entry->focusedId >= 0) {
    if (const auto old = TAccElement::Find(form, entry->focusedId)) StateChanged(PathOf(*old), "focused", false);
    entry->focusedId = -1;
  }
  StateChanged(path, "active", active);
  const std::string name = form.Caption;
  Emit(path, "org.a11y.atspi.Event.Window", active ? "Activate" : "Deactivate", "", 0, 0, &name);
  if (active) {
    // The focus comes back with the window.
    if (const auto focus = TAccElement::Focus(form)) Event(form, TAccEvent::Focus, focus->Id());
  }
}

void AtspiBridge::Event(TCustomForm& form, TAccEvent event, int id) {
  TForm* entry = Entry(form);
  if (entry == nullptr) return;
  // The id may belong to an element that has left since the event was raised; there is nothing to
  // tell about it then.
  const std::optional<TAccElement> element = TAccElement::Find(form, id);
  if (!element) return;
  const std::string path = PathOf(*element);
  switch (event) {
    case TAccEvent::Focus: {
      // The form's own element, which has no control, passes this test even while the window is
      // inactive.
      if (!entry->active && element->Control() != nullptr) break;  // told when the window comes back
      // The old element gives up the focus before the new one takes it, so that a client following
      // the signals does not see two at once. The same element focused again skips this step but
      // is announced once more.
      if (entry->focusedId >= 0 && entry->focusedId != id) {
        if (const auto old = TAccElement::Find(form, entry->focusedId)) {
          StateChanged(PathOf(*old), "focused", false);
          entry->states[old->Id()] = AtspiStatesOf(old->States(), false);
        }
      }
      entry->focusedId = id;
      // Focus is not among the states that EmitStateDiff tells, so the record is renewed and the
      // signal sent by hand here.
      entry->states[id] = AtspiStatesOf(element->States(), false);
      StateChanged(path, "focused", true);
      Emit(path, "org.a11y.atspi.Event.Focus", "Focus", "", 0, 0);
      break;
    }
    case TAccEvent::Selection: {
      EmitStateDiff(*entry, *element);
      // The row reports its own change of state, and the list around it that its selection is a
      // different one.
      if (const auto parent = element->Parent()) {
        Emit(PathOf(*parent), "org.a11y.atspi.Event.Object", "SelectionChanged", "", 0, 0);
      }
      break;
    }
    case TAccEvent::ValueChange:
    case TAccEvent::NameChange: {
      // On the bus a combo box is named by its current entry, so a change of value is told as a
      // change of name, with the same text that NameOf gives to a direct question.
      TTarget t;
      t.form = &form;
      t.element = element;
      const std::string name = NameOf(t);
      Emit(path, "org.a11y.atspi.Event.Object", "PropertyChange", "accessible-name", 0, 0, &name);
      break;
    }
    case TAccEvent::Show:
    case TAccEvent::Hide:
      // The drop-down list appears or goes; its rows with it.
      EmitStateDiff(*entry, *element);
      // The rows are compared one by one, since their visible and showing states turn with the
      // list and clients keep states per element.
      for (const TAccElement& child : element->Children()) EmitStateDiff(*entry, child);
      break;
    case TAccEvent::StateChange: EmitStateDiff(*entry, *element); break;
  }
}

void AtspiBridge::ChildrenChanged(TCustomForm& form, int containerId, const TAccChildChange& change) {
  TForm* entry = Entry(form);
  if (entry == nullptr) return;
  const std::optional<TAccElement> container = TAccElement::Find(form, containerId);
  if (!container) return;
  // From the ids alone: a child that left can no longer be found.
  const std::string childPath = ElementPath(entry->serial, change.childId);
  if (change.added) {
    // Recorded at once, so that the first later change of this child has something to be compared
    // with.
    if (const auto child = TAccElement::Find(form, change.childId)) {
      entry->states[change.childId] = AtspiStatesOf(child->States(), false);
    }
  } else {
    // The record goes with the child. If the id came back, the new element would otherwise be
    // compared with the states of the old one.
    entry->states.erase(change.childId);
    // The next focus event then does not try to take the focus from an element that no longer
    // exists.
    if (entry->focusedId == change.childId) entry->focusedId = -1;
  }
  Emit(PathOf(*container), "org.a11y.atspi.Event.Object", "ChildrenChanged", change.added ? "add" : "remove",
       change.index, 0, nullptr, &childPath);
}

void AtspiBridge::EmitStateDiff(TForm& entry, const TAccElement& element) {
  // These are the states whose changes are told here; a change in any other one is recorded
  // without a signal. Active and focused are sent by FormActivation and Event.
  static constexpr struct {
    TAtspiState state;
    const char* name;
  } kTold[] = {{TAtspiState::Expanded, "expanded"}, {TAtspiState::Collapsed, "collapsed"},
               {TAtspiState::Pressed, "pressed"},   {TAtspiState::Selected, "selected"},
               {TAtspiState::Enabled, "enabled"},   {TAtspiState::Sensitive, "sensitive"},
               {TAtspiState::Visible, "visible"},   {TAtspiState::Showing, "showing"}};
  const TAtspiStateSet now = AtspiStatesOf(element.States(), false);
  const auto known = entry.states.find(element.Id());
  // Without an earlier record nothing can be called a change, so the states are stored below and
  // no signal is sent.
  if (known != entry.states.end()) {
    const std::string path = PathOf(element);
    for (const auto& told : kTold) {
      // If the record lacks Pressed and the element now has it, one signal "pressed" with the
      // value 1 goes out; states that are the same in both sets stay silent.
      if (Has(now, told.state) != Has(known->second, told.state)) StateChanged(path, told.name, Has(now, told.state));
    }
  }
  // Stored after the loop, because the old set is what the loop compares with.
  entry.states[element.Id()] = now;
}

void AtspiBridge::StateChanged(const std::string& path, const char* state, bool on) {
  Emit(path, "org.a11y.atspi.Event.Object", "StateChanged", state, on ? 1 : 0, 0);
}

void AtspiBridge::Emit(const std::string& path, const char* iface, const char* member, const std::string& detail,
                       std::int32_t detail1, std::int32_t detail2, const std::string* text,
                       const std::string* reference) {
  sd_bus_message* m = nullptr;
  // Events are sent as far as possible: one that cannot be built or sent is dropped, and the
  // caller does not learn of it.
  if (sd_bus_message_new_signal(bus_, &m, path.c_str(), iface, member) < 0) return;
  // The body follows the layout of AT-SPI events: a detail string, two numbers, one variant and a
  // dictionary. Once a step has failed, the later ones are skipped and the message is released
  // unsent.
  int r = sd_bus_message_append(m, "sii", detail.c_str(), detail1, detail2);
  if (r >= 0) {
    // The variant holds the text if there is one, else a reference to an object, else the number 0
    // as a filler, as the layout needs some value there. A text wins if both are given.
    if (text != nullptr) {
      r = sd_bus_message_append(m, "v", "s", text->c_str());
    } else if (reference != nullptr) {
      r = sd_bus_message_open_container(m, 'v', "(so)");
      if (r >= 0) AppendReference(m, *reference);
      if (r >= 0) r = sd_bus_message_close_container(m);
    } else {
      r = sd_bus_message_append(m, "v", "i", 0);
    }
  }
  // The dictionary at the end stays empty; the 0 is its number of entries.
  if (r >= 0) r = sd_bus_message_append(m, "a{sv}", 0);
  if (r >= 0) sd_bus_send(bus_, m, nullptr);
  sd_bus_message_unref(m);
}

// --- AtspiBacklog ------------------------------------------------------------

bool AtspiBacklog::Shown(TCustomForm& form) {
  if (std::any_of(forms_.begin(), forms_.end(), [&](const TEntry& e) { return e.form == &form; })) return false;
  forms_.push_back({&form, false});
  return true;
}

void AtspiBacklog::Gone(TCustomForm& form) {
  std::erase_if(forms_, [&](const TEntry& e) { return e.form == &form; });
}

void AtspiBacklog::Activation(TCustomForm& form, bool active) {
  for (TEntry& entry : forms_) {
    if (entry.form == &form) entry.active = active;
  }
}

void AtspiBacklog::Tell(AtspiBridge& bridge) const {
  for (const TEntry& entry : forms_) bridge.FormShown(*entry.form);
  for (const TEntry& entry : forms_) {
    if (entry.active) bridge.FormActivation(*entry.form, true);
  }
}

}  // namespace ui::atspi
