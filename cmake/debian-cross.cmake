# What every cross toolchain of Debian's shares, for the toolchain files that
# include it after setting `target_triplet`: headers and libraries come from
# the target's own folder, programs from the build machine; GoogleTest is
# built from its source, since Debian's is built for the build machine, and
# so is its Google Benchmark, which is therefore left out.
set(CMAKE_FIND_ROOT_PATH /usr/${target_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(SERIES_GTEST_SOURCE /usr/src/googletest)
set(SERIES_BENCHMARK OFF)
