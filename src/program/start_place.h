// Where the demo runs and what it is told before it starts: the directory it lists (the object's,
// or the samples'), the name answered at its prompt, and the option paths made independent of
// that directory. Knows the file system and the command line, nothing of the demo.
#pragma once

#include <optional>
#include <string>

#include "program/options.h"

namespace emberglass {

struct StartPlace {
    std::string started_in;  // the directory the program was started in (absolute)
    std::string run_in;      // the directory the demo runs in; empty: where it was started
    std::string answer;      // the name answered at the prompt; empty: it is asked
    bool shipped_palette = false;  // no palette beside the object: options.palette_path is the shipped one
};

// The place for `options`; when the demo is to run elsewhere, its paths (--dump-frames, --record,
// --palette) are made absolute so that they still name the same files there. An object named on
// the command line with no palette beside it (one just converted, say) is shown with the shipped
// palette, which options.palette_path then names. An error text (for exit status 1) when the
// sample directory cannot be found.
std::optional<StartPlace> find_start_place(Options& options, std::string& error);

// Changes to place.run_in; an error text when it cannot.
bool enter_start_place(const StartPlace& place, std::string& error);

// The sample objects' directory: share/emberglass in the program's own prefix; empty if it does
// not have the samples.
std::string samples_directory();

}  // namespace emberglass
