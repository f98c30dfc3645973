// The start-up copy step on Unix systems (see ui/startupcopy/startup_copy.h):
// the folder "StartUp" beside the executable goes into the XDG data folder.
#pragma once

namespace ui::unixos {

// Never fails and shows nothing: whatever is skipped is one line on standard
// error, and the program starts regardless.
void RunStartUpCopy();

}  // namespace ui::unixos
