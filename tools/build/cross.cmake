# SPDX-License-Identifier: MIT
# The part of a cross build that every architecture shares: Debian's cross
# compiler for VORNELLE_CROSS_TRIPLET, GoogleTest of the foreign architecture
# from its multiarch folder, and qemu-user to run what was built. Included by
# cross-ARCH.cmake, which sets the three names below first:
#
#   VORNELLE_CROSS_TRIPLET    the compiler's prefix (i686-linux-gnu)
#   VORNELLE_CROSS_MULTIARCH  the multiarch folder of its libraries (i386-linux-gnu)
#   VORNELLE_CROSS_QEMU       the user-mode emulator (qemu-i386)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VORNELLE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VORNELLE_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VORNELLE_CROSS_MULTIARCH})

# Libraries and headers of the target only; programs (Python, the build
# tools) of the machine that builds.
set(CMAKE_FIND_ROOT_PATH /usr/${VORNELLE_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(GTest_DIR /usr/lib/${VORNELLE_CROSS_MULTIARCH}/cmake/GTest CACHE PATH "GoogleTest of the target")

# The guest's loader and C library are the cross toolchain's, first on its
# library path: the host's 32-bit compatibility libraries (/lib32) are found
# otherwise, and a program that starts a thread can hang under them.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${VORNELLE_CROSS_QEMU} -L /usr/${VORNELLE_CROSS_TRIPLET}
    -E LD_LIBRARY_PATH=/usr/${VORNELLE_CROSS_TRIPLET}/lib)
