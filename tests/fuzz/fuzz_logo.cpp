// SPDX-License-Identifier: MIT
// fuzz_logo.cpp - libFuzzer target: arbitrary bytes as the logo file.
//
// The bytes are written to a scratch file, which then goes the way of the
// logo: file_size and file_read_all, the text measures, the scene's placement
// (scene_build with that file) and the transparent blit at the placed
// position swayed to both extremes and to the middle, and at coordinates near
// the ends of 32 bits. Besides crashes and undefined behaviour (the
// sanitizers), every run is checked against a model written from the
// contracts:
//   - the text read is the file's bytes followed by a NUL, no reason given;
//   - length, widest line and line count are those of the bytes before the
//     first NUL;
//   - logo_x = width / 2 - widest / 2 and logo_y = height / 3 - lines / 2;
//   - the blit changes exactly the cells that the plain text changes;
//   - scene_draw and scene_advance run at both sway extremes, the middle
//     and the last position, from which the sway wraps to 0.
#include "canvas.h"
#include "scene.h"
#include "scene_tables.h"
#include "text_file.h"
#include "../plain_paths.h"
#include "../test_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();

constexpr std::int32_t sway_count = static_cast<std::int32_t>(std::size(sway_table));

// The sway positions that hold the largest and the smallest sway first, and
// the first one without sway.
std::int32_t sway_right_position = 0;
std::int32_t sway_left_position = 0;
std::int32_t sway_middle_position = 0;

struct CanvasSize {
    std::int32_t width;
    std::int32_t height;
};
// The smallest canvas, odd and even sizes, and the menu's usual ones.
constexpr CanvasSize canvas_sizes[] = {{1, 1}, {7, 3}, {40, 24}, {80, 25}};
constexpr std::size_t canvas_count = std::size(canvas_sizes);

char logo_path[64];
int logo_fd = -1;
Canvas* canvases[canvas_count];
Canvas* models[canvas_count];   // the plain text's canvases, one beside each

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "logo invariant broken: %s\n", what);
    std::abort();
}

// The file now holds exactly these bytes.
void write_logo_file(const std::uint8_t* data, std::size_t size)
{
    if (ftruncate(logo_fd, 0) != 0)
        fail("cannot empty the scratch file");
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(logo_fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            fail("cannot write the scratch file");
        done += static_cast<std::size_t>(n);
    }
}

// The measures of the text before the first NUL, by the contract.
struct Measures {
    std::int32_t length;
    std::int32_t widest;
    std::int32_t lines;
};

Measures measure(const std::uint8_t* data, std::size_t size)
{
    Measures m{0, 0, 1};
    std::int64_t current = 0;
    std::int64_t widest = 0;
    std::size_t i = 0;
    for (; i < size && data[i] != 0; ++i) {
        if (data[i] == '\n') {
            widest = current > widest ? current : widest;
            current = 0;
            ++m.lines;
        } else {
            ++current;
        }
    }
    m.length = static_cast<std::int32_t>(i);
    m.widest = static_cast<std::int32_t>(widest);
    return m;
}

