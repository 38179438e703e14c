# 32-bit MIPS, little-endian (packages g++-mipsel-linux-gnu and googletest),
# run under qemu-user (package qemu-user). Linked statically, so that qemu
# needs no mipsel libraries and no kernel setting such as binfmt_misc.
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mipsel)

set(target_triplet mipsel-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
