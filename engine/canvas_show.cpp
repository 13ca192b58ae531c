// SPDX-License-Identifier: MIT
// canvas_show.cpp - frames written to a stream.
#include "canvas.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::size_t canvas_write_file(int file, const char* data, std::size_t size)
{
    std::size_t written = 0;
    while (written < size) {
        const ssize_t done = write(file, data + written, size - written);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable = {file, POLLOUT, 0};
            if (poll(&writable, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        if (done <= 0)
            break;
        written += static_cast<std::size_t>(done);
    }
    return written;
}

namespace {

// Hands size bytes to the stream, after whatever it still holds, in as few
// writes as the system allows: one for a stream on a file, a pipe or a
// terminal, whose buffer would otherwise cut a large frame into
// buffer-sized writes. A file left non-blocking (by another program sharing
// a terminal, say) is waited for while it is full, as a blocking one would
// be, so that no part of a frame is dropped. A stream without a file (a
// memory stream), or a write that fails, gets the rest through the stream
// itself, so that the stream records the error as ferror reports it.
void canvas_write(std::FILE* stream, const char* data, std::size_t size)
{
    std::fflush(stream);
    const int file = fileno(stream);
    if (file >= 0 && !std::ferror(stream)) {
        const std::size_t written = canvas_write_file(file, data, size);
        data += written;
        size -= written;
    }
    if (size > 0) {
        std::fwrite(data, 1, size, stream);
        std::fflush(stream);
    }
}

// frames_shown counts modulo 2^32 (read as signed), so it never overflows.
void canvas_count_frame(Canvas* canvas)
{
    canvas->frames_shown = static_cast<std::int32_t>(static_cast<std::uint32_t>(canvas->frames_shown) + 1u);
}

} // namespace

void canvas_show(Canvas* canvas, std::FILE* stream)
{
    // The frame is a newline followed by the cells, in which the last cell of
    // each row but the last gives way to the newline that ends that row: the
    // bytes after the leading newline are the cells shifted by one, so they
    // are laid out with one copy and height - 1 stores, and the final cell,
    // never shown, falls just past the width x height bytes written. The frame
    // leaves in one piece, even when it is larger than the stream's buffer.
    const std::size_t width = static_cast<std::size_t>(canvas->width);
    const std::size_t height = static_cast<std::size_t>(canvas->height);
    char* frame = canvas->frame.data();
    std::memcpy(frame + 1, canvas->cells.data(), width * height);
    for (std::size_t r = 1; r < height; ++r)
        frame[r * width] = '\n';
    canvas_write(stream, canvas->frame.data(), width * height);
    canvas_count_frame(canvas);
}

void canvas_show_coloured(Canvas* canvas, std::FILE* stream)
{
    const std::int32_t width = canvas->width;
    const std::int32_t height = canvas->height;
    bool have_pair = false;
    std::int32_t last_foreground = 0;
    std::int32_t last_background = 0;
    std::fputc('\n', stream);
    for (std::int32_t r = 0; r < height; ++r) {
        const std::int8_t* row = canvas->cells.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
        for (std::int32_t c = 0; c < width - 1; ++c) {
            const std::int32_t code = row[c];
            const std::int32_t foreground = 30 + code % 8;
            const std::int32_t background = 40 + (code + 1) % 8;
            if (!have_pair || foreground != last_foreground || background != last_background) {
                std::fprintf(stream, "\x1b[%d;%dm", foreground, background);
                have_pair = true;
                last_foreground = foreground;
                last_background = background;
            }
            std::fputc(static_cast<unsigned char>(code), stream);
        }
        if (r < height - 1)
            std::fputc('\n', stream);
    }
    std::fflush(stream);
    canvas_count_frame(canvas);
}
