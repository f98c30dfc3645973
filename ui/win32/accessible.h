// The accessibility model (ui/controls/accessibility.h) as IAccessible
// objects for Win32 clients: screen readers and automation tools in other
// processes reach them through WM_GETOBJECT and follow NotifyWinEvent.
//
// Child ids. An object stands for one element. Its children are numbered
// 1..n in tree order; children that have children of their own (the combo box
// with its drop-down list, the lists with their rows) are objects of their own
// (get_accChild returns them), the rest are simple VT_I4 children. A negative
// id -k names the element whose TControl::AccessibleId() is k anywhere in the
// form's tree: events carry these, so that a client can resolve them through
// the form's object at any time. The drop-down list is a child of its combo
// box whether it is open or not (invisible while closed); its rows are its
// simple children.
//
// Actions. accDoDefaultAction and accSelect are checked at once and then
// posted to the form's window: the handlers they run (a button's OnClick)
// run from the message loop, where errors get the platform's default
// handling and a modal dialog does not hold the client's call.
//
// Lifetime. Objects keep only a shared link to the form and an element id,
// and find the element again for every call. The window clears the link as
// it goes; from then on every call answers CO_E_OBJNOTCONNECTED, as does a
// call on an object whose control has been destroyed.
#pragma once

#include <windows.h>

#include <memory>

#include "ui/controls/accessibility.h"

struct IAccessible;

namespace ui::win32 {

struct AccessibleLink;

// Owned by a form's window: answers WM_GETOBJECT and raises win events.
class AccessibleHost {
 public:
  explicit AccessibleHost(TCustomForm& form);
  ~AccessibleHost();
  AccessibleHost(const AccessibleHost&) = delete;
  AccessibleHost& operator=(const AccessibleHost&) = delete;

  void SetWindow(HWND hwnd);
  // The answer to WM_GETOBJECT for OBJID_CLIENT: the object of element `id`
  // (0 for the form itself).
  LRESULT Answer(WPARAM wp, int id) const;
  // A new reference to the object of element `id`, or nullptr.
  IAccessible* NewObject(int id) const;
  void Raise(TAccEvent event, int id) const;
  // A row came or went: EVENT_OBJECT_CREATE or EVENT_OBJECT_DESTROY for the
  // child, as a system list box tells it.
  void RaiseChildChange(const TAccChildChange& change) const;
  // Every object handed out answers CO_E_OBJNOTCONNECTED from now on.
  void Disconnect();

 private:
  std::shared_ptr<AccessibleLink> link_;
};

// Whether a WM_GETOBJECT asks for the client area's object.
bool AsksForClient(LPARAM lp);

// Posted to the form's window: wParam the element's id; for the select
// message lParam holds the TAccSelectFlag bits.
inline constexpr UINT kAccessibleDefaultAction = WM_APP + 0x11;
inline constexpr UINT kAccessibleSelect = WM_APP + 0x12;
// Runs a posted action; returns true when `msg` was one.
bool RunPostedAction(TCustomForm& form, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace ui::win32
