// What the files of the bridge's interfaces share: each AT-SPI2 interface
// the bridge serves is one file (accessible.cpp, application.cpp, …) that
// defines its bus table and which objects have it, described by one
// TInterface; the bridge registers them all from one list (Interfaces()),
// and GetInterfaces answers from the same list.
//
// Every call resolves its object's path afresh (AtspiBridge::Resolve); a
// call for an element that is gone is answered with UnknownObject.
#pragma once

#include <systemd/sd-bus.h>

#include <optional>
#include <span>
#include <string>

#include "ui/atspi/bridge.h"

namespace ui::atspi {

inline constexpr char kPrefix[] = "/org/a11y/atspi/accessible";
inline constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";
inline constexpr char kNullPath[] = "/org/a11y/atspi/null";
inline constexpr char kToolkit[] = "Tryout";

using TTarget = AtspiBridge::TTarget;

// One interface on the objects under kPrefix.
struct TInterface {
  const char* name;
  const sd_bus_vtable* table;
  // Whether the object a path resolved to has the interface.
  bool (*has)(const TTarget& target);
};

extern const TInterface kAccessibleInterface;
extern const TInterface kApplicationInterface;
extern const TInterface kComponentInterface;
extern const TInterface kActionInterface;
extern const TInterface kSelectionInterface;
// Every interface under kPrefix, in the order GetInterfaces lists them.
std::span<const TInterface* const> Interfaces();

// The tree cache clients may ask for, at its own path.
inline constexpr char kCachePath[] = "/org/a11y/atspi/cache";
inline constexpr char kCacheName[] = "org.a11y.atspi.Cache";
extern const sd_bus_vtable kCacheTable[];

inline AtspiBridge& Bridge(void* userdata) { return *static_cast<AtspiBridge*>(userdata); }

// The target a call is for; nothing for an element that is gone.
inline std::optional<TTarget> TargetOf(sd_bus_message* m, void* userdata) {
  return Bridge(userdata).Resolve(sd_bus_message_get_path(m));
}

inline int Gone(sd_bus_error* error) {
  return sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_OBJECT, "the element is gone");
}

// What the bus calls the element: the combo box is named by its current
// entry, as it shows it; the others by the model's name.
std::string NameOf(const TTarget& t);

// Answers `m` with a reference to the object at `path` of this application.
int ReplyReference(sd_bus_message* m, const AtspiBridge& b, const std::string& path);

}  // namespace ui::atspi
