// The Win32 backend's entry points for the main program. This header is
// free of Windows types so that the program itself never sees them.
#pragma once

namespace ui::win32 {

// Installs the Win32 window system, the form resources of the executable
// and the GDI text engine for the application object.
void InitializePlatform();

}  // namespace ui::win32
