// SPDX-License-Identifier: MIT
// scene.cpp - building, drawing and moving the intro's scene.
#include "scene.h"

#include "scene_tables.h"
#include "text_file.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>
#include <utility>

#include <unistd.h>

namespace {

// Replaces the ring set's default sequences with ones over the scene's tables
// and prepares its rings for them.
template <std::size_t XN, std::size_t YN, std::size_t SN>
void scene_ring_tables(RingSet* rings, const std::int32_t (&x)[XN], const std::int32_t (&y)[YN],
                       const std::int32_t (&spacing)[SN], char plot_char)
{
    // The three tables become the x, y and spacing sequences in that order, and ringset_prepare
    // runs only once the new sequences and the plot character are in place.
    ringset_take_sequences(rings, sequence_create_table(x), sequence_create_table(y), sequence_create_table(spacing));
    rings->plot_char = plot_char;
    ringset_prepare(rings);
}

// Cuts the logo placed at (logo_x, logo_y) down to the lines on the canvas's
// rows, each without the bytes that no sway puts on a column of the canvas.
// Byte i of a line lands on column logo_x + sway + i, so a byte is kept when
// 0 <= logo_x + sway + i < width for some sway of the table. Leaves the cut
// empty (the whole text is drawn) when memory runs out.
void scene_cut_logo(Scene* scene)
{
    // Taking the extremes over the whole table makes one cut serve every sway position, not only
    // the current one.
    const auto [least_sway, most_sway] = std::minmax_element(std::begin(sway_table), std::end(sway_table));
    const std::int64_t width = scene->canvas->width;
    const std::int64_t height = scene->canvas->height;
    // Byte i can reach column logo_x + most_sway + i at best, so bytes before skip never land on
    // the canvas; with logo_x -5 and most_sway 3, skip is 2. The sums are taken in 64 bits so that
    // int32 values cannot overflow.
    const std::int64_t skip = std::max<std::int64_t>(0, -(static_cast<std::int64_t>(scene->logo_x) + *most_sway));
    // Byte i is kept while logo_x + least_sway + i < width; with width 80, logo_x 70 and
    // least_sway -4, end is 14, so bytes 0 to 13 are kept.
    const std::int64_t end = width - (static_cast<std::int64_t>(scene->logo_x) + *least_sway);   // exclusive
    const std::int64_t first_row = std::max<std::int64_t>(0, scene->logo_y);
    SceneLogoCut& cut = scene->logo_cut;
    // The cut is reset before it is filled, so no field from an earlier cut survives.
    cut = SceneLogoCut{};
    try {
        // Row starts at logo_y, which may be negative: lines above row 0 are walked past but not
        // copied.
        std::int64_t row = scene->logo_y;
        // The loop stops at the canvas's last row, even when the logo has more lines.
        for (const char* line = scene->logo_text.data(); row < height; ++row) {
            const char* line_end = line;
            while (*line_end != '\0' && *line_end != '\n')
                ++line_end;
            if (row >= first_row) {
                // A newline goes only between kept lines, so the cut's first line starts at
                // cut.row.
                if (row > first_row)
                    cut.text.push_back('\n');
                const std::int64_t length = line_end - line;
                // A line no longer than skip, or one outside the window, stays as an empty line so
                // that the later lines keep their rows.
                if (skip < std::min(length, end))
                    cut.text.insert(cut.text.end(), line + skip, line + std::min(length, end));
            }
            // logo_text always ends in a NUL, added by scene_build_with_logo, so this walk stops
            // inside the buffer.
            if (*line_end == '\0')
                break;
            line = line_end + 1;
        }
        // A finished cut holds at least this NUL, so a non-empty text tells scene_draw that a cut
        // exists.
        cut.text.push_back('\0');
        cut.text.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        // An empty cut makes scene_draw fall back to the whole text.
        cut = SceneLogoCut{};
        return;
    }
    cut.column = static_cast<std::int32_t>(skip);
    cut.row = static_cast<std::int32_t>(first_row);
    // The placement and the canvas size are recorded so that scene_draw can tell when the cut no
    // longer fits them.
    cut.logo_x = scene->logo_x;
    cut.logo_y = scene->logo_y;
    cut.canvas_width = scene->canvas->width;
    cut.canvas_height = scene->canvas->height;
}

} // namespace

