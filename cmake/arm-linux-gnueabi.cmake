# 32-bit Arm without hardware floating point, Debian's armel (packages
# g++-arm-linux-gnueabi and googletest): every floating-point operation is a
# call to the C library. Run under qemu-user (package qemu-user). Linked
# statically, so that qemu needs no armel libraries and no kernel setting
# such as binfmt_misc.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)

set(target_triplet arm-linux-gnueabi)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
