// The accessibility model: what a screen reader or an automation tool sees of
// a form. The form is the root element; the combo box, buttons, list boxes,
// their items and the combo box's drop-down list are its descendants. Each
// element has a role, a name, a value, states, bounds, children and a default
// action. Nothing here knows an operating system's accessibility interface:
// a backend maps the model to its own (ui/win32/accessible.h for Win32,
// ui/atspi/bridge.h for the Linux accessibility bus).
//
// Elements are found afresh for every question: a TAccElement is a short-
// lived view of a live control and must not be kept across events. What a
// backend keeps is the form and an element's id (TControl::AccessibleId(),
// 0 for the form), resolved with TAccElement::Find each time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/graphics/types.h"

namespace ui {

class TControl;
class TCustomForm;
class TRoot;
class TVisualObject;

enum class TAccRole { Client, ComboBox, PushButton, List, ListItem };

enum TAccState : unsigned {
  asFocusable = 1U << 0,
  asFocused = 1U << 1,
  asSelectable = 1U << 2,
  asSelected = 1U << 3,
  asExpanded = 1U << 4,
  asCollapsed = 1U << 5,
  asPressed = 1U << 6,
  asUnavailable = 1U << 7,
  asInvisible = 1U << 8,
  asOffscreen = 1U << 9,  // shown, but scrolled out of its list's view
  asHasPopup = 1U << 10,
};
using TAccStates = unsigned;

// What changed, for the backend to pass on to listeners.
enum class TAccEvent { Focus, Selection, ValueChange, Show, Hide, StateChange, NameChange };

// A child element joined its container or left it.
struct TAccChildChange {
  bool added = false;
  // The child's place among the container's children: where it is now, or
  // where it was.
  int index = 0;
  // Its TControl::AccessibleId(). A child that left can no longer be found
  // by it.
  int childId = 0;
  bool operator==(const TAccChildChange&) const = default;
};

// How Select changes focus and selection.
enum TAccSelectFlag : unsigned {
  asfTakeFocus = 1U << 0,
  asfTakeSelection = 1U << 1,
  asfAddSelection = 1U << 2,
  asfRemoveSelection = 1U << 3,
};

// Where an element is: in the units of the root (form or popup) it is shown
// in. `root` is nullptr when the element is not shown anywhere.
struct TAccBounds {
  TRoot* root = nullptr;
  TRectF rect;
};

class TAccElement {
 public:
  // The form itself.
  explicit TAccElement(TCustomForm& form) : form_(&form) {}

  // The element with this id in the form's tree (0 is the form), if any.
  static std::optional<TAccElement> Find(TCustomForm& form, int id);
  // The element that has the keyboard focus: the focused control, or the
  // highlighted row of an open drop-down whose combo box has the focus.
  static std::optional<TAccElement> Focus(TCustomForm& form);
  // The deepest element shown at `p` (units of `root`, the form or its open
  // drop-down).
  static std::optional<TAccElement> At(TCustomForm& form, const TRoot& root, TPointF p);

  TCustomForm& Form() const { return *form_; }
  // nullptr for the form.
  TControl* Control() const { return control_; }
  int Id() const;
  bool operator==(const TAccElement& other) const { return control_ == other.control_ && form_ == other.form_; }

  TAccRole Role() const;
  std::string Name() const;
  // The value, for elements that have one (the combo box's current entry).
  std::optional<std::string> Value() const;
  TAccStates States() const;
  TAccBounds Bounds() const;
  // Empty when the element has no default action.
  std::string DefaultAction() const;
  // Whether actions may reach the element (DoDefaultAction, Select).
  bool Actionable() const;
  // Returns false when there is nothing to do.
  bool DoDefaultAction() const;
  // Moves the focus or the selection to this element (TAccSelectFlag);
  // returns false when the element cannot take what is asked.
  bool Select(unsigned flags) const;

  std::optional<TAccElement> Parent() const;
  std::vector<TAccElement> Children() const;
  // The selected children: the selected item of a list, the highlighted row
  // of an open drop-down.
  std::vector<TAccElement> Selection() const;

 private:
  TAccElement(TCustomForm& form, TControl& control) : form_(&form), control_(&control) {}

  TCustomForm* form_;
  TControl* control_ = nullptr;
};

// The controls under `parent` that are elements (have a role), in tree
// order; other controls (layouts, a style's objects) are looked through.
std::vector<TControl*> AccessibleControlsUnder(const TVisualObject& parent);

// Called by controls when something a listener may care about changed; the
// form's window system passes it on (IWindowSystem::AccessibilityEvent).
void NotifyAccessibility(TControl& control, TAccEvent event);
// A container's children changed (`container` is an element). Safe to call
// while a child is being destroyed: the window system is told at once, and
// an error while telling it loses the event rather than ending the program.
void NotifyAccessibilityChildren(TControl& container, const TAccChildChange& change) noexcept;
// The pressed look of a control may have changed (pressed, or the pointer
// moved on or off it while pressed).
void NotifyPressedChanged(TControl& control);

}  // namespace ui
