// SPDX-License-Identifier: MIT
// frame_sink.cpp - the reader at the end of the frame pipe.
//
//   producer | frame_sink BYTES
//
// Reads and drops exactly BYTES bytes from standard input, in reads as large
// as the pipe gives, then exits, which ends the producer on its next write.
// Exits 1 when the input ends first. The reader is kept this cheap so that it
// never sets the pace of what it measures.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    char* end = nullptr;
    const long long wanted = argc == 2 ? std::strtoll(argv[1], &end, 10) : -1;
    if (argc != 2 || end == argv[1] || *end != '\0' || wanted < 0) {
        std::fputs("usage: frame_sink BYTES\n", stderr);
        return 2;
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    long long left = wanted;
    while (left > 0) {
        const std::size_t ask = left < static_cast<long long>(buffer.size()) ? static_cast<std::size_t>(left)
                                                                             : buffer.size();
        const ssize_t got = read(STDIN_FILENO, buffer.data(), ask);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            std::fprintf(stderr, "frame_sink: input ended %lld bytes short\n", left);
            return 1;
        }
        left -= got;
    }
    return 0;
}