// The transparent blit against the plain text on a canvas of the same size,
// both over a ground of '#' that shows which cells the blanks left alone.
void check_blit(Canvas* canvas, Canvas* model, std::int32_t x, std::int32_t y, const char* text)
{
    canvas_fill(canvas, '#');
    canvas_fill(model, '#');
    canvas_draw_text_transparent(canvas, x, y, text);
    plain_text(model, x, y, text, true);
    if (canvas->cells != model->cells)
        fail("the blit differs from the plain text");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The file is rewritten for every input: in memory (/dev/shm) when
    // TMPDIR does not say otherwise, which doubles the rate against a disk.
    // It is unlinked at once and reached through /proc/self/fd, so that not
    // even a crash leaves it behind.
    const char* dir = std::getenv("TMPDIR");
    if (!dir || std::strlen(dir) >= 32)
        dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    char created[64];
    std::snprintf(created, sizeof created, "%s/vornelle-logo-XXXXXX", dir);
    logo_fd = mkstemp(created);
    if (logo_fd < 0)
        fail("cannot create the scratch file");
    unlink(created);
    std::snprintf(logo_path, sizeof logo_path, "/proc/self/fd/%d", logo_fd);
    for (std::int32_t i = sway_count - 1; i >= 0; --i) {
        if (sway_table[i] >= sway_table[sway_right_position])
            sway_right_position = i;
        if (sway_table[i] <= sway_table[sway_left_position])
            sway_left_position = i;
        if (sway_table[i] == 0)
            sway_middle_position = i;
    }
    for (std::size_t i = 0; i < canvas_count; ++i) {
        canvases[i] = canvas_create();
        models[i] = canvas_create();
        if (!canvas_resize(canvases[i], canvas_sizes[i].width, canvas_sizes[i].height) ||
            !canvas_resize(models[i], canvas_sizes[i].width, canvas_sizes[i].height))
            fail("cannot size a canvas");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    write_logo_file(data, size);

    // The file read whole.
    if (file_size(logo_path) != static_cast<std::int32_t>(size))
        fail("file_size is not the number of bytes written");
    const char* reason = "unset";
    const std::vector<char> text = file_read_all(logo_path, &reason);
    if (reason != nullptr)
        fail("a readable file gave a reason");
    if (text.size() != size + 1 || text.back() != '\0' || (size > 0 && std::memcmp(text.data(), data, size) != 0))
        fail("the text is not the file's bytes and a NUL");

    // Its measures.
    const Measures m = measure(data, size);
    if (text_length(text.data()) != m.length)
        fail("text_length");
    if (text_widest_line(text.data()) != m.widest)
        fail("text_widest_line");
    if (text_line_count(text.data()) != m.lines)
        fail("text_line_count");

    // Placement and drawing on one of the canvases, chosen by the input.
    const std::size_t which = size % canvas_count;
    const CanvasSize& canvas_size = canvas_sizes[which];
    Canvas* canvas = canvases[which];
    current_canvas = canvas;
    const OwnedScene scene{scene_build(canvas, logo_path)};
    const std::int32_t logo_x = canvas_size.width / 2 - m.widest / 2;
    const std::int32_t logo_y = canvas_size.height / 3 - m.lines / 2;
    if (scene->logo_x != logo_x || scene->logo_y != logo_y)
        fail("logo placed away from width / 2 - widest / 2, height / 3 - lines / 2");
    if (scene->logo_text != text)
        fail("the scene holds another text than the file's");

    const char* logo = scene->logo_text.data();
    // The placed row at every column the sway reaches and past both ends of
    // 32 bits, then the placed column at rows past both ends and just above
    // the top (only the last line shows).
    for (std::int32_t x : {logo_x + sway_table[sway_right_position], logo_x, logo_x + sway_table[sway_left_position],
                           int32_max - 1, int32_min, -m.widest})
        check_blit(canvas, models[which], x, logo_y, logo);
    for (std::int32_t y : {int32_max - 1, int32_min, -m.lines + 1})
        check_blit(canvas, models[which], logo_x, y, logo);

    // The logo cut down to the canvas draws the cells of the whole text.
    const std::vector<char> cut = scene->logo_cut.text;
    for (std::int32_t position : {sway_right_position, sway_middle_position, sway_left_position, sway_count - 1}) {
        scene->sway_position = position;
        canvas_fill(canvas, ' ');
        scene_draw(scene);
        const std::vector<std::int8_t> drawn = canvas->cells;
        scene->logo_cut.text.clear();
        canvas_fill(canvas, ' ');
        scene_draw(scene);
        if (canvas->cells != drawn)
            fail("the logo cut down to the canvas draws other cells than the whole text");
        scene->logo_cut.text = cut;
        scene_advance(scene);
    }
    if (scene->sway_position != 0)
        fail("the sway did not wrap after its last position");
    return 0;
}
