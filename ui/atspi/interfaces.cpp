/*
 * Gathers the served interfaces into one list and gives their handlers a common way to name an
 * element and to answer with a reference.
 */
#include "ui/atspi/interfaces.h"

#include "ui/controls/forms.h"

namespace ui::atspi {

std::span<const TInterface* const> Interfaces() {
  // Static, because the returned span only points at the array.
  static const TInterface* const kAll[] = {&kAccessibleInterface, &kApplicationInterface, &kComponentInterface,
                                           &kActionInterface, &kSelectionInterface};
  return kAll;
}

std::string NameOf(const TTarget& t) {
  if (t.application) return kToolkit;
  if (const std::optional<std::string> value = t.element->Value(); value && t.element->Role() == TAccRole::ComboBox) {
    return *value;
  }
  return t.element->Name();
}

int ReplyReference(sd_bus_message* m, const AtspiBridge& b, const std::string& path) {
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  b.AppendReference(reply, path);
  // Without a bus given, sd-bus sends on the one the message belongs to.
  r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

}  // namespace ui::atspi
