// `convert`'s steps from a model file to an object the demo loads and shows well, in order: read
// every polygon; merge coincident vertices; drop duplicate and degenerate faces; centre and scale;
// split faces the format cannot hold; simplify when there are too many; round to whole units (and
// clean up what rounding breaks); wind every face outward. All of them after the file is read
// run in one child process within one ceiling of memory and processor time (bounded.h), so that
// no model, however it is made, takes more of either; in the web page the page's worker is that
// child. The steps themselves are in import, model, triangulate, simplify, rounding and
// orientation; this file runs them and reports each. Knows nothing of the command line.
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

// The stages the work marks as it goes, so that a conversion cut off by a bound says at which.
enum ConversionStage : int { importing = 1, preparing, simplifying, finishing };

// Far more than the models worth making into an object of 300 faces need (a million
// triangles), far less than a machine has.
inline constexpr Bounds conversion_bounds{std::size_t{512} << 20, 5, std::chrono::milliseconds(15000)};

// The model file at `path` made into an object. Throws Failure, one line naming `path`, when the
// model cannot be read or made to fit, or the conversion runs out of memory or time or crashes.
Conversion convert_model(const std::string& path, const ConversionOptions& options,
                         const Bounds& bounds = conversion_bounds);

// Every step from `file`, the bytes read_model read from `path`, to the object, in this process
// and with no bound of its own: the work of the bounded child, marking each stage as it begins.
// Throws Failure, one line naming `path`; the object is left for check_for_the_demo.
Conversion convert_bytes(const std::string& path, const std::vector<std::uint8_t>& file,
                         const ConversionOptions& options, const MarkStage& mark);

// The one line that refuses the model at `path` when its conversion ended at `stage` (0: none
// marked) by `ending`, which is not `finished`; `crash` says how a crash ended it.
std::string ending_refusal(const std::string& path, BoundedResult::Ending ending, int stage, const std::string& crash,
                           const Bounds& bounds);

// Decodes the conversion's bytes into its object as the demo's loader would; throws Failure when
// the loader would refuse them.
void check_for_the_demo(Conversion& conversion);

// What `convert` says once the object is written to `output`: each step's line, then "wrote
// OUTPUT: counts".
std::vector<std::string> conversion_report(const Conversion& conversion, const std::string& output);

// What `convert` says last: each of info's warnings about the object, as "warning: ...".
std::vector<std::string> conversion_warnings(const Object& object);

}  // namespace emberglass::tools
