# 64-bit Arm (packages g++-aarch64-linux-gnu and googletest), run under
# qemu-user (package qemu-user). Linked statically, so that qemu needs no
# aarch64 libraries and no kernel setting such as binfmt_misc.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

set(target_triplet aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
