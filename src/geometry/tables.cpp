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
        // Evaluated left to right in double precision, with this short value of pi: the
        // tables depend on it at the entries next to +-1.0 (they must come out as +-65536).
        const double radians = i * 360.0 * 0.0009765625 * 3.14159265 / 180.0;
        const double cosine = std::cos(radians) * 65536.0;
        const double sine = std::sin(radians) * 65536.0;
        tables.CosTable[static_cast<std::size_t>(i)] = static_cast<Fixed>(cosine);
        tables.SinTable[static_cast<std::size_t>(i)] = static_cast<Fixed>(sine);
    }
}

}  // namespace emberglass::geometry
