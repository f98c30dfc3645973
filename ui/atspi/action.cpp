// org.a11y.atspi.Action, on elements that have a default action.
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/atspi/interfaces.h"
#include "ui/controls/control.h"
#include "ui/controls/forms.h"

namespace ui::atspi {

namespace {

// Presents an element's default action as a list of at most one entry, at index 0. HasAction
// decides both whether the interface exists on an object and whether that index is valid; it tests
// the application flag first because the application has no element. Handlers that take an index
// pass it through ReadActionIndex before they answer. DoAction only queues the work with the
// bridge, which runs it from Process after the slice's calls have been handled.
bool HasAction(const TTarget& t) { return !t.application && !t.element->DefaultAction().empty(); }

// The name is the default action's text in lower case, while the description keeps it as it is:
// "Press" gives the name "press" and the description "Press".
std::string ActionName(const TTarget& t) {
  std::string name = t.element->DefaultAction();
  // std::tolower is undefined for negative values other than EOF, and a plain char may be negative
  // for bytes above 127, hence the cast to unsigned char.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

int PropNActions(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                 sd_bus_error* error) {
  const auto t = Bridge(userdata).Resolve(path);
  if (!t) return Gone(error);
  return sd_bus_message_append(reply, "i", HasAction(*t) ? 1 : 0);
}

// The one action's index, checked; an error for any other.
int ReadActionIndex(sd_bus_message* m, const TTarget& t, sd_bus_error* error) {
  std::int32_t index = 0;
  if (const int r = sd_bus_message_read(m, "i", &index); r < 0) return r;
  // sd_bus_error_set fills the error and returns a negative code, so the callers' r < 0 test stops
  // them and sd-bus sends the error to the client.
  if (index != 0 || !HasAction(t)) return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such action");
  return 0;
}

int GetActionName(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  if (const int r = ReadActionIndex(m, *t, error); r < 0) return r;
  return sd_bus_reply_method_return(m, "s", ActionName(*t).c_str());
}

int GetActionDescription(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  if (const int r = ReadActionIndex(m, *t, error); r < 0) return r;
  return sd_bus_reply_method_return(m, "s", t->element->DefaultAction().c_str());
}

// The index is still checked, so a wrong one is an error while index 0 answers an empty binding.
int GetKeyBinding(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  if (const int r = ReadActionIndex(m, *t, error); r < 0) return r;
  return sd_bus_reply_method_return(m, "s", "");
}

int GetActions(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  sd_bus_message_open_container(reply, 'a', "(sss)");
  if (HasAction(*t)) {
    // The fields are name, description and key binding, in that order, and match what the three
    // single getters answer for index 0.
    sd_bus_message_append(reply, "(sss)", ActionName(*t).c_str(), t->element->DefaultAction().c_str(), "");
  }
  sd_bus_message_close_container(reply);
  r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int DoAction(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  if (const int r = ReadActionIndex(m, *t, error); r < 0) return r;
  // Answered first; the action runs once the call is answered, from the loop.
  const bool can = t->element->Actionable();
  // Later keeps the form's serial and the element's id, not the element, and looks it up again
  // before running the action. A true reply thus means the action was accepted, not that it has
  // run.
  if (can) Bridge(userdata).Later(*t, [](const TAccElement& e) { e.DoDefaultAction(); });
  return sd_bus_reply_method_return(m, "b", static_cast<int>(can));
}

const sd_bus_vtable kAction[] = {SD_BUS_VTABLE_START(0),
                                 SD_BUS_PROPERTY("NActions", "i", PropNActions, 0, 0),
                                 SD_BUS_METHOD("GetDescription", "i", "s", GetActionDescription, 0),
                                 SD_BUS_METHOD("GetName", "i", "s", GetActionName, 0),
                                 SD_BUS_METHOD("GetLocalizedName", "i", "s", GetActionName, 0),
                                 SD_BUS_METHOD("GetKeyBinding", "i", "s", GetKeyBinding, 0),
                                 SD_BUS_METHOD("GetActions", "", "a(sss)", GetActions, 0),
                                 SD_BUS_METHOD("DoAction", "i", "b", DoAction, 0),
                                 SD_BUS_VTABLE_END};

}  // namespace

// The predicate is asked at each lookup, so the interface comes and goes with the element's
// default action text.
const TInterface kActionInterface{"org.a11y.atspi.Action", kAction, HasAction};

}  // namespace ui::atspi
