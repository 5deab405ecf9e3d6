#include "app/demo.h"

#include <algorithm>

#include "basics/jobs.h"
#include "display/palette.h"
#include "fire/fire.h"
#include "geometry/tables.h"
#include "geometry/transform.h"
#include "mesh/normals.h"
#include "mesh/load_object.h"
#include "platform/pc/pc.h"
#include "render/faces.h"
#include "render/frame.h"
#include "render/rasterizer.h"

namespace emberglass::app {

void run_frame()
{
    // The fire knows nothing of the mesh, so it may grow on another thread while the mesh turns.
    run_jobs(2, [](int job) {
        if (job == 0) {
            geometry::transform_vertices();
            geometry::rotate_normals();
        } else {
            fire::update_fire();
        }
    });
    render::render_frame();  // presents the frame on the screen
}

void advance_angles()
{
    geometry::State& pose = geometry::state;
    pose.angle_x = advance_angle(pose.angle_x, angle_step_x);
    pose.angle_y = advance_angle(pose.angle_y, angle_step_y);
    pose.angle_z = advance_angle(pose.angle_z, angle_step_z);
}

// The rasterizer reads its texture block from the start of the fire's block.
static_assert(sizeof(fire::FireState::block) >= render::texture_block_bytes);

void prepare_frames()
{
    geometry::build_row_table();
    geometry::build_trig_tables();
    render::triangle.texture = fire::fire.FireMap().data();
    std::copy(render::state.Background.begin(), render::state.Background.end(), display::screen);
    std::fill(fire::fire.block.begin(), fire::fire.block.begin() + 2 * fire::fire_bytes, std::uint8_t{0});
    geometry::State& pose = geometry::state;
    pose.angle_x = pose.angle_y = pose.angle_z = 0;
    pose.view_x = pose.view_y = 0;
    pose.view_z = -1024;
}

void reset_core_state()
{
    state = {};
    display::palettes = {};
    fire::fire = {};
    geometry::tables = {};
    geometry::state = {};
    mesh::mesh = {};
    render::state = {};
    render::face_order = {};
    render::triangle = {};
    render::paint_list = {};
}

void run_demo()
{
    bool quit = false;

    mesh::load_object();
    display::load_palette();
    mesh::compute_normals();
    display::set_graphics_mode();
    state.black_palette.fill(0);
    display::set_palette(state.black_palette);
    prepare_frames();

    // The first frame is drawn under the black palette and stands still while it fades in.
    run_frame();
    display::fade_in(display::palettes.target_palette, fade_in_delay);

    while (!quit) {
        advance_angles();
        run_frame();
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
    display::set_text_mode();
    platform::console_write("Emberglass\n");
    platform::console_write("coded by Quorvane / Velmarch\n");
    return 0;
}

}  // namespace emberglass::app
