# 64-bit MIPS, little-endian, n64 calling convention (packages
# g++-mips64el-linux-gnuabi64 and googletest), run under qemu-user (package
# qemu-user). Linked statically, so that qemu needs no mips64el libraries and
# no kernel setting such as binfmt_misc.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mips64el)

set(target_triplet mips64el-linux-gnuabi64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
