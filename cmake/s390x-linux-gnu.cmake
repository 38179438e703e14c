# IBM Z, 64-bit and big-endian (packages g++-s390x-linux-gnu and googletest),
# run under qemu-user (package qemu-user). Linked statically, so that qemu
# needs no s390x libraries and no kernel setting such as binfmt_misc.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x)

set(target_triplet s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
