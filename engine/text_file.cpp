// SPDX-License-Identifier: MIT
// text_file.cpp - texts measured, files read and written whole.
//
// Files are opened with POSIX calls rather than fopen so that a FIFO or a
// device is refused without blocking (O_NONBLOCK) and a directory is told apart
// from a file (fstat) before a single byte is read.
#include "text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

std::int32_t text_widest_line(const char* text)
{
    std::int32_t widest = 0;
    std::int32_t current = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            if (current > widest)
                widest = current;
            current = 0;
        } else if (current < std::numeric_limits<std::int32_t>::max()) {
            ++current;
        }
    }
    return widest;
}

std::int32_t text_line_count(const char* text)
{
    std::int32_t lines = 1;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == '\n' && lines < std::numeric_limits<std::int32_t>::max())
            ++lines;
    return lines;
}

std::int32_t text_length(const char* text)
{
    const std::size_t length = std::strlen(text);
    constexpr std::size_t most = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(length < most ? length : most);
}

namespace {

// Largest size a file may have: one that a signed 32-bit integer holds.
constexpr off_t file_size_limit = std::numeric_limits<std::int32_t>::max();
// Largest file that file_read_all takes: its bytes plus the NUL must still be
// counted in a signed 32-bit integer.
constexpr off_t file_text_limit = file_size_limit - 1;

// Opens path for reading, without blocking, when it is a regular file of at
// most limit bytes. Returns the descriptor and its size, or -1 with *reason set.
int file_open_regular(const char* path, off_t limit, std::int32_t* size, const char** reason)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        *reason = std::strerror(errno);
    } else if (S_ISDIR(status.st_mode)) {
        *reason = std::strerror(EISDIR);
    } else if (!S_ISREG(status.st_mode)) {
        *reason = "Not a regular file";
    } else if (status.st_size > limit) {
        *reason = std::strerror(EFBIG);
    } else {
        *size = static_cast<std::int32_t>(status.st_size);
        return fd;
    }
    close(fd);
    return -1;
}

} // namespace

std::int32_t file_size(const char* path)
{
    std::int32_t size = -1;
    const char* reason = nullptr;
    const int fd = file_open_regular(path, file_size_limit, &size, &reason);
    if (fd < 0)
        return -1;
    close(fd);
    return size;
}

std::vector<char> file_read_all(const char* path, const char** reason)
{
    const char* why = nullptr;
    std::int32_t size = 0;
    const int fd = file_open_regular(path, file_text_limit, &size, &why);
    std::vector<char> text;
    if (fd >= 0) {
        try {
            text.assign(static_cast<std::size_t>(size) + 1, '\0');
        } catch (const std::bad_alloc&) {
            // More than the process may have (a limit on its address space):
            // reported like any other file that cannot be read.
            why = std::strerror(ENOMEM);
            size = 0;
        }
        std::size_t got = 0;
        while (got < static_cast<std::size_t>(size)) {
            const ssize_t n = read(fd, text.data() + got, static_cast<std::size_t>(size) - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = std::strerror(errno);
                break;
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        close(fd);
        if (why)
            text.assign(1, '\0');
        else
            text.resize(got + 1);   // a file that shrank ends where its bytes did
    } else {
        text.assign(1, '\0');
    }
    if (reason)
        *reason = why;
    return text;
}

bool file_write_all(const char* text, const char* path)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    // Not text_length: it stops counting at the largest int32, and every byte
    // of a longer text must still reach the file.
    const std::size_t length = std::strlen(text);
    const bool written = std::fwrite(text, 1, length, file) == length;
    return std::fclose(file) == 0 && written;
}
