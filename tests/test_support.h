// SPDX-License-Identifier: MIT
// test_support.h - small helpers shared by the tests: canvases as rows of
// text, sets of lit cells, whole frames captured from a memory stream, the
// release of a test canvas, which the program itself never releases, and
// scratch folders.
#pragma once

#include "canvas.h"
#include "ring_set.h"
#include "scene.h"
#include "scroller.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using Cell = std::pair<int, int>;   // (column, row)

// The cells of canvas that hold character, as (column, row) pairs.
inline std::set<Cell> cells_with(const Canvas* canvas, int character)
{
    std::set<Cell> cells;
    for (int r = 0; r < canvas->height; ++r)
        for (int c = 0; c < canvas->width; ++c)
            if (canvas->cells[static_cast<std::size_t>(r) * canvas->width + c] == static_cast<std::int8_t>(character))
                cells.insert({c, r});
    return cells;
}

// The cells that are not blank.
inline std::set<Cell> inked_cells(const Canvas* canvas)
{
    std::set<Cell> cells;
    for (int r = 0; r < canvas->height; ++r)
        for (int c = 0; c < canvas->width; ++c)
            if (canvas->cells[static_cast<std::size_t>(r) * canvas->width + c] != ' ')
                cells.insert({c, r});
    return cells;
}

// Row r of the canvas as a string of its raw bytes.
inline std::string canvas_row(const Canvas* canvas, int r)
{
    const auto* row = canvas->cells.data() + static_cast<std::size_t>(r) * canvas->width;
    return std::string(reinterpret_cast<const char*>(row), static_cast<std::size_t>(canvas->width));
}

// The canvas as rows of text, for whole-picture comparisons.
inline std::vector<std::string> canvas_rows(const Canvas* canvas)
{
    std::vector<std::string> rows;
    for (int r = 0; r < canvas->height; ++r)
        rows.push_back(canvas_row(canvas, r));
    return rows;
}

inline std::int8_t cell_at(const Canvas* canvas, int c, int r)
{
    return canvas->cells[static_cast<std::size_t>(r) * canvas->width + c];
}

// A fresh canvas of the given size, filled with blanks (and current_canvas).
inline Canvas* blank_canvas(int width, int height)
{
    Canvas* canvas = canvas_create();
    canvas_resize(canvas, width, height);
    return canvas;
}

// Releases a test canvas; the engine itself never releases one.
inline void canvas_release(Canvas* canvas)
{
    if (current_canvas == canvas)
        current_canvas = nullptr;
    delete canvas;
}

// Everything that show writes for one call, captured through a memory stream.
template <typename Show>
std::string capture_stream(Show show)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&data, &size);
    show(stream);
    std::fclose(stream);
    std::string bytes(data, size);
    std::free(data);
    return bytes;
}

// A private folder under /tmp, removed with everything in it when the test
// leaves the scope; file(name) is a path inside it.
struct ScratchDir {
    std::string path;
    ScratchDir()
    {
        char name[] = "/tmp/vornelle-test-XXXXXX";
        const char* made = mkdtemp(name);
        path = made != nullptr ? made : "/nonexistent-scratch";
    }
    ~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const char* name) const { return path + "/" + name; }
};
