// `convert`'s steps from a model file to an object the demo loads and shows well, in order: read
// every polygon; merge coincident vertices; drop duplicate and degenerate faces; centre and scale;
// split faces the format cannot hold; simplify when there are too many; round to whole units (and
// clean up what rounding breaks); wind every face outward. All of them after the file is read
// run in one child process within one ceiling of memory and processor time (bounded.h), so that
// no model, however it is made, takes more of either. The steps themselves are in import, model,
// triangulate, simplify, rounding and orientation; this file runs them and reports each. Knows
// nothing of the command line or of the output file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bounded.h"
#include "object.h"

namespace emberglass::tools {

struct ConversionOptions {
    std::optional<double> scale;  // else scaled so that the farthest vertex lies `radius` out
    double radius = 350;
    bool keep_origin = false;
    bool triangulate_all = false;
};

struct Conversion {
    std::vector<std::string> report;  // one line for each step
    std::vector<std::uint8_t> bytes;  // the object as a .v10 file, which the demo accepts
    Object object;                    // what the demo loads from those bytes
};

// Far more than the models worth making into an object of 300 faces need (a million
// triangles), far less than a machine has.
inline constexpr Bounds conversion_bounds{std::size_t{512} << 20, 5, std::chrono::milliseconds(15000)};

// The model file at `path` made into an object. Throws Failure, one line naming `path`, when the
// model cannot be read or made to fit, or the conversion runs out of memory or time or crashes.
Conversion convert_model(const std::string& path, const ConversionOptions& options,
                         const Bounds& bounds = conversion_bounds);

}  // namespace emberglass::tools
