# Cross-compiling for 64-bit Windows with Debian's mingw-w64, POSIX thread model (std::thread).
# PLODEX_WINDOWS_DEPS, when set, is the prefix of the dependencies built by
# scripts/build-windows-deps.sh (Qt, pugixml, libzip).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(plodex_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${plodex_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${plodex_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${plodex_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${plodex_mingw})
if(DEFINED ENV{PLODEX_WINDOWS_DEPS})
    list(PREPEND CMAKE_FIND_ROOT_PATH "$ENV{PLODEX_WINDOWS_DEPS}")
endif()
if(PLODEX_WINDOWS_DEPS)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${PLODEX_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
