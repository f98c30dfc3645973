/*
 * Defines the sd-bus functions the bridge calls under their own names and passes each call on to
 * the library's function, looked up by that name at run time. Code written against the sd-bus
 * header therefore calls them as usual. Most are plain forwards; the variadic ones go through a
 * va_list, and the two that register objects first exchange the table for one the library can
 * take. Where those two or the variadic ones find their symbol missing, they return -ENOSYS, which
 * callers see as any other negative result.
 */
#include "ui/atspi/sdbus_library.h"

#include <cstdarg>
#include <cstring>
#include <map>
#include <vector>

namespace ui::atspi::sdbus {

const sd_bus_vtable* LibraryTable(const sd_bus_vtable* table) {
  // The null test must come first, since the others read the first entry.
  if (table == nullptr || table[0].type != _SD_BUS_VTABLE_START ||
      table[0].x.start.vtable_format_reference != &sd_bus_object_vtable_format) {
    return table;
  }
  // Looked up once; a missing symbol stays missing for every later call.
  static const auto* const own = static_cast<const unsigned*>(Symbol("sd_bus_object_vtable_format"));
  if (own == nullptr) return nullptr;
  // Never freed: registrations hold them until the process ends.
  static auto& copies = *new std::map<const sd_bus_vtable*, std::vector<sd_bus_vtable>>();
  // Keyed by the table's address, so a table registered again gets the same copy. Entries of a
  // std::map do not move when others are added, so pointers handed out earlier stay valid. A table
  // must keep its address and contents after its first use, because the copy is not made again.
  std::vector<sd_bus_vtable>& copy = copies[table];
  if (copy.empty()) {
    // Counts the entries with the end marker included: a start, one method and the end give 3. A
    // table without an end marker would be read past its last entry.
    std::size_t n = 1;
    while (table[n - 1].type != _SD_BUS_VTABLE_END) ++n;
    // Byte for byte, the unused parts of each entry's union included (the
    // library wants them zero, as they are in a table made by its macros).
    copy.resize(n);
    std::memcpy(static_cast<void*>(copy.data()), table, n * sizeof(sd_bus_vtable));
    copy[0].x.start.vtable_format_reference = own;
  }
  return copy.data();
}

}  // namespace ui::atspi::sdbus

using ui::atspi::sdbus::Forward;
using ui::atspi::sdbus::Function;

// The stand-in whose address SD_BUS_VTABLE_START puts into the tables; the
// library's own value (the table format of libsystemd 242 and later).
extern "C" const unsigned sd_bus_object_vtable_format = 242;

