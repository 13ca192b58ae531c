// SPDX-License-Identifier: MIT
// Frame output: the byte layout of both forms, the colour sequences and the
// frame count.
#include "canvas.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string plain_frame(Canvas* canvas)
{
    return capture_stream([&](std::FILE* s) { canvas_show(canvas, s); });
}

std::string coloured_frame(Canvas* canvas)
{
    return capture_stream([&](std::FILE* s) { canvas_show_coloured(canvas, s); });
}

// The plain frame written out cell by cell, the way the layout reads.
std::string expected_plain(const Canvas* canvas)
{
    std::string bytes = "\n";
    for (int r = 0; r < canvas->height; ++r) {
        bytes += canvas_row(canvas, r).substr(0, static_cast<std::size_t>(canvas->width - 1));
        if (r < canvas->height - 1)
            bytes += '\n';
    }
    return bytes;
}

} // namespace

TEST(CanvasShow, BlankEightyByTwentyFiveIsTwoThousandBytes)
{
    OwnedCanvas canvas = blank_canvas(80, 25);
    std::string expected = "\n";
    for (int r = 0; r < 24; ++r)
        expected += std::string(79, ' ') + "\n";
    expected += std::string(79, ' ');
    EXPECT_EQ(plain_frame(canvas), expected);
}

