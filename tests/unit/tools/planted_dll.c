/* A DLL that sits beside the unit tests and in the current folder, never in
   the system folder: the system DLL loader must not find it. */
#include <windows.h>

__declspec(dllexport) int PlantedMarker(void) { return 42; }