extern "C" {

// --- connections -------------------------------------------------------------

int sd_bus_open_user(sd_bus** ret) { return Forward<sd_bus_open_user>("sd_bus_open_user", ret); }
// In each forward the function is named twice, as the template argument and as the string to look
// up. The compiler does not compare the two, so a copied line with only one of them changed would
// call a different function through this signature.
int sd_bus_new(sd_bus** ret) { return Forward<sd_bus_new>("sd_bus_new", ret); }
int sd_bus_set_address(sd_bus* bus, const char* address) {
  return Forward<sd_bus_set_address>("sd_bus_set_address", bus, address);
}
int sd_bus_set_bus_client(sd_bus* bus, int b) {
  return Forward<sd_bus_set_bus_client>("sd_bus_set_bus_client", bus, b);
}
int sd_bus_set_method_call_timeout(sd_bus* bus, uint64_t usec) {
  return Forward<sd_bus_set_method_call_timeout>("sd_bus_set_method_call_timeout", bus, usec);
}
int sd_bus_start(sd_bus* bus) { return Forward<sd_bus_start>("sd_bus_start", bus); }
sd_bus* sd_bus_unref(sd_bus* bus) { return Forward<sd_bus_unref>("sd_bus_unref", bus); }
sd_bus* sd_bus_close_unref(sd_bus* bus) { return Forward<sd_bus_close_unref>("sd_bus_close_unref", bus); }
sd_bus* sd_bus_flush_close_unref(sd_bus* bus) {
  return Forward<sd_bus_flush_close_unref>("sd_bus_flush_close_unref", bus);
}
int sd_bus_is_open(sd_bus* bus) { return Forward<sd_bus_is_open>("sd_bus_is_open", bus); }
int sd_bus_get_unique_name(sd_bus* bus, const char** unique) {
  return Forward<sd_bus_get_unique_name>("sd_bus_get_unique_name", bus, unique);
}

// --- the loop ------------------------------------------------------------------

int sd_bus_get_fd(sd_bus* bus) { return Forward<sd_bus_get_fd>("sd_bus_get_fd", bus); }
int sd_bus_get_events(sd_bus* bus) { return Forward<sd_bus_get_events>("sd_bus_get_events", bus); }
int sd_bus_get_timeout(sd_bus* bus, uint64_t* timeout_usec) {
  return Forward<sd_bus_get_timeout>("sd_bus_get_timeout", bus, timeout_usec);
}
int sd_bus_process(sd_bus* bus, sd_bus_message** r) { return Forward<sd_bus_process>("sd_bus_process", bus, r); }
int sd_bus_get_n_queued_write(sd_bus* bus, uint64_t* ret) {
  return Forward<sd_bus_get_n_queued_write>("sd_bus_get_n_queued_write", bus, ret);
}
int sd_bus_send(sd_bus* bus, sd_bus_message* m, uint64_t* cookie) {
  return Forward<sd_bus_send>("sd_bus_send", bus, m, cookie);
}

// --- objects -------------------------------------------------------------------

int sd_bus_add_object_vtable(sd_bus* bus, sd_bus_slot** slot, const char* path, const char* interface,
                             const sd_bus_vtable* vtable, void* userdata) {
  const sd_bus_vtable* table = ui::atspi::sdbus::LibraryTable(vtable);
  if (table == nullptr) return -ENOSYS;
  return Forward<sd_bus_add_object_vtable>("sd_bus_add_object_vtable", bus, slot, path, interface, table, userdata);
}
int sd_bus_add_fallback_vtable(sd_bus* bus, sd_bus_slot** slot, const char* prefix, const char* interface,
                               const sd_bus_vtable* vtable, sd_bus_object_find_t find, void* userdata) {
  // The same exchange as for a single object; `find` and `userdata` pass through untouched.
  const sd_bus_vtable* table = ui::atspi::sdbus::LibraryTable(vtable);
  if (table == nullptr) return -ENOSYS;
  return Forward<sd_bus_add_fallback_vtable>("sd_bus_add_fallback_vtable", bus, slot, prefix, interface, table, find,
                                             userdata);
}
// Ends the registration only; the table copy made for it stays in the map for the next one.
sd_bus_slot* sd_bus_slot_unref(sd_bus_slot* slot) { return Forward<sd_bus_slot_unref>("sd_bus_slot_unref", slot); }

// --- messages ------------------------------------------------------------------

int sd_bus_message_new_signal(sd_bus* bus, sd_bus_message** m, const char* path, const char* interface,
                              const char* member) {
  return Forward<sd_bus_message_new_signal>("sd_bus_message_new_signal", bus, m, path, interface, member);
}
int sd_bus_message_new_method_return(sd_bus_message* call, sd_bus_message** m) {
  return Forward<sd_bus_message_new_method_return>("sd_bus_message_new_method_return", call, m);
}
sd_bus_message* sd_bus_message_unref(sd_bus_message* m) {
  return Forward<sd_bus_message_unref>("sd_bus_message_unref", m);
}
const char* sd_bus_message_get_signature(sd_bus_message* m, int complete) {
  return Forward<sd_bus_message_get_signature>("sd_bus_message_get_signature", m, complete);
}
const char* sd_bus_message_get_path(sd_bus_message* m) {
  return Forward<sd_bus_message_get_path>("sd_bus_message_get_path", m);
}
int sd_bus_message_append_array(sd_bus_message* m, char type, const void* ptr, size_t size) {
  return Forward<sd_bus_message_append_array>("sd_bus_message_append_array", m, type, ptr, size);
}
int sd_bus_message_open_container(sd_bus_message* m, char type, const char* contents) {
  return Forward<sd_bus_message_open_container>("sd_bus_message_open_container", m, type, contents);
}
int sd_bus_message_close_container(sd_bus_message* m) {
  return Forward<sd_bus_message_close_container>("sd_bus_message_close_container", m);
}

// The variadic ones, through the library's va_list forms.
int sd_bus_message_append(sd_bus_message* m, const char* types, ...) {
  // Variable arguments cannot be handed on to another variadic function, only as a va_list. The
  // pointer is looked up at the first call and kept.
  static auto* const appendv = Function<decltype(sd_bus_message_appendv)>("sd_bus_message_appendv");
  // Tested before va_start, so that this early return leaves no va_list open.
  if (appendv == nullptr) return -ENOSYS;
  va_list ap;
  va_start(ap, types);
  const int r = appendv(m, types, ap);
  va_end(ap);
  return r;
}
int sd_bus_message_read(sd_bus_message* m, const char* types, ...) {
  static auto* const readv = Function<decltype(sd_bus_message_readv)>("sd_bus_message_readv");
  // The output arguments are not written on this path, so a caller must look at the result before
  // it uses them.
  if (readv == nullptr) return -ENOSYS;
  va_list ap;
  va_start(ap, types);
  const int r = readv(m, types, ap);
  va_end(ap);
  return r;
}
int sd_bus_reply_method_return(sd_bus_message* call, const char* types, ...) {
  static auto* const returnv = Function<decltype(sd_bus_reply_method_returnv)>("sd_bus_reply_method_returnv");
  if (returnv == nullptr) return -ENOSYS;
  va_list ap;
  va_start(ap, types);
  // The result is kept in a variable because va_end has to run before the function returns.
  const int r = returnv(call, types, ap);
  va_end(ap);
  return r;
}
int sd_bus_call_method(sd_bus* bus, const char* destination, const char* path, const char* interface,
                       const char* member, sd_bus_error* ret_error, sd_bus_message** reply, const char* types, ...) {
  static auto* const callv = Function<decltype(sd_bus_call_methodv)>("sd_bus_call_methodv");
  // `ret_error` and `reply` are left as they were here, so a caller that frees them afterwards
  // must have set them to empty values first.
  if (callv == nullptr) return -ENOSYS;
  va_list ap;
  va_start(ap, types);
  const int r = callv(bus, destination, path, interface, member, ret_error, reply, types, ap);
  va_end(ap);
  return r;
}

// --- errors --------------------------------------------------------------------

void sd_bus_error_free(sd_bus_error* e) { Forward<sd_bus_error_free>("sd_bus_error_free", e); }
// The result is a negative errno that stands for the error's name, which is why Gone() can return
// it straight from a handler.
int sd_bus_error_set(sd_bus_error* e, const char* name, const char* message) {
  return Forward<sd_bus_error_set>("sd_bus_error_set", e, name, message);
}

}  // extern "C"
