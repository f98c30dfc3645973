// org.a11y.atspi.Application, on the application object only.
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

// Answers questions about the program as a whole: toolkit, versions, locale and a numeric id.
// IsApplication limits the interface to the root object, so the handlers need not resolve the
// path. The one piece of state is the bridge's applicationId, written by SetId and read back by
// PropId.
constexpr char kVersion[] = "1.0";
constexpr char kAtspiVersion[] = "2.1";

int PropToolkit(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", kToolkit);
}
int PropVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", kVersion);
}
int PropAtspiVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", kAtspiVersion);
}
int PropId(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
  return sd_bus_message_append(reply, "i", Bridge(userdata).applicationId);
}
// Reads the new value straight into the bridge's field; a negative result from the read goes back
// to sd-bus as the failure of the write.
int SetId(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata, sd_bus_error*) {
  return sd_bus_message_read(value, "i", &Bridge(userdata).applicationId);
}
// The "u" argument is not read, so the answer is the same for each value of it.
int GetLocale(sd_bus_message* m, void*, sd_bus_error*) {
  const char* locale = std::getenv("LANG");
  return sd_bus_reply_method_return(m, "s", locale != nullptr ? locale : "C");
}

// The const flag tells clients they may cache a value for good; Id goes without it because it can
// be written.
const sd_bus_vtable kApplication[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ToolkitName", "s", PropToolkit, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Version", "s", PropVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AtspiVersion", "s", PropAtspiVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_WRITABLE_PROPERTY("Id", "i", PropId, SetId, 0, 0),
    SD_BUS_METHOD("GetLocale", "u", "s", GetLocale, 0),
    SD_BUS_VTABLE_END};

bool IsApplication(const TTarget& t) { return t.application; }

}  // namespace

const TInterface kApplicationInterface{"org.a11y.atspi.Application", kApplication, IsApplication};

}  // namespace ui::atspi
