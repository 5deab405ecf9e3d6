// The lookup tables built once at start-up: screen row offsets, and cosine and sine in
// 16.16 for 1024 angle steps per turn. Only the builders write them. Knows nothing of the mesh.
#pragma once

#include <array>
#include <cstdint>

#include "basics/fixed_point.h"
#include "basics/screen.h"

namespace emberglass::geometry {

inline constexpr int angle_steps = 1024;  // one full turn

struct LookupTables {
    std::array<std::int32_t, screen_height> RowOffset{};  // y * 320
    std::array<Fixed, angle_steps> CosTable{};            // -65536..65536
    std::array<Fixed, angle_steps> SinTable{};
};

inline constinit LookupTables tables{};

void build_row_table();
void build_trig_tables();

}  // namespace emberglass::geometry
