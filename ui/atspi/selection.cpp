// org.a11y.atspi.Selection, on lists: the selected row.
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

// The application test comes first, so the element's role is not asked for when the target is the
// application.
bool HasSelection(const TTarget& t) { return !t.application && t.element->Role() == TAccRole::List; }

int PropNSelected(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                  sd_bus_error* error) {
  const auto t = Bridge(userdata).Resolve(path);
  if (!t) return Gone(error);
  // The count is made afresh by walking the list's children for asSelected. The cast matters: the
  // argument is variadic, and "i" takes exactly 32 bits from it.
  return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(t->element->Selection().size()));
}

// The index counts among the selected rows, not all rows: with only row 3 selected, index 0 gives
// row 3 and index 1 gives the null reference.
int GetSelectedChild(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  std::int32_t index = 0;
  if (const int r = sd_bus_message_read(m, "i", &index); r < 0) return r;
  const std::vector<TAccElement> selected = t->element->Selection();
  if (index < 0 || static_cast<std::size_t>(index) >= selected.size()) {
    return ReplyReference(m, Bridge(userdata), kNullPath);
  }
  return ReplyReference(m, Bridge(userdata), Bridge(userdata).PathOf(selected[static_cast<std::size_t>(index)]));
}

// The child at the index the call names, if any.
std::optional<TAccElement> ChildAt(sd_bus_message* m, const TTarget& t, int* result) {
  std::int32_t index = 0;
  *result = sd_bus_message_read(m, "i", &index);
  // Both a failed read and an index out of range return nothing; only the failed read leaves
  // *result negative, which is how callers tell an error from a plain "no".
  if (*result < 0) return std::nullopt;
  const std::vector<TAccElement> children = t.element->Children();
  if (index < 0 || static_cast<std::size_t>(index) >= children.size()) return std::nullopt;
  return children[static_cast<std::size_t>(index)];
}

// The answer says whether the row could be acted on when the call came in. What the action itself
// returns is dropped.
int SelectChild(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  int r = 0;
  const std::optional<TAccElement> child = ChildAt(m, *t, &r);
  if (r < 0) return r;
  // Actionable() also lets through rows of a closed drop-down whose owner is shown, so invisible
  // rows are not refused outright.
  const bool can = child && child->Actionable() && (child->States() & asSelectable) != 0;
  if (can) {
    // The copy keeps the rest of the list's target and swaps in the row, so the action is run on
    // the row.
    TTarget target = *t;
    target.element = *child;
    // A row of an open drop-down is chosen, as a click chooses it (the
    // combo box takes its entry and closes); elsewhere the row is selected.
    const bool dropDown = (t->element->States() & asInvisible) == 0 && t->element->Parent() &&
                          t->element->Parent()->Role() == TAccRole::ComboBox;
    // Only the flag is captured: a TAccElement must not be kept across events, so the action uses
    // the element handed to it. A closed drop-down's list is invisible, which sends its rows to
    // Select.
    Bridge(userdata).Later(target, [dropDown](const TAccElement& e) {
      if (dropDown) {
        e.DoDefaultAction();
      } else {
        e.Select(asfTakeSelection);
      }
    });
  }
  return sd_bus_reply_method_return(m, "b", static_cast<int>(can));
}

int IsChildSelected(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const auto t = TargetOf(m, userdata);
  if (!t) return Gone(error);
  int r = 0;
  const std::optional<TAccElement> child = ChildAt(m, *t, &r);
  if (r < 0) return r;
  const std::vector<TAccElement> selected = t->element->Selection();
  // Elements compare by form and control, so the two separately built lists can be matched. An
  // index out of range answers false, not an error.
  const bool is = child && std::find(selected.begin(), selected.end(), *child) != selected.end();
  return sd_bus_reply_method_return(m, "b", static_cast<int>(is));
}

// One item is always selected, at most: nothing to deselect, nor all to select.
int SelectionRefused(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  if (!TargetOf(m, userdata)) return Gone(error);
  // This handler serves methods with and without an index; reading "i" from SelectAll or
  // ClearSelection, which carry no argument, would fail.
  if (std::strcmp(sd_bus_message_get_signature(m, 1), "i") == 0) {
    std::int32_t index = 0;
    if (const int r = sd_bus_message_read(m, "i", &index); r < 0) return r;
  }
  return sd_bus_reply_method_return(m, "b", 0);
}

// The property's offset of 0 passes userdata on unchanged, as PropNSelected needs to get the
// bridge from it.
const sd_bus_vtable kSelection[] = {SD_BUS_VTABLE_START(0),
                                    SD_BUS_PROPERTY("NSelectedChildren", "i", PropNSelected, 0, 0),
                                    SD_BUS_METHOD("GetSelectedChild", "i", "(so)", GetSelectedChild, 0),
                                    SD_BUS_METHOD("SelectChild", "i", "b", SelectChild, 0),
                                    SD_BUS_METHOD("DeselectSelectedChild", "i", "b", SelectionRefused, 0),
                                    SD_BUS_METHOD("IsChildSelected", "i", "b", IsChildSelected, 0),
                                    SD_BUS_METHOD("SelectAll", "", "b", SelectionRefused, 0),
                                    SD_BUS_METHOD("ClearSelection", "", "b", SelectionRefused, 0),
                                    SD_BUS_METHOD("DeselectChild", "i", "b", SelectionRefused, 0),
                                    SD_BUS_VTABLE_END};

}  // namespace

const TInterface kSelectionInterface{"org.a11y.atspi.Selection", kSelection, HasSelection};

}  // namespace ui::atspi
