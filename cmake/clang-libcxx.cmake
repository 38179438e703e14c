# x86-64 Clang with libc++, the C++ library of macOS and the BSDs (packages
# clang, libc++-dev, libc++abi-dev and googletest).
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -stdlib=libc++)

# Debian's GoogleTest and Google Benchmark are built with libstdc++.
set(SERIES_GTEST_SOURCE /usr/src/googletest)
set(SERIES_BENCHMARK OFF)
