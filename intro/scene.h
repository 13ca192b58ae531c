// SPDX-License-Identifier: MIT
// scene.h - everything the intro's frames show, bottom layer first: three ring
// sets of '.', '-' and '+', the swaying logo and the big-font scroller.
//
//   std::vector<char> logo = scene_read_logo();   // before any output: a failure is told first
//   ...
//   Scene* scene = scene_build_with_logo(canvas, std::move(logo));   // canvas sized and current already
//   for (;;) { canvas_fill(canvas, ' '); scene_draw(scene); ...; scene_advance(scene); }
//
// The scene owns its drawables and the logo text; it refers to the driver's
// canvas and to constant tables. The intro builds it once and never releases
// it; scene_destroy is for those that build more than one (the tests).
#pragma once

#include "canvas.h"
#include "ring_set.h"
#include "scroller.h"

#include <cstdint>
#include <vector>

// The logo file, looked up in the current directory.
inline constexpr char scene_logo_file[] = "wideHRF.txt";

// The part of the logo that any sway can put on the canvas, cut once by
// scene_build so that a frame costs only the logo's visible cells; it stands
// for the whole logo only while the placement and the canvas size are those
// it was cut for.
struct SceneLogoCut {
    std::vector<char> text;       // the logo's lines on the canvas's rows, each cut to the sway's reach; empty: none
    std::int32_t column;          // column of text's lines from logo_x + sway: the bytes cut from each line's left
    std::int32_t row;             // canvas row of text's first line
    std::int32_t logo_x;          // the placement it was cut for
    std::int32_t logo_y;
    std::int32_t canvas_width;    // the canvas size it was cut for
    std::int32_t canvas_height;
};

// The intro's drawables and the state that moves them.
struct Scene {
    Canvas* canvas;                // the driver's canvas; not owned
    RingSet* dots_ring_set;        // rings of '.', drawn first; owned
    RingSet* dashes_ring_set;      // rings of '-'; owned
    RingSet* pluses_ring_set;      // rings of '+', drawn last of the rings; owned
    Scroller* scroller;            // the scroll message at 3/5 of the height, drawn on top; owned
    std::vector<char> logo_text;   // the logo file's bytes and a NUL; empty text without a logo
    std::int32_t logo_x;           // base column: width / 2 - widest line / 2
    std::int32_t logo_y;           // top row: height / 3 - line count / 2
    std::int32_t sway_position;    // index into sway_table, 0 to 177
    SceneLogoCut logo_cut;         // what of the logo any sway can put on the canvas; scene_build's
};

// The logo file's text for scene_build_with_logo. When the file cannot be read,
// writes one line to standard error naming the file, the reason and, for a
// relative path, the directory it was looked for in, and returns the empty text.
std::vector<char> scene_read_logo(const char* logo_path = scene_logo_file);
// Builds the scene on canvas, which must be current_canvas with its final size,
// with logo_text (a NUL-terminated text, possibly empty) as its logo.
Scene* scene_build_with_logo(Canvas* canvas, std::vector<char> logo_text);
// scene_build_with_logo with the text of scene_read_logo(logo_path).
Scene* scene_build(Canvas* canvas, const char* logo_path = scene_logo_file);
// Releases the scene and everything it owns; the canvas stays.
void scene_destroy(Scene* scene);
// Paints the rings, then the logo, then the scroller over what the canvas holds.
// The logo costs only its cells that any sway can put on the canvas: its rows
// above and below the canvas and its columns beyond the sway's reach were cut
// off once by the build. The whole text gives the same cells and is drawn
// when there was no memory for the cut or the placement has changed since.
void scene_draw(Scene* scene);
// Moves the sway, the scroller and the rings on by one frame.
void scene_advance(Scene* scene);

// The scroller's text: 40 blanks, the message, 28 blanks; one line of
// characters from the blank to 'y', all of which the glyph font draws.
extern const char scroll_message[];
