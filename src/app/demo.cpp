/*
 * Drives the program from start to exit: it loads the object and palette, prepares the frame
 * state, then turns and draws the object until Escape is pressed. What a frame needs travels in
 * one FrameState, while the palettes, the trigonometry tables and the screen are shared globals.
 * prepare_frames must therefore run before the first run_frame, and again after reset_core_state.
 */
#include "app/demo.h"

#include <algorithm>

#include "display/palette.h"
#include "fire/fire.h"
#include "geometry/tables.h"
#include "geometry/transform.h"
#include "mesh/load_object.h"
#include "mesh/normals.h"
#include "platform/pc/pc.h"
#include "render/frame.h"
#include "render/rasterizer.h"

namespace emberglass::app {

// The rasterizer reads its texture block from the start of the fire's block.
static_assert(sizeof(fire::FireState::block) >= render::texture_block_bytes);

void advance_angles(geometry::Pose& pose)
{
    pose.angle_x = advance_angle(pose.angle_x, angle_step_x);
    pose.angle_y = advance_angle(pose.angle_y, angle_step_y);
    pose.angle_z = advance_angle(pose.angle_z, angle_step_z);
}

void prepare_frames(FrameState& frame)
{
    geometry::build_row_table();
    geometry::build_trig_tables();
    std::copy(render::Background.begin(), render::Background.end(), display::screen);
    // Clears two maps' worth of the block; bytes beyond them are left as they are.
    std::fill(frame.fire.block.begin(), frame.fire.block.begin() + 2 * fire::fire_bytes, std::uint8_t{0});
    frame.pose = {0, 0, 0, 0, 0, -1024};
}

void reset_core_state()
{
    // This also drops any stage observer held in the state, so one has to be set after the reset.
    state = {};
    display::palettes = {};
    geometry::tables = {};
    demo_frame = {};
}

// The observer may be null. Drawing comes last because it uses the projected vertices, the turned
// normals and the new fire; render_frame gets the observer itself, so no stage is reported here
// after it.
void run_frame(FrameState& frame, FrameStageObserver* observer)
{
    const auto ended = [observer](FrameStage stage) {
        if (observer != nullptr) {
            observer->stage_ended(stage);
        }
    };
    if (observer != nullptr) {
        observer->frame_begun();
    }
    geometry::transform_vertices(frame.mesh, frame.pose, frame.frame_bounds, frame.dirty_rect);
    ended(FrameStage::transform);
    geometry::rotate_normals(frame.mesh, frame.pose);
    ended(FrameStage::normals);
    fire::update_fire(frame.fire);
    ended(FrameStage::fire);
    // Presents the frame on the screen.
    render::render_frame(frame.mesh, frame.fire.block.data(), frame.frame_bounds, frame.dirty_rect,
                         frame.face_order, frame.paint_list, frame.back_buffer, observer);
}

void run_demo()
{
    FrameState& frame = demo_frame;
    bool quit = false;

    mesh::load_object(frame.mesh);
    display::load_palette();
    mesh::compute_normals(frame.mesh);
    display::set_graphics_mode();
    state.black_palette.fill(0);
    // Black goes in before anything is drawn, so the picture stays hidden until fade_in.
    display::set_palette(state.black_palette);
    prepare_frames(frame);

    // The first frame is drawn under the black palette and stands still while it fades in.
    run_frame(frame, state.stage_observer);
    display::fade_in(display::palettes.target_palette, fade_in_delay);

    while (!quit) {
        advance_angles(frame.pose);
        run_frame(frame, state.stage_observer);
        // At most one key per frame; only Escape has an effect.
        if (platform::key_waiting() && (platform::read_key() & 0xFF) == platform::escape_key) {
            quit = true;
        }
    }
}

int demo_main(int argc, char** argv)
{
    static_cast<void>(argc);
    static_cast<void>(argv);
    display::set_text_mode();
    run_demo();
    // Leaves graphics mode before the closing lines are written.
    display::set_text_mode();
    platform::console_write("Emberglass\n");
    platform::console_write("coded by Quorvane / Velmarch\n");
    return 0;
}

}  // namespace emberglass::app
