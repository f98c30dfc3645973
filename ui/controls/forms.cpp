/*
 * Forms load themselves from stored layouts, show through a window system and keep at most one
 * drop-down open, while the application object creates the forms and runs the event loop. Creation
 * requests wait until Run, which creates them in order, shows the main form and blocks in the loop
 * until Terminate. A form reaches its window system through the application that owns it, or
 * through the pointer kept when it was first shown. Without a window system a form can still
 * change state and place popups, but Run throws.
 */
#include "ui/controls/forms.h"

#include <cctype>

#include "ui/core/errors.h"
#include "ui/core/loader.h"
#include "ui/core/resources.h"

namespace ui {

const ClassInfo& TFormFactor::StaticClass() {
  static const ClassInfo info = DescribeClass<TFormFactor, TPersistent>("TFormFactor", [](auto& b) {
    b.Prop("Width", &TFormFactor::Width);
    b.Prop("Height", &TFormFactor::Height);
    b.Prop("Devices", &TFormFactor::Devices);
  });
  return info;
}

// --- TCustomForm ------------------------------------------------------------

const ClassInfo& TCustomForm::StaticClass() {
  static const ClassInfo info = DescribeClass<TCustomForm, TVisualObject>("TCustomForm", [](auto& b) {
    b.Prop("Left", &TCustomForm::Left);
    b.Prop("Top", &TCustomForm::Top);
    b.Prop("Caption", &TCustomForm::Caption);
    b.Prop("ClientWidth", &TCustomForm::ClientWidth);
    b.Prop("ClientHeight", &TCustomForm::ClientHeight);
    b.Prop("Position", &TCustomForm::Position);
    b.Object("FormFactor", &TCustomForm::FormFactor);
    // Goes through the setter, so a book assigned by the loader also makes controls drop styles
    // they already took.
    b.Ref("StyleBook", &TCustomForm::StyleBook, &TCustomForm::SetStyleBook);
    b.Event("OnCreate", &TCustomForm::OnCreate);
  });
  return info;
}

const ClassInfo& TForm::StaticClass() {
  static const ClassInfo info = DescribeClass<TForm, TCustomForm>("TForm", [](auto&) {});
  return info;
}

TCustomForm::TCustomForm(TComponent* owner) : TVisualObject(owner), TRoot(static_cast<TVisualObject&>(*this)) {}

// The order matters: the popup closes while the window system can still be reached, the window
// system lets go while the components still exist, and the components go while the form's own
// members are still alive.
TCustomForm::~TCustomForm() {
  if (popup_ != nullptr) popup_->Dismiss();
  if (IWindowSystem* ws = WindowSystem()) ws->FormDestroyed(*this);
  DestroyComponents();
}

IWindowSystem* TCustomForm::WindowSystem() const {
  // An owner that destroys its components lets go of them first: the form
  // then reaches its window system only through what it kept.
  if (shownBy_ != nullptr) return shownBy_;
  auto* app = DynamicCast<TApplication>(Owner());
  return app != nullptr ? app->WindowSystem() : nullptr;
}

void TCustomForm::SetStyleBook(TStyleBook* book) {
  if (book == styleBook_) return;
  styleBook_ = book;
  // Controls that took a style before look it up again.
  std::function<void(TVisualObject&)> refresh = [&](TVisualObject& o) {
    // Freed before the loop below: the style copy is itself a child, so the walk does not descend
    // into a copy about to go.
    if (auto* styled = DynamicCast<TStyledControl>(&o)) styled->FreeStyle();
    for (TVisualObject* child : o.Children()) refresh(*child);
  };
  refresh(*this);
  InvalidateAll();
}

void TCustomForm::OpenPopup(TPopupRoot& popup, const TPopupRequest& request) {
  if (popup_ != nullptr && popup_ != &popup) popup_->Dismiss();
  // Recorded before the window system is called, so OpenedPopup already answers with it during
  // that call.
  popup_ = &popup;
  if (IWindowSystem* ws = WindowSystem()) {
    ws->OpenPopup(popup, *this, request);
  } else {
    popup.Place(UnboundedPopup(request));
  }
}

void TCustomForm::DismissPopup() {
  if (popup_ != nullptr) popup_->Dismiss();
}

void TCustomForm::ClosePopup(TPopupRoot& popup) {
  if (popup_ != &popup) return;
  // Cleared first, so a nested call for the same popup returns at the check above.
  popup_ = nullptr;
  if (IWindowSystem* ws = WindowSystem()) ws->ClosePopup(popup);
}

void TCustomForm::MouseDown(TMouseButton button, TShiftState shift, TPointF p) {
  if (popup_ != nullptr) {
    // A click anywhere on the form closes the drop-down; a click on the
    // control that opened it does nothing more (it does not reopen).
    TControl* source = popup_->Source();
    popup_->Dismiss();
    if (HitTest(p) == source) {
      SetFocused(source->CanFocus ? source : Focused());
      return;
    }
  }
  TRoot::MouseDown(button, shift, p);
}

void TCustomForm::Deactivated() {
  if (popup_ != nullptr) popup_->Dismiss();
  TRoot::Deactivated();
}

void TCustomForm::ScaleChanged() {
  if (popup_ != nullptr) popup_->Dismiss();
  InvalidateAll();
}

// The key is the class name in upper case: a class TMainForm looks up "TMAINFORM". A missing
// resource source and a missing entry raise the same error. OnCreate runs last, when the stored
// components exist.
void TCustomForm::CreateFromResource() {
  std::string resource = ClassName();
  for (char& c : resource) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const IResourceSource* source = GetResourceSource();
  auto data = source != nullptr ? source->Find(resource) : std::nullopt;
  if (!data) throw EStreamError(resource, 0, ClassName(), "stored layout '" + resource + "' not found");
  ReadRootComponent(*this, *data, resource);
  if (OnCreate) OnCreate(this);
}

void TCustomForm::Show() {
  if (visible_) return;
  visible_ = true;
  if (IWindowSystem* ws = WindowSystem()) {
    // Hide leaves this set, so a form that was shown once can still reach its window system from
    // its destructor.
    shownBy_ = ws;
    ws->ShowForm(*this);
  }
}

void TCustomForm::Hide() {
  if (!visible_) return;
  visible_ = false;
  if (IWindowSystem* ws = WindowSystem()) ws->HideForm(*this);
}

// Closing hides the form without destroying it; only closing the main form ends the application.
void TCustomForm::Close() {
  if (popup_ != nullptr) popup_->Dismiss();
  Hide();
  auto* app = DynamicCast<TApplication>(Owner());
  if (app != nullptr && app->MainForm() == this) app->Terminate();
}

// --- TApplication -----------------------------------------------------------

const ClassInfo& TApplication::StaticClass() {
  static const ClassInfo info = DescribeClass<TApplication, TComponent>("TApplication", [](auto&) {});
  return info;
}

TApplication::TApplication(TComponent* owner) : TComponent(owner) { RegisterStandardClasses(); }

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  if (InitProc) InitProc();
}

