// The sd-bus functions that the tests' and the fuzz target's client end
// calls beside those of the bridge (ui/atspi/sdbus_library.cpp), forwarded
// the same way to the library loaded at run time: nothing here links
// libsystemd either, so both ends go through the program's own loading.
#include <systemd/sd-bus.h>

#include "ui/atspi/sdbus_library.h"

using ui::atspi::sdbus::Forward;

extern "C" {

// The template argument names the function without calling it, so this does not recurse. The
// string is not checked against it by the compiler, so the two must be kept the same by hand.
int sd_id128_randomize(sd_id128_t* ret) { return Forward<sd_id128_randomize>("sd_id128_randomize", ret); }
// AtspiPeer passes one descriptor twice, since each end of a socket pair both reads and writes.
int sd_bus_set_fd(sd_bus* bus, int input_fd, int output_fd) {
  return Forward<sd_bus_set_fd>("sd_bus_set_fd", bus, input_fd, output_fd);
}
int sd_bus_set_server(sd_bus* bus, int b, sd_id128_t bus_id) {
  return Forward<sd_bus_set_server>("sd_bus_set_server", bus, b, bus_id);
}
int sd_bus_set_anonymous(sd_bus* bus, int b) { return Forward<sd_bus_set_anonymous>("sd_bus_set_anonymous", bus, b); }
// Above 0 only once authentication is done. AtspiPeer takes turns on both ends until then.
int sd_bus_is_ready(sd_bus* bus) { return Forward<sd_bus_is_ready>("sd_bus_is_ready", bus); }
// AtspiPeer::Call passes 0 as `usec`, the default timeout, and releases the slot at the end, so a
// late reply cannot write to its finished stack frame.
int sd_bus_call_async(sd_bus* bus, sd_bus_slot** slot, sd_bus_message* m, sd_bus_message_handler_t callback,
                      void* userdata, uint64_t usec) {
  return Forward<sd_bus_call_async>("sd_bus_call_async", bus, slot, m, callback, userdata, usec);
}
int sd_bus_add_filter(sd_bus* bus, sd_bus_slot** slot, sd_bus_message_handler_t callback, void* userdata) {
  return Forward<sd_bus_add_filter>("sd_bus_add_filter", bus, slot, callback, userdata);
}
int sd_bus_message_new_method_call(sd_bus* bus, sd_bus_message** m, const char* destination, const char* path,
                                   const char* interface, const char* member) {
  return Forward<sd_bus_message_new_method_call>("sd_bus_message_new_method_call", bus, m, destination, path, interface,
                                                 member);
}
// Keeps a reply alive after its callback returns; each reference needs its own unref.
sd_bus_message* sd_bus_message_ref(sd_bus_message* m) { return Forward<sd_bus_message_ref>("sd_bus_message_ref", m); }
// `p` points to the value for numbers, but is the text itself for strings.
int sd_bus_message_append_basic(sd_bus_message* m, char type, const void* p) {
  return Forward<sd_bus_message_append_basic>("sd_bus_message_append_basic", m, type, p);
}
// A null interface or member matches any.
int sd_bus_message_is_signal(sd_bus_message* m, const char* interface, const char* member) {
  return Forward<sd_bus_message_is_signal>("sd_bus_message_is_signal", m, interface, member);
}
// The text belongs to the message, so copy it to keep it longer.
const char* sd_bus_message_get_interface(sd_bus_message* m) {
  return Forward<sd_bus_message_get_interface>("sd_bus_message_get_interface", m);
}
const char* sd_bus_message_get_member(sd_bus_message* m) {
  return Forward<sd_bus_message_get_member>("sd_bus_message_get_member", m);
}

}  // extern "C"
