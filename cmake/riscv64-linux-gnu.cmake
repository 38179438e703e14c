# 64-bit RISC-V (packages g++-riscv64-linux-gnu and googletest), run under
# qemu-user (package qemu-user). Linked statically, so that qemu needs no
# riscv64 libraries and no kernel setting such as binfmt_misc.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-riscv64)

set(target_triplet riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
