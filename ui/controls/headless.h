// A window system without windows: shows forms by recording them and runs
// posted tasks as its event loop. For tests and tools.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/controls/forms.h"

namespace ui {

// A native window without a window: a scale, and every rectangle the root
// asked to have painted again (units), in order.
class HeadlessNativeWindow : public INativeWindow {
 public:
  explicit HeadlessNativeWindow(float windowScale = 1.0F) : scale(windowScale) {}
  float Scale() const override { return scale; }
  void Invalidate(float left, float top, float right, float bottom) override {
    invalidated.push_back({left, top, right, bottom});
  }
  void SetCapture(bool on) override { captured = on; }
  const TForcedColors* ForcedColors() const override { return forced ? &*forced : nullptr; }

  // The smallest rectangle holding everything invalidated so far (what a
  // window system hands to the next paint), then forgets it.
  TRectF TakeDirty() {
    TRectF all;
    for (const TRectF& r : invalidated) all = all.Union(r);
    invalidated.clear();
    return all;
  }

  float scale;
  bool captured = false;
  std::optional<TForcedColors> forced;
  std::vector<TRectF> invalidated;
};

// The window of a shown form or an open popup: the root's native window
// for as long as it lives, like a window of a real window system.
class HeadlessRootWindow : public HeadlessNativeWindow {
 public:
  explicit HeadlessRootWindow(TRoot& root) : root_(root) { root_.SetNative(this); }
  ~HeadlessRootWindow() override {
    if (root_.Native() == this) root_.SetNative(nullptr);
  }
  HeadlessRootWindow(const HeadlessRootWindow&) = delete;
  HeadlessRootWindow& operator=(const HeadlessRootWindow&) = delete;

  // The system's forced colours changed: everything is painted again.
  void SetForced(const std::optional<TForcedColors>& colors) {
    forced = colors;
    root_.InvalidateAll();
  }

 private:
  TRoot& root_;
};

class HeadlessWindowSystem : public IWindowSystem {
 public:
  void Post(std::function<void()> task) { tasks_.push_back(std::move(task)); }

  void ShowForm(TCustomForm& form) override {
    shown.push_back(&form);
    auto& window = windows_[&form];
    if (!window) {
      window = std::make_unique<HeadlessRootWindow>(form);
      window->forced = forced_;
    }
  }
  void HideForm(TCustomForm& form) override { hidden.push_back(&form); }
  // Places the popup as a window system that knows the screen does, or, with
  // `compositorPlaces`, keeps the request as a compositor would get it and
  // waits for Configure.
  void OpenPopup(TPopupRoot& popup, TCustomForm& owner, const TPopupRequest& request) override {
    openPopup = &popup;
    popupOwner_ = &owner;
    popupRequest = request;
    popupWindow_ = std::make_unique<HeadlessRootWindow>(popup);
    popupWindow_->forced = forced_;
    if (compositorPlaces) {
      popupWindow_->scale = FormScale(owner);
      return;
    }
    const float scale = FormScale(owner);
    const TResolvedPopup resolved = ResolvePopup(request, Locate(owner, request.anchor), scale);
    popupPlace = resolved.place;
    popupRect = ToUnits(resolved.place.rect.Offset(-clientOrigin.X, -clientOrigin.Y), scale);
    popupWindow_->scale = resolved.place.scale;
    popup.Place(resolved.geometry);
  }
  // What a compositor that places popups tells the open popup.
  void Configure(const TPopupGeometry& geometry) {
    if (openPopup != nullptr) openPopup->Place(geometry);
  }
  void ClosePopup(TPopupRoot& popup) override {
    if (openPopup != &popup) return;
    openPopup = nullptr;
    popupOwner_ = nullptr;
    popupWindow_.reset();
  }
  void FormDestroyed(TCustomForm& form) override {
    destroyed.push_back(&form);
    if (popupOwner_ == &form) ClosePopup(*openPopup);
    windows_.erase(&form);
  }
  // The native window a shown form has, or nullptr (never shown, or gone).
  // Takes an address only: the form may be gone.
  HeadlessNativeWindow* WindowOf(const TCustomForm* form) const {
    auto it = windows_.find(form);
    return it != windows_.end() ? it->second.get() : nullptr;
  }
  // The open popup's native window, or nullptr.
  HeadlessNativeWindow* PopupWindow() const { return popupWindow_.get(); }
  // What the system says of forced colours (a high-contrast theme): a
  // palette, or none. A change reaches every window, which paints all of
  // itself again, as a real window system does on the system's notice.
  void SetForcedColors(const std::optional<TForcedColors>& colors) {
    forced_ = colors;
    for (auto& [form, window] : windows_) window->SetForced(colors);
    if (popupWindow_) popupWindow_->SetForced(colors);
  }

  // Runs posted tasks in order until one terminates the loop or none are left.
  void RunLoop() override {
    terminated_ = false;
    while (!terminated_ && !tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      task();
    }
  }
  void Terminate() override { terminated_ = true; }
  void ShowError(const std::string& message) override { errors.push_back(message); }
  struct AccessibilityRecord {
    TAccEvent event;
    int id;
    bool operator==(const AccessibilityRecord&) const = default;
  };
  void AccessibilityEvent(TCustomForm&, TAccEvent event, int id) override {
    accessibilityEvents.push_back({event, id});
  }
  void AccessibilityChildrenChanged(TCustomForm&, int containerId, const TAccChildChange& change) override {
    childrenEvents.push_back({containerId, change});
  }

  std::vector<TCustomForm*> shown;
  std::vector<TCustomForm*> hidden;
  std::vector<TCustomForm*> destroyed;
  std::vector<std::string> errors;
  std::vector<AccessibilityRecord> accessibilityEvents;
  struct ChildrenRecord {
    int containerId;
    TAccChildChange change;
    bool operator==(const ChildrenRecord&) const = default;
  };
  std::vector<ChildrenRecord> childrenEvents;
  TPopupRoot* openPopup = nullptr;
  bool compositorPlaces = false;
  TPopupRequest popupRequest;  // what the open popup asked for
  TPopupPlace popupPlace;      // where the open popup is, on the screen
  TRectF popupRect;            // the same in the owner's client units
  TPoint clientOrigin;         // the screen pixel of the client area's origin
  TRect workArea{-(1 << 29), -(1 << 29), 1 << 29, 1 << 29};
  float monitorScale = 0;

 private:
  static float FormScale(const TCustomForm& form) { return form.Native() != nullptr ? form.Native()->Scale() : 1.0F; }
  // The screen is the form's client area at its scale, moved by
  // `clientOrigin`, on one monitor of `workArea` (unbounded unless a test
  // sets it) and `monitorScale` (the form's own unless set).
  TScreenSpot Locate(const TCustomForm& form, const TRectF& rect) const {
    const float scale = FormScale(form);
    return {ToDevice(rect, scale).Offset(clientOrigin.X, clientOrigin.Y), workArea,
            monitorScale > 0 ? monitorScale : scale};
  }

  std::deque<std::function<void()>> tasks_;
  bool terminated_ = false;
  std::map<const TCustomForm*, std::unique_ptr<HeadlessRootWindow>> windows_;
  TCustomForm* popupOwner_ = nullptr;
  std::unique_ptr<HeadlessRootWindow> popupWindow_;
  std::optional<TForcedColors> forced_;
};

}  // namespace ui
