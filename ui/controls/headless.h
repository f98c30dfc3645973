// A window system without windows: shows forms by recording them and runs
// posted tasks as its event loop. For tests and tools.
#pragma once

#include <deque>
#include <functional>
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
  std::vector<TRectF> invalidated;
};

class HeadlessWindowSystem : public IWindowSystem {
 public:
  void Post(std::function<void()> task) { tasks_.push_back(std::move(task)); }

  void ShowForm(TCustomForm& form) override { shown.push_back(&form); }
  void HideForm(TCustomForm& form) override { hidden.push_back(&form); }
  void OpenPopup(TPopupRoot& popup, TCustomForm&, const TRectF& rect) override {
    openPopup = &popup;
    popupRect = rect;
  }
  void ClosePopup(TPopupRoot& popup) override {
    if (openPopup == &popup) openPopup = nullptr;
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

  std::vector<TCustomForm*> shown;
  std::vector<TCustomForm*> hidden;
  std::vector<std::string> errors;
  std::vector<AccessibilityRecord> accessibilityEvents;
  TPopupRoot* openPopup = nullptr;
  TRectF popupRect;

 private:
  std::deque<std::function<void()>> tasks_;
  bool terminated_ = false;
};

}  // namespace ui
