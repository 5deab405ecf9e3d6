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

namespace {

// The whole frame computed on this thread's copy of the state, and band `band` of `bands` of it
// painted and presented.
void compute_frame(int band, int bands)
{
    geometry::transform_vertices();
    geometry::rotate_normals();
    fire::update_fire();
    render::render_band(band, bands);
    render::finish_frame();
}

// With helper threads, every thread computes the whole frame on its own copy of the frame state
// (the mesh, the fire, the pose, the dirty rectangle, the lists of faces) and paints its own band
// of rows: every step is deterministic, so the copies stay the same, and the threads share no
// written byte but the rows they paint (lines written on one processor and read on another cost
// more here than computing them again). A helper copies the main thread's state when it has none
// that is in step: on its first frame, after prepare_frames or reset_core_state, and after frames
// the main thread drew alone.
struct FrameSource {
    const mesh::MeshStore* mesh = nullptr;
    const fire::FireState* fire = nullptr;
    ScreenRect dirty{};
    geometry::State pose{};  // angles and view: advance_angles changes them between frames
};

FrameSource source;               // written by the main thread before each round of jobs
// Changes with every change to the main thread's frame state outside the frame loop's steps.
std::uint64_t state_version = 0;

// The crew and version that the helpers' copies are of; crews are numbered from 1.
struct HelperCopies {
    std::uint64_t crew = 0;
    std::uint64_t version = 0;
    bool operator==(const HelperCopies&) const = default;
};
HelperCopies helpers_copied{};

void copy_main_state(int thread)
{
    if (thread == 0) {
        return;
    }
    mesh::mesh = *source.mesh;
    fire::fire = *source.fire;
    render::dirty_rect = source.dirty;
    render::triangle.texture = fire::fire.FireMap().data();
}

void compute_frame_on_thread(int thread)
{
    if (thread != 0) {
        geometry::state = source.pose;
    }
    compute_frame(thread, job_runner.threads);
}

}  // namespace

void run_frame()
{
    if (!has_helper_threads()) {
        compute_frame(0, 1);  // presents the frame on the screen
        ++state_version;
        return;
    }
    source.mesh = &mesh::mesh;
    source.fire = &fire::fire;
    source.dirty = render::dirty_rect;
    source.pose = geometry::state;
    if (helpers_copied != HelperCopies{job_runner.crew, state_version}) {
        job_runner.run(copy_main_state);
    }
    job_runner.run(compute_frame_on_thread);
    ++state_version;
    helpers_copied = {job_runner.crew, state_version};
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
    ++state_version;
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
    render::dirty_rect = {};
    ++state_version;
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