std::vector<char> scene_read_logo(const char* logo_path)
{
    const char* reason = nullptr;
    std::vector<char> logo_text = file_read_all(logo_path, &reason);
    if (reason == nullptr)
        return logo_text;
    // A user who started the program elsewhere learns where the file belongs.
    char directory[4096];
    // An absolute path already names its directory. When getcwd fails, for example because the
    // path is longer than the buffer, the plain message is written.
    if (logo_path[0] != '/' && getcwd(directory, sizeof directory) != nullptr)
        std::fprintf(stderr, "%s: %s; running without the logo (looked for in %s)\n", logo_path, reason, directory);
    else
        std::fprintf(stderr, "%s: %s; running without the logo\n", logo_path, reason);
    return logo_text;
}

Scene* scene_build(Canvas* canvas, const char* logo_path)
{
    return scene_build_with_logo(canvas, scene_read_logo(logo_path));
}

Scene* scene_build_with_logo(Canvas* canvas, std::vector<char> logo_text)
{
    Scene* scene = new Scene{};
    scene->canvas = canvas;

    scene->scroller = scroller_create();
    // The product is taken in 64 bits; a height of 24 puts the scroller on row 72 / 5 = 14.
    scene->scroller->y = static_cast<std::int32_t>(static_cast<std::int64_t>(canvas->height) * 3 / 5);
    Sequence* message = sequence_create();
    sequence_bind(message, scroll_message, 1, text_length(scroll_message), 1);
    scroller_take_sequences(scene->scroller, message, nullptr);

    scene->dots_ring_set = ringset_create();
    scene->dashes_ring_set = ringset_create();
    scene->pluses_ring_set = ringset_create();
    scene_ring_tables(scene->dots_ring_set, dots_x_table, dots_y_table, dots_spacing_table, '.');
    scene_ring_tables(scene->dashes_ring_set, dashes_x_table, dashes_y_table, dashes_spacing_table, '-');
    scene_ring_tables(scene->pluses_ring_set, pluses_x_table, pluses_y_table, pluses_spacing_table, '+');

    scene->logo_text = std::move(logo_text);
    // A text that already ends in NUL gets no second one.
    if (scene->logo_text.empty() || scene->logo_text.back() != '\0')
        scene->logo_text.push_back('\0');
    const std::int32_t widest = text_widest_line(scene->logo_text.data());
    const std::int32_t lines = text_line_count(scene->logo_text.data());
    scene->logo_x = canvas->width / 2 - widest / 2;
    scene->logo_y = canvas->height / 3 - lines / 2;
    scene->sway_position = 0;
    scene_cut_logo(scene);
    return scene;
}

void scene_draw(Scene* scene)
{
    ringset_draw(scene->dots_ring_set);
    ringset_draw(scene->dashes_ring_set);
    ringset_draw(scene->pluses_ring_set);
    // The current sway shifts the whole logo; the cut's column is then added on top of it.
    const std::int32_t logo_x = scene->logo_x + sway_table[scene->sway_position];
    const SceneLogoCut& cut = scene->logo_cut;
    // The cut is used only while it matches the current placement and canvas size. Otherwise the
    // whole text is drawn, which clipping makes cost more but which gives the same cells.
    if (!cut.text.empty() && cut.logo_x == scene->logo_x && cut.logo_y == scene->logo_y &&
        cut.canvas_width == scene->canvas->width && cut.canvas_height == scene->canvas->height)
        canvas_draw_text_transparent(scene->canvas, logo_x + cut.column, cut.row, cut.text.data());
    else
        canvas_draw_text_transparent(scene->canvas, logo_x, scene->logo_y, scene->logo_text.data());
    scroller_draw(scene->scroller);
}

void scene_destroy(Scene* scene)
{
    ringset_destroy(scene->dots_ring_set);
    ringset_destroy(scene->dashes_ring_set);
    ringset_destroy(scene->pluses_ring_set);
    scroller_destroy(scene->scroller);
    delete scene;
}

void scene_advance(Scene* scene)
{
    // The position wraps at the table's length, so it always stays a valid index into sway_table.
    scene->sway_position = (scene->sway_position + 1) % static_cast<std::int32_t>(std::size(sway_table));
    scroller_advance(scene->scroller);
    ringset_advance(scene->dots_ring_set);
    ringset_advance(scene->dashes_ring_set);
    ringset_advance(scene->pluses_ring_set);
}
