# Cross build for 64-bit ARM Linux (the CPU of phones) with Debian's cross compiler and the arm64 libraries
# of Debian multiarch (/usr/lib/aarch64-linux-gnu). Programs the build runs, and the tests, run under
# qemu-user with the arm64 dynamic loader that multiarch installs.
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

find_program(ZORVIK_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${ZORVIK_QEMU_AARCH64}")

# Multiarch puts the target's libraries beside the build machine's (/usr/lib/aarch64-linux-gnu); the library
# architecture above makes every search look there and not in the build machine's folder.
set(simdjson_DIR "${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu")

# pkg-config looks at the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
