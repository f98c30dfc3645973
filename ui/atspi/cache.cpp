// org.a11y.atspi.Cache, at its own path.
#include <systemd/sd-bus.h>

#include "ui/atspi/interfaces.h"

namespace ui::atspi {

namespace {

// The cache of the tree that clients may ask for at once: empty, so that
// they ask each element.
int GetItems(sd_bus_message* m, void*, sd_bus_error*) {
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  sd_bus_message_open_container(reply, 'a', "((so)(so)(so)iiassusau)");
  sd_bus_message_close_container(reply);
  r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

}  // namespace

const sd_bus_vtable kCacheTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("GetItems", "", "a((so)(so)(so)iiassusau)", GetItems, 0), SD_BUS_VTABLE_END};

}  // namespace ui::atspi
