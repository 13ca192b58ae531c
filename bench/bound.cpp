// SPDX-License-Identifier: MIT
// bound.cpp - the floor under the intro's whole-process frame cost.
//
//   bound W H FRAMES [BUSY_NS]
//
// Writes FRAMES frames of W x H bytes to standard output, each made by filling
// W x H cells and handing them over in one write; no dialogue, no drawing.
// Whatever the intro spends per frame beyond this program is the price of its
// scene and its frame layout. BUSY_NS (default 0) adds that many nanoseconds
// of busy work to each frame, before its write: a stand-in for a scene of
// that cost, to show how the cost of the pipe depends on the writer's own.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A positive 32-bit number from text, or 0 when it is none.
std::int64_t bound_argument(const char* text)
{
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0 || value > INT32_MAX)
        return 0;
    return value;
}

// Writes all of size bytes; false when the reader has gone.
bool bound_write_all(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = write(STDOUT_FILENO, data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// Nanoseconds on the monotonic clock.
std::int64_t bound_now_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fputs("usage: bound WIDTH HEIGHT FRAMES [BUSY_NS]\n", stderr);
        return 2;
    }
    const std::int64_t width = bound_argument(argv[1]);
    const std::int64_t height = bound_argument(argv[2]);
    const std::int64_t frames = bound_argument(argv[3]);
    const std::int64_t busy_ns = argc == 5 ? bound_argument(argv[4]) : 0;
    if (width == 0 || height == 0 || frames == 0 || width * height > INT32_MAX) {
        std::fputs("bound: WIDTH, HEIGHT and FRAMES must be positive and WIDTH x HEIGHT fit 32 bits\n", stderr);
        return 2;
    }
    std::vector<char> cells(static_cast<std::size_t>(width * height));
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        // A different fill each frame, so that no frame can be kept from the last.
        std::memset(cells.data(), (frame & 1) != 0 ? '.' : ' ', cells.size());
        if (busy_ns > 0)
            for (const std::int64_t end = bound_now_ns() + busy_ns; bound_now_ns() < end;) {
            }
        if (!bound_write_all(cells.data(), cells.size()))
            return 1;
    }
    return 0;
}
