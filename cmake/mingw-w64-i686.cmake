# Cross-building for 32-bit Windows with Debian's MinGW-w64 compilers (POSIX threads): the
# controller record with 4-byte addresses, 36 bytes, as the programs of the controller's users
# pass it.
set(QUILLON_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
