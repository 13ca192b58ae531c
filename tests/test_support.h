// SPDX-License-Identifier: MIT
// test_support.h - small helpers shared by the tests: owning handles for the
// engine's objects, canvases as rows of text, sets of lit cells, whole frames
// captured from a memory stream and scratch folders.
//
// Owning handles: every object a test makes is held by an Owned handle, which
// releases it when the handle leaves its scope, so that a failing ASSERT (it
// returns from the test) leaks nothing and no test writes a release call.
//
//   OwnedCanvas canvas = blank_canvas(80, 25);       // declared first, released last
//   OwnedScroller scroller{scroller_create()};       // binds to canvas, as ever
//   canvas_plot(canvas, 1, 2, '#');                  // a handle passes as its pointer
//   scroller->y = 3;
//   OwnedSequence text{sequence_create()};
//   sequence_bind(text, message, 1, length, 1);
//   scroller_take_sequences(scroller, text.hand_over(), nullptr);   // the scroller owns it now
//
// A handle moves but never copies, and converts to its pointer only while it
// is a named object: `Canvas* c = blank_canvas(4, 4);` does not compile, since
// the temporary handle would release the canvas at the end of the line. An
// object handed to an owner that takes it over (a Sequence to a RingSet or a
// Scroller) leaves its handle through hand_over() and is then the owner's to
// release; what an owner holds (a Scene's ring sets, a Scroller's font) is
// never put in a handle.
#pragma once

#include "canvas.h"
#include "ring_set.h"
#include "scene.h"
#include "scroller.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using Cell = std::pair<int, int>;   // (column, row)

// Releases a test canvas; the engine itself never releases one.
inline void canvas_release(Canvas* canvas)
{
    if (current_canvas == canvas)
        current_canvas = nullptr;
    delete canvas;
}

// Sole owner of one object of type T, released by Release when the handle
// leaves its scope or takes another object; null holds nothing.
template <typename T, void (*Release)(T*)>
class Owned {
public:
    Owned() = default;
    explicit Owned(T* object) : object_(object) {}
    Owned(Owned&& other) noexcept : object_(other.hand_over()) {}
    Owned& operator=(Owned&& other) noexcept
    {
        reset(other.hand_over());
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    operator T*() const& { return object_; }
    operator T*() const&& = delete;   // a temporary handle's pointer would dangle at once

    // Gives the object up unreleased, to an owner that takes it over.
    T* hand_over() { return std::exchange(object_, nullptr); }
    // Releases the object held, if any, and holds object instead.
    void reset(T* object = nullptr)
    {
        if (T* released = std::exchange(object_, object))
            Release(released);
    }

private:
    T* object_ = nullptr;
};

using OwnedCanvas = Owned<Canvas, canvas_release>;
using OwnedSequence = Owned<Sequence, sequence_destroy>;
using OwnedGlyphFont = Owned<GlyphFont, font_destroy>;
using OwnedRingSet = Owned<RingSet, ringset_destroy>;
using OwnedScroller = Owned<Scroller, scroller_destroy>;
using OwnedScene = Owned<Scene, scene_destroy>;

// A fresh canvas of the given size, filled with blanks (and current_canvas).
inline OwnedCanvas blank_canvas(int width, int height)
{
    OwnedCanvas canvas{canvas_create()};
    canvas_resize(canvas, width, height);
    return canvas;
}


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
    ~ScratchDir()
    {
        std::error_code ignored;   // a folder that cannot be removed is left in /tmp, not a failed test
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const char* name) const { return path + "/" + name; }
};
