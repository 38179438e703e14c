# 32-bit x86 with x87 arithmetic, GCC's default there (packages
# g++-i686-linux-gnu and googletest). Linked statically, its programs run on
# an x86-64 kernel as they are, with no emulator and no i386 libraries
# installed.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_FLAGS_INIT -mfpmath=387)

set(target_triplet i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
