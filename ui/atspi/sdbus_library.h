// libsystemd, for sd-bus, loaded when the bridge first calls it instead of by
// the dynamic linker at start: the library and what it pulls in
// (libcap, libgcrypt, liblzma, libzstd, liblz4, …) would otherwise be
// loaded and relocated before the first frame of every start, bus or no bus.
//
// sdbus_library.cpp defines the sd-bus functions the bridge calls, with the
// names and prototypes of <systemd/sd-bus.h>, each forwarding to the
// library's own; the rest of ui/atspi calls them as it would the library.
// Where libsystemd.so.0 or one of its functions is missing, a call fails as
// one that could not be made (-ENOSYS, or null) and nothing is printed: the
// bridge then does not open, as without a bus.
#pragma once

#include <systemd/sd-bus.h>

#include "ui/core/late_library.h"

namespace ui::atspi::sdbus {

// The library's soname, for ForwardLate (ui/core/late_library.h).
struct TLibrary {
  static constexpr const char* kSoname = "libsystemd.so.0";
};

// The library's function or object `name`, the library loaded (once) at the
// first look-up; null where either is missing.
inline void* Symbol(const char* name) { return LateSymbol(TLibrary::kSoname, name); }

template <typename F>
F* Function(const char* name) {
  return reinterpret_cast<F*>(Symbol(name));
}

// Calls the library's function `name`, of the type of `Self` (the forwarder
// of that name), as ForwardLate does.
template <auto& Self, typename... A>
auto Forward(const char* name, A... args) {
  return ForwardLate<TLibrary, Self>(name, args...);
}

// The table to register in place of `table`. SD_BUS_VTABLE_START gives a
// table the address of sd_bus_object_vtable_format, which in this program is
// a stand-in of its own (the library is not linked): a table that names it
// is registered as a copy that names the library's object, as a table of a
// program linked with the library would. The copy is made once per table and
// kept to the end, since the library keeps pointing into what it registered.
// Any other table is given back as it is; null where the library lacks the
// object.
const sd_bus_vtable* LibraryTable(const sd_bus_vtable* table);

}  // namespace ui::atspi::sdbus
