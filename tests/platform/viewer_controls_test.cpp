// The one rule of the displays' own keys, which the window, the terminal and the page all obey.
#include "platform/viewer_controls.h"

#include <gtest/gtest.h>

#include <vector>

namespace emberglass::platform {
namespace {

TEST(ViewerControls, HoldAlwaysHoldsAndStepIsTheDisplaysOnlyWhileHeld)
{
    struct Case {
        const char* name;
        std::vector<ViewerKey> presses;
        std::vector<bool> taken;  // by the display, one for each press; the others reach the demo
        bool held;                // afterwards
        int steps;                // afterwards, to be taken
    };
    // In the fourth case the first two presses hold and let go, so the step that follows is left
    // to the demo. The third hold makes the last step the display's, which leaves one step to
    // take.
    const std::vector<Case> cases{
        {"a step with nothing held is the demo's key", {ViewerKey::step}, {false}, false, 0},
        {"hold, then two steps", {ViewerKey::hold, ViewerKey::step, ViewerKey::step}, {true, true, true}, true, 2},
        {"letting go drops the steps not taken", {ViewerKey::hold, ViewerKey::step, ViewerKey::hold}, {true, true, true},
         false, 0},
        {"held again, the step is the display's again",
         {ViewerKey::hold, ViewerKey::hold, ViewerKey::step, ViewerKey::hold, ViewerKey::step},
         {true, true, false, true, true}, true, 1},
        {"no key of the display's", {ViewerKey::hold, ViewerKey::none}, {true, false}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerControls viewer;
        std::vector<bool> taken;
        for (const ViewerKey key : c.presses) {
            // Ownership has to be asked before the press, because a hold key changes the state
            // that decides it. Both answers must agree, so that a caller may ask first and press
            // later.
            const bool owned = viewer.owns(key);
            taken.push_back(viewer.press(key));
            EXPECT_EQ(owned, taken.back());
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(viewer.held(), c.held);
        int steps = 0;
        // Each successful take_step uses up one pending step, so counting until it fails gives the
        // number that was waiting.
        while (viewer.take_step()) {
            ++steps;
        }
        EXPECT_EQ(steps, c.steps);
    }
}

TEST(ViewerControls, PInEitherCaseHoldsAndThePeriodSteps)
{
    EXPECT_EQ(viewer_key_of_character('p'), ViewerKey::hold);
    EXPECT_EQ(viewer_key_of_character('P'), ViewerKey::hold);
    EXPECT_EQ(viewer_key_of_character('.'), ViewerKey::step);
    // The control codes matter as well as the printable neighbours: 0x10 is what a terminal sends
    // for Ctrl-P, and it must not hold. The failure message prints the code as a number because
    // such characters are not readable.
    for (const char other : {'o', 'q', ',', ' ', '\x10', '\x1b'}) {
        EXPECT_EQ(viewer_key_of_character(other), ViewerKey::none) << int{other};
    }
}

}  // namespace
}  // namespace emberglass::platform
