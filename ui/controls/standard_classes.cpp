// The classes that stored forms and styles may name. A new control or style
// object is added here; nothing else in the platform's base names it.
#include "ui/controls/button.h"
#include "ui/controls/combobox.h"
#include "ui/controls/forms.h"
#include "ui/controls/listbox.h"
#include "ui/controls/styleobjects.h"

namespace ui {

void RegisterStandardClasses() {
  for (const ClassInfo* c : {&TComboBox::StaticClass(), &TButton::StaticClass(), &TListBox::StaticClass(),
                             &TListBoxItem::StaticClass(), &TStyleBook::StaticClass()}) {
    RegisterClass(*c);
  }
  RegisterStyleObjectClasses();
}

}  // namespace ui
