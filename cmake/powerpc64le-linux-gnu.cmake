# 64-bit POWER, little-endian, Debian's ppc64el (packages
# g++-powerpc64le-linux-gnu and googletest), run under qemu-user (package
# qemu-user). Linked statically, so that qemu needs no ppc64el libraries and
# no kernel setting such as binfmt_misc.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc64le)

set(target_triplet powerpc64le-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