TEST(CanvasShow, EveryShapeIsWidthTimesHeightBytesWithTheLastColumnLeftOut)
{
    struct Case { int width, height; const char* expected; } cases[] = {
        {1, 1, "\n"},
        {1, 3, "\n\n\n"},
        {4, 1, "\nabc"},
        {3, 2, "\nab\nde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        OwnedCanvas canvas = blank_canvas(c.width, c.height);
        canvas_draw_text(canvas, 0, 0, "abcd\ndefg");
        const std::string frame = plain_frame(canvas);
        EXPECT_EQ(frame, c.expected);
        EXPECT_EQ(frame.size(), static_cast<std::size_t>(c.width * c.height));
    }
}

TEST(CanvasShow, PlainFrameCarriesEveryByteOfAnyContent)
{
    OwnedCanvas canvas = blank_canvas(37, 11);
    for (std::size_t i = 0; i < canvas->cells.size(); ++i)
        canvas->cells[i] = static_cast<std::int8_t>(i * 7 + 3);
    const std::string frame = plain_frame(canvas);
    EXPECT_EQ(frame, expected_plain(canvas));
    EXPECT_EQ(frame, plain_frame(canvas));   // the reused buffer gives the same frame again
    canvas_resize(canvas, 5, 40);            // and follows a resize
    canvas_draw_text(canvas, 0, 39, "tail!");
    EXPECT_EQ(plain_frame(canvas), expected_plain(canvas));
}

// Each form leaves its whole frame in the stream before it returns: a memory
// stream shows its bytes only once flushed, and nothing here closes it first.
TEST(CanvasShow, BothFormsFlushTheirFrame)
{
    OwnedCanvas canvas = blank_canvas(8, 2);
    canvas_draw_text(canvas, 0, 0, "flushed");
    struct Case { const char* name; void (*show)(Canvas*, std::FILE*); std::size_t size; } cases[] = {
        {"plain", canvas_show, 16},
        {"coloured", canvas_show_coloured, coloured_frame(canvas).size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char* data = nullptr;
        std::size_t size = 0;
        std::FILE* stream = open_memstream(&data, &size);
        ASSERT_NE(stream, nullptr);
        c.show(canvas, stream);
        EXPECT_EQ(size, c.size);
        std::fclose(stream);
        std::free(data);
    }
}

// Reads everything from a descriptor until its writers have all closed it.
std::string read_to_end(int fd)
{
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

// A plain frame larger than a pipe holds, shown on every kind of stream, after
// bytes that were there before it: a file with bytes still in the stream's
// buffer, a pipe read as it is written, a non-blocking pipe that is full when
// the frame comes (its reader starts a moment later), and a memory stream.
TEST(CanvasShow, PlainFrameArrivesWholeAfterEarlierBytesOnEveryKindOfStream)
{
    OwnedCanvas canvas = blank_canvas(400, 300);
    for (std::size_t i = 0; i < canvas->cells.size(); ++i)
        canvas->cells[i] = static_cast<std::int8_t>(i * 13 + 1);
    const std::string frame = expected_plain(canvas);
    ASSERT_GT(frame.size(), std::size_t{1} << 16);   // more than a pipe's default capacity

    enum class Kind { file, pipe, full_nonblocking_pipe, memory };
    for (Kind kind : {Kind::file, Kind::pipe, Kind::full_nonblocking_pipe, Kind::memory}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::string before = "earlier bytes\n";
        std::string arrived;
        if (kind == Kind::file) {
            std::FILE* file = std::tmpfile();
            ASSERT_NE(file, nullptr);
            std::fputs(before.c_str(), file);   // still in the stream's buffer
            canvas_show(canvas, file);
            EXPECT_FALSE(std::ferror(file));
            std::rewind(file);
            arrived = read_to_end(fileno(file));
            std::fclose(file);
        } else if (kind == Kind::memory) {
            arrived = capture_stream([&](std::FILE* stream) {
                std::fputs(before.c_str(), stream);
                canvas_show(canvas, stream);
                EXPECT_FALSE(std::ferror(stream));
            });
        } else {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            if (kind == Kind::full_nonblocking_pipe) {
                // Filled to the brim beforehand, so the frame's first write
                // finds no room; the stream's own buffer is left empty.
                ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
                before.clear();
                const std::string filler(PIPE_BUF, 'f');   // written whole or refused
                while (write(ends[1], filler.data(), filler.size()) > 0)
                    before += filler;
                ASSERT_EQ(errno, EAGAIN);
            }
            std::thread reader([&] {
                if (kind == Kind::full_nonblocking_pipe)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                arrived = read_to_end(ends[0]);
            });
            std::FILE* stream = fdopen(ends[1], "w");
            ASSERT_NE(stream, nullptr);
            if (kind == Kind::pipe)
                std::fputs(before.c_str(), stream);
            canvas_show(canvas, stream);
            EXPECT_FALSE(std::ferror(stream));
            std::fclose(stream);
            reader.join();
            close(ends[0]);
        }
        EXPECT_EQ(arrived.size(), before.size() + frame.size());
        EXPECT_TRUE(arrived == before + frame);
    }
}

TEST(CanvasShow, FramesShownCountsBothFormsAndWrapsWithoutOverflow)
{
    OwnedCanvas canvas = blank_canvas(2, 2);
    plain_frame(canvas);
    coloured_frame(canvas);
    plain_frame(canvas);
    EXPECT_EQ(canvas->frames_shown, 3);
    canvas->frames_shown = INT_MAX;
    plain_frame(canvas);
    EXPECT_EQ(canvas->frames_shown, INT_MIN);
}

TEST(CanvasShow, ColouredBlankFrameHasOneSequenceEachTime)
{
    OwnedCanvas canvas = blank_canvas(4, 2);
    const std::string expected = "\n\x1b[30;41m   \n   ";
    EXPECT_EQ(coloured_frame(canvas), expected);
    EXPECT_EQ(coloured_frame(canvas), expected);
}

TEST(CanvasShow, ColouredSequenceOnlyWhereThePairChanges)
{
    OwnedCanvas canvas = blank_canvas(4, 2);
    canvas_draw_text(canvas, 0, 0, "..-X\n-+-X");
    EXPECT_EQ(coloured_frame(canvas), "\n\x1b[36;47m..\x1b[35;46m-\n-\x1b[33;44m+\x1b[35;46m-");
}

TEST(CanvasShow, ColourPairsFollowTheSignedCode)
{
    struct Case { int code, foreground, background; } cases[] = {
        {' ', 30, 41}, {'.', 36, 47}, {'-', 35, 46}, {'+', 33, 44}, {'O', 37, 40}, {'A', 31, 42},
        {0xE9, 23, 34}, {0xFF, 29, 40}, {0x80, 30, 33}, {0, 30, 41}, {127, 37, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        OwnedCanvas canvas = blank_canvas(2, 1);
        canvas_plot(canvas, 0, 0, c.code);
        const std::string expected = "\n\x1b[" + std::to_string(c.foreground) + ";" + std::to_string(c.background) +
                                     "m" + std::string(1, static_cast<char>(c.code));
        EXPECT_EQ(coloured_frame(canvas), expected);
    }
}
