# SPDX-License-Identifier: MIT
# Cross build for s390x: 64 bits, big-endian, run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VORNELLE_CROSS_TRIPLET s390x-linux-gnu)
set(VORNELLE_CROSS_MULTIARCH s390x-linux-gnu)
set(VORNELLE_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
