# The same sources built for 64-bit Windows. Only used to run the tests under
# a 64-bit Wine on machines that cannot execute 32-bit code; the program
# itself ships as the 32-bit build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TRYOUT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRYOUT_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TRYOUT_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${TRYOUT_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TRYOUT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
