#include "geometry/tables.h"

#include <cmath>

namespace emberglass::geometry {

void build_row_table()
{
    for (int y = 0; y < screen_height; ++y) {
        tables.RowOffset[static_cast<std::size_t>(y)] = y * screen_width;
    }
}

void build_trig_tables()
{
    for (int i = 0; i < angle_steps; ++i) {
        // The angle in the demo's own form: left to right in double precision, with pi to eight
        // places. Truncated to 16.16 it gives the same entry as the exact angle at every step
        // (the tests check all 1024), so the short value is kept only to stay the same formula.
        const double radians = i * 360.0 * 0.0009765625 * 3.14159265 / 180.0;
        const double cosine = std::cos(radians) * 65536.0;
        const double sine = std::sin(radians) * 65536.0;
        tables.CosTable[static_cast<std::size_t>(i)] = static_cast<Fixed>(cosine);
        tables.SinTable[static_cast<std::size_t>(i)] = static_cast<Fixed>(sine);
    }
}

}  // namespace emberglass::geometry
