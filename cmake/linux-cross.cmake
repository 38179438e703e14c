# What the toolchain files of the Linux targets share, for those that include
# it after setting `target_triplet`: Linux, the compilers the triplet names,
# and programs linked statically, so that they need none of the target's
# libraries; then what every Debian cross toolchain shares.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${target_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${target_triplet}-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
