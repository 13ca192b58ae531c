# SPDX-License-Identifier: MIT
# Cross build for i386: 32 bits, little-endian, run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VORNELLE_CROSS_TRIPLET i686-linux-gnu)
set(VORNELLE_CROSS_MULTIARCH i386-linux-gnu)
set(VORNELLE_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
