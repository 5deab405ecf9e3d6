#include "app/demo.h"

#include <algorithm>
#include <array>
#include <cassert>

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

// With helper threads, frames are computed ahead, one whole frame per thread: a round of jobs
// computes as many frames as there are threads, each on its thread's own copy of the frame state
// (the mesh, the fire, the pose, the dirty rectangle, the lists of faces, the back buffer), and
// the main thread then presents them one per call, in order. Every step is deterministic, so a
// frame computed on a copy is the frame of one thread; the frames ahead are computed for the
// poses that advance_angles gives, and are dropped when the loop turns otherwise. During a round
// the threads share nothing written but their entries in frames_ahead (lines written on one
// processor and read on another cost more here than most of the work).
constexpr int most_frames_ahead = 64;

struct Round {
    // The main thread's state, for helpers whose copies are not of it.
    const mesh::MeshStore* mesh = nullptr;
    const fire::FireState* fire = nullptr;
    std::int64_t frame = 0;  // the frames the main thread's state has been through
    ScreenRect dirty{};      // and the rectangle its next frame starts from
    int frames = 0;          // the round's frames, after `frame`
    std::array<geometry::State, most_frames_ahead> poses{};
};

struct FrameAhead {
    render::ComposedFrame composed{};  // in the back buffer of the thread that computed it
    ScreenRect dirty{};                // the rectangle the frame after it starts from
};

Round round;  // written by the main thread before each round of jobs, read by all in it
// The main thread's fire when the round began: the frames ahead may be dropped after some of
// them were presented, and the fire goes back to the last one presented from here.
fire::FireState fire_at_round_start{};
std::array<FrameAhead, most_frames_ahead> frames_ahead{};  // frame k of the round by its thread

// The frames this thread's state has been through (its fire's generations).
thread_local constinit std::int64_t frames_done = 0;

// Changes with every change to the main thread's frame state outside the frame loop's steps.
std::uint64_t state_version = 0;

// What the helpers' copies and the frames ahead are of; crews are numbered from 1.
struct Ahead {
    std::uint64_t crew = 0;
    std::uint64_t version = 0;
    int count = 0;  // frames of the last round
    int next = 0;   // the next of them to present
};
Ahead ahead{};
struct HelperCopies {
    std::uint64_t crew = 0;
    std::uint64_t version = 0;
    bool operator==(const HelperCopies&) const = default;
};
HelperCopies helpers_copied{};

void compute_frame()
{
    geometry::transform_vertices();
    geometry::rotate_normals();
    fire::update_fire();
    ++frames_done;
}

void copy_main_state(int thread)
{
    if (thread == 0) {
        return;
    }
    mesh::mesh = *round.mesh;
    fire::fire = *round.fire;
    frames_done = round.frame;
    render::triangle.texture = fire::fire.FireMap().data();
}

// The pose of the frame after one in `pose`, as the frame loop turns it.
geometry::State advanced(geometry::State pose)
{
    pose.angle_x = advance_angle(pose.angle_x, angle_step_x);
    pose.angle_y = advance_angle(pose.angle_y, angle_step_y);
    pose.angle_z = advance_angle(pose.angle_z, angle_step_z);
    return pose;
}

bool same_pose(const geometry::State& a, const geometry::State& b)
{
    return a.angle_x == b.angle_x && a.angle_y == b.angle_y && a.angle_z == b.angle_z && a.view_x == b.view_x &&
           a.view_y == b.view_y && a.view_z == b.view_z;
}

void set_pose(const geometry::State& pose)
{
    geometry::state.angle_x = pose.angle_x;
    geometry::state.angle_y = pose.angle_y;
    geometry::state.angle_z = pose.angle_z;
    geometry::state.view_x = pose.view_x;
    geometry::state.view_y = pose.view_y;
    geometry::state.view_z = pose.view_z;
}

// Frame `k` of the round; the main thread takes the last one, so that its state ends as one
// thread's would after the round's frames.
void compute_frame_ahead(int thread)
{
    const int k = thread == 0 ? round.frames - 1 : thread - 1;
    if (k < 0 || k >= round.frames) {
        return;
    }
    const std::int64_t frame = round.frame + 1 + k;
    while (frames_done < frame - 1) {
        fire::update_fire();  // the generations of the frames before it
        ++frames_done;
    }
    // The rectangle this frame starts from: the main thread's for the first, the last frame's
    // bounds for the others.
    if (k == 0) {
        render::dirty_rect = round.dirty;
    } else {
        set_pose(round.poses[static_cast<std::size_t>(k - 1)]);
        geometry::transform_vertices();
        render::dirty_rect = render::clipped_to_screen(geometry::state.frame_bounds);
    }
    set_pose(round.poses[static_cast<std::size_t>(k)]);
    compute_frame();
    const render::ComposedFrame composed = render::compose_frame();
    frames_ahead[static_cast<std::size_t>(k)] = {composed, render::dirty_rect};
}

void present_ahead()
{
    const FrameAhead& frame = frames_ahead[static_cast<std::size_t>(ahead.next)];
    render::present_frame(frame.composed);
    set_pose(round.poses[static_cast<std::size_t>(ahead.next)]);
    ++ahead.next;
}

// The frames ahead are of no use (the loop turned otherwise, or the threads changed): the main
// thread's state goes back to that after the last frame presented.
void return_to_last_presented()
{
    const int presented = ahead.next;  // at least the first: a round presents it at once
    assert(presented > 0);
    fire::fire = fire_at_round_start;
    for (int k = 0; k < presented; ++k) {
        fire::update_fire();
    }
    render::dirty_rect = frames_ahead[static_cast<std::size_t>(presented - 1)].dirty;
    frames_done = round.frame + presented;
    ++state_version;  // the helpers' copies are ahead of it
}

}  // namespace

void run_frame()
{
    if (ahead.next < ahead.count && ahead.version == state_version) {
        if (ahead.crew == job_runner.crew && has_helper_threads() &&
            same_pose(geometry::state, round.poses[static_cast<std::size_t>(ahead.next)])) {
            present_ahead();
            return;
        }
        return_to_last_presented();
    }
    ahead = {};
    if (!has_helper_threads()) {
        compute_frame();
        render::render_frame();  // presents the frame on the screen
        ++state_version;
        return;
    }
    round.mesh = &mesh::mesh;
    round.fire = &fire::fire;
    round.frame = frames_done;
    round.dirty = render::dirty_rect;
    round.frames = std::min(job_runner.threads, most_frames_ahead);
    round.poses[0] = geometry::state;
    for (std::size_t k = 1; k < static_cast<std::size_t>(round.frames); ++k) {
        round.poses[k] = advanced(round.poses[k - 1]);
    }
    fire_at_round_start = fire::fire;
    if (helpers_copied != HelperCopies{job_runner.crew, state_version}) {
        job_runner.run(copy_main_state);
        helpers_copied = {job_runner.crew, state_version};
    }
    job_runner.run(compute_frame_ahead);
    ahead = {job_runner.crew, state_version, round.frames, 0};
    present_ahead();
}

void advance_angles()
{
    set_pose(advanced(geometry::state));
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
