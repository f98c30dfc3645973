# Cross build for 32-bit Windows with the mingw-w64 i686 toolchain, in its
# Win32-threads flavour: the program starts no threads of its own, and the
# flavour with POSIX threads links a thread layer of some 30 KB into the exe.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TRYOUT_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TRYOUT_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TRYOUT_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${TRYOUT_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TRYOUT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
