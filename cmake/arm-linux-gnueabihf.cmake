# 32-bit Arm with hardware floating point (packages g++-arm-linux-gnueabihf
# and googletest), run under qemu-user (package qemu-user). Linked statically,
# so that qemu needs no armhf libraries and no kernel setting such as
# binfmt_misc.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)

set(target_triplet arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
