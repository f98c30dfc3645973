// A window system without windows: shows forms by recording them and runs
// posted tasks as its event loop. For tests and tools.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "ui/controls/forms.h"

namespace ui {

class HeadlessWindowSystem : public IWindowSystem {
 public:
  void Post(std::function<void()> task) { tasks_.push_back(std::move(task)); }

  void ShowForm(TCustomForm& form) override { shown.push_back(&form); }
  void HideForm(TCustomForm& form) override { hidden.push_back(&form); }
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

  std::vector<TCustomForm*> shown;
  std::vector<TCustomForm*> hidden;

 private:
  std::deque<std::function<void()>> tasks_;
  bool terminated_ = false;
};

}  // namespace ui