void TApplication::CreateRecorded(const FormRequest& request) {
  TCustomForm* form = request.create(*this);
  // Assigned after creation returns. If the first form's OnCreate creates a second form, the
  // second finishes first and becomes the main form.
  if (mainForm_ == nullptr) mainForm_ = form;
}

void TApplication::Run() {
  if (windowSystem_ == nullptr) throw EOperationError("Application.Run needs a window system");
  // Set before the forms are created, so CreateForm called from an OnCreate acts at once instead
  // of adding a request that this run would not read.
  running_ = true;
  auto requests = std::move(requests_);
  requests_.clear();
  std::string failure;
  try {
    for (const FormRequest& r : requests) CreateRecorded(r);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  if (!failure.empty()) {
    // Without its forms the program cannot run: say why, then end with an
    // exit code of its own instead of letting the error escape.
    running_ = false;
    exitCode_ = kExitFormNotCreated;
    windowSystem_->ShowError(failure);
    return;
  }
  // With no forms requested there is no main form, and Run returns without entering the loop.
  if (mainForm_ != nullptr) {
    mainForm_->Show();
    windowSystem_->RunLoop();
  }
  running_ = false;
}

void TApplication::DestroyForms() {
  // Cleared first, so MainForm never returns a destroyed form while the components go.
  mainForm_ = nullptr;
  DestroyComponents();
}

void TApplication::Terminate() {
  if (windowSystem_ != nullptr) windowSystem_->Terminate();
}

TApplication Application(nullptr);

}  // namespace ui
