// What the demo will make of an object, seen before it is run, through the demo's own core
// (preview/object_frames.h): a contact sheet of frames over a turn, as a PNG in the palette's
// colours, and how the object reads over a turn (how much of its outline shows the fire's cold
// rows, which faces never paint a pixel). Knows nothing of the command line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace emberglass::tools {

// The sheet's frames, numbered as the demo's --dump-frames numbers them: the fire has climbed the
// whole texture by frame 100, and the six frames lie a sixth of a turn about x apart.
inline constexpr std::array<int, 6> sheet_frames{100, 143, 186, 229, 272, 315};
inline constexpr int sheet_columns = 3;
// Each frame at the 4:3 shape of a monitor by whole rows, as the demo's clips are made: row r of
// a cell shows VGA row r * 5 / 6.
inline constexpr int cell_width = 320;
inline constexpr int cell_height = 240;

struct Sheet {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // palette indexes, row after row
};

// The sheet of the object whose .v10 bytes are `object` (one the demo loads): its frames in
// rows of sheet_columns, in order.
Sheet make_sheet(std::span<const std::uint8_t> object);

// The sheet as an 8-bit indexed PNG, its colours the palette's 6-bit intensities expanded to 8
// bits as the demo's pictures expand them. Throws Failure when the PNG cannot be made.
std::vector<std::uint8_t> sheet_png(const Sheet& sheet, const std::array<std::uint8_t, 768>& palette);

// The palette file at `path`: its 768 bytes, a shorter file's missing colours black, as the demo
// reads it. Throws Failure, one line with the path and the reason.
std::array<std::uint8_t, 768> read_palette(const std::string& path);

// The palette installed with v10tool (PREFIX/share/emberglass/fire2.pal beside PREFIX/bin), or
// "" when there is none.
std::string shipped_palette_path();

// Of the object's outline over a turn of the demo (frames 100 to 355), the share of pixels in
// colour 0: the fire's cold rows, black as the background.
double cold_share_over_a_turn(std::span<const std::uint8_t> object);

// What `info` says of it, as a fact ("label: text", as Inspection's facts are).
std::string cold_share_fact(double share);

}  // namespace emberglass::tools
