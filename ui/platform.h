// The platform the program runs on, set up for as long as one object lives.
//
// `main` makes it first and lets it go last:
//
//   int main() {
//     ui::TPlatform platform;
//     platform.RunStartUpCopy();
//     ...
//     Application.Run();
//     return Application.ExitCode();
//   }
//
// Making it restricts where the process loads DLLs from, then installs the
// executable's resources, the text engine with its cache of laid-out lines,
// the window system and the handler of style problems. Letting it go
// destroys the application's forms while all of that is still there, then
// takes everything down in the reverse order. The backend of the system the
// program is built for implements it; this header names no system type.
#pragma once

#include <memory>

namespace ui {

class TPlatform {
 public:
  TPlatform();
  ~TPlatform();
  TPlatform(const TPlatform&) = delete;
  TPlatform& operator=(const TPlatform&) = delete;

  // The runtime's start-up step: files from the folder "StartUp" beside the
  // program go into the user's application data, never replacing any
  // (ui/startupcopy). Never fails and shows nothing.
  void RunStartUpCopy();

  struct TParts;

 private:
  std::unique_ptr<TParts> parts_;
};

}  // namespace ui
