// Forms and the application object.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ui/controls/accessibility.h"
#include "ui/controls/control.h"
#include "ui/controls/popup.h"
#include "ui/controls/root.h"
#include "ui/styles/stylebook.h"

namespace ui {

enum class TFormPosition {
  Designed,
  Default,
  DefaultPosOnly,
  DefaultSizeOnly,
  ScreenCenter,
  DesktopCenter,
  MainFormCenter,
  OwnerFormCenter,
};

template <>
struct EnumTraits<TFormPosition> {
  static constexpr std::string_view kTypeName = "TFormPosition";
  static constexpr std::array<std::string_view, 8> kNames = {"Designed",        "Default",        "DefaultPosOnly",
                                                             "DefaultSizeOnly", "ScreenCenter",   "DesktopCenter",
                                                             "MainFormCenter",  "OwnerFormCenter"};
};

enum class TDeviceKind { Desktop, Phone, Tablet };

template <>
struct EnumTraits<TDeviceKind> {
  static constexpr std::string_view kTypeName = "TDeviceKind";
  static constexpr std::array<std::string_view, 3> kNames = {"Desktop", "Phone", "Tablet"};
};

// The device class and size a form was designed for.
class TFormFactor : public TPersistent {
  UI_CLASS(TFormFactor)

  int Width = 0;
  int Height = 0;
  TSet<TDeviceKind> Devices;
};

class TCustomForm;
class TApplication;

// The seam to the operating system's window system. Each backend implements
// it (ui/win32, ui/x11); tests use a headless one (headless.h).
class IWindowSystem {
 public:
  virtual ~IWindowSystem() = default;
  virtual void ShowForm(TCustomForm& form) = 0;
  virtual void HideForm(TCustomForm& form) = 0;
  // Shows a popup that belongs to `owner` where `request` asks (relative to
  // the owner, in its units), without taking the focus from the owner. The
  // window system places it, or has its compositor place it, and tells the
  // popup what it got (TPopupRoot::Place) before the popup paints.
  virtual void OpenPopup(TPopupRoot& popup, TCustomForm& owner, const TPopupRequest& request) = 0;
  virtual void ClosePopup(TPopupRoot& popup) = 0;
  // The form is being destroyed: whatever the window system keeps for it
  // goes now (its open popup, its native window, what accessibility clients
  // hold of it), while the form is still whole.
  virtual void FormDestroyed(TCustomForm& form) = 0;
  // Dispatches events until Terminate is called.
  virtual void RunLoop() = 0;
  // The default handling of an error that reaches the platform: tell the user.
  virtual void ShowError(const std::string& message) = 0;
  virtual void Terminate() = 0;
  // Something that accessibility clients may follow changed on `form`:
  // `id` names the element (TAccElement::Find).
  virtual void AccessibilityEvent(TCustomForm& /*form*/, TAccEvent /*event*/, int /*id*/) {}
  // The children of the element `containerId` of `form` changed.
  virtual void AccessibilityChildrenChanged(TCustomForm& /*form*/, int /*containerId*/,
                                            const TAccChildChange& /*change*/) {}
};

class TCustomForm : public TVisualObject, public TRoot {
  UI_CLASS(TCustomForm)

  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  int Left = 0;
  int Top = 0;
  std::string Caption;
  int ClientWidth = 0;
  int ClientHeight = 0;
  TFormPosition Position = TFormPosition::DefaultPosOnly;
  TFormFactor FormFactor;
  TNotifyEvent OnCreate;

  TStyleBook* StyleBook() const { return styleBook_; }
  void SetStyleBook(TStyleBook* book);

  // Reads the form's stored layout (the resource named after its class, in
  // upper case), then runs OnCreate.
  void CreateFromResource();

  bool Visible() const { return visible_; }
  void Show();
  void Hide();
  void Close();

  // The window system that shows the form (the one it was first shown by,
  // also while its owner is destroying it), else its application's.
  IWindowSystem* WindowSystem() const;

  TRectF ClientRect() const override {
    return {0, 0, static_cast<float>(ClientWidth), static_cast<float>(ClientHeight)};
  }
  const IStyleSource* StyleBookSource() const override { return styleBook_; }

  // The drop-down that is open over the form, if any.
  void OpenPopup(TPopupRoot& popup, const TPopupRequest& request);
  void ClosePopup(TPopupRoot& popup);
  TPopupRoot* OpenedPopup() const { return popup_; }

  void MouseDown(TMouseButton button, TShiftState shift, TPointF p) override;
  void Deactivated() override;
  // The window moved or changed size, or another window or program became
  // active: an open drop-down closes without choosing (it would no longer
  // sit by its control, or the user went elsewhere).
  void DismissPopup();
  // The window moved to a screen of another scale: everything is laid out
  // and painted again at the new scale.
  void ScaleChanged();

 private:
  TStyleBook* styleBook_ = nullptr;
  TPopupRoot* popup_ = nullptr;
  IWindowSystem* shownBy_ = nullptr;
  bool visible_ = false;
};

class TForm : public TCustomForm {
  UI_CLASS(TForm)

  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

class TApplication : public TComponent {
  UI_CLASS(TApplication)

  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  // Runs the initialisation hook, if one is installed.
  void Initialize();
  std::function<void()> InitProc;

  // Records a form class to create when Run starts; creates it at once if
  // the application runs already.
  template <class T>
  void CreateForm(T*& reference) {
    FormRequest request{[&reference](TApplication& app) -> TCustomForm* {
      auto* form = new T(&app);
      reference = form;
      try {
        form->CreateFromResource();
      } catch (...) {
        reference = nullptr;
        delete form;
        throw;
      }
      return form;
    }};
    if (running_) {
      CreateRecorded(request);
    } else {
      requests_.push_back(std::move(request));
    }
  }

  // Creates the recorded forms in order, shows the main form and dispatches
  // events until it closes. A form that cannot be created ends the run at
  // once: the user is told why and ExitCode becomes kExitFormNotCreated.
  // Nothing is thrown for it.
  void Run();
  void Terminate();

  // The exit code the process ends with after Run (main returns it).
  static constexpr int kExitFormNotCreated = 2;
  int ExitCode() const { return exitCode_; }

  TCustomForm* MainForm() const { return mainForm_; }
  bool Running() const { return running_; }

  void SetWindowSystem(IWindowSystem* ws) { windowSystem_ = ws; }
  IWindowSystem* WindowSystem() const { return windowSystem_; }
  // Destroys every form (every owned component), last created first: the
  // platform does this before its window system and text engine go.
  void DestroyForms();

 private:
  struct FormRequest {
    std::function<TCustomForm*(TApplication&)> create;
  };
  void CreateRecorded(const FormRequest& request);

  std::vector<FormRequest> requests_;
  TCustomForm* mainForm_ = nullptr;
  IWindowSystem* windowSystem_ = nullptr;
  bool running_ = false;
  int exitCode_ = 0;
};

// The program's application object.
extern TApplication Application;

// Registers the classes that stored forms may name.
void RegisterStandardClasses();

}  // namespace ui
