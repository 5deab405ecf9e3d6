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

// With helper threads, frames are computed ahead, each whole on one helper: a round of jobs
// computes one frame per helper, each on its thread's own copy of the frame state (the mesh, the
// fire, the pose, the dirty rectangle, the lists of faces, the back buffer), while the main thread
// presents the frames of the round before, one per call, in order. Every step is deterministic,
// so a frame computed on a copy is the frame of one thread; the frames ahead are computed for the
// poses that advance_angles gives, and are dropped when the loop turns otherwise. The main
// thread's state follows the frames it presents (their fire generations and rectangles), so it
// is always that of the last frame shown. During a round the threads share nothing written but
// their entries in the round's frames (lines written on one processor and read on another cost
// more here than most of the work).
constexpr int most_frames_ahead = 64;

struct FrameAhead {
    render::ComposedFrame composed{};  // in a buffer of the thread that computed it
    ScreenRect dirty{};                // the rectangle the frame after it starts from
};

struct Round {
    std::int64_t frame = 0;  // the frames before its first one (the fire generations)
    int frames = 0;          // one per helper
    // Where the first frame's rectangle comes from: the main thread's, or the bounds of the frame
    // before, in `pose_before`.
    bool after_main = true;
    ScreenRect main_dirty{};
    geometry::State pose_before{};
    std::array<geometry::State, most_frames_ahead> poses{};
    std::array<FrameAhead, most_frames_ahead> frames_ahead{};
};

// Two rounds: one presented while the other is computed.
std::array<Round, 2> rounds{};
int computing = 0;  // the round the helpers compute: written before each round of jobs

// What the helpers copy when their state is not of the main thread's.
const mesh::MeshStore* main_mesh = nullptr;
const fire::FireState* main_fire = nullptr;
std::int64_t main_frames = 0;

// The frames this thread's state has been through (its fire's generations).
thread_local constinit std::int64_t frames_done = 0;

// Where a helper keeps the frames it composed, one per round of the two.
struct KeptFrames {
    std::array<std::array<std::uint8_t, screen_bytes>, 2> pixels{};
};
thread_local constinit KeptFrames kept{};

// Changes with every change to the main thread's frame state outside the frame loop's steps.
std::uint64_t state_version = 0;

// The rounds in hand; crews are numbered from 1.
struct Pipeline {
    std::uint64_t crew = 0;
    std::uint64_t version = 0;
    int presenting = -1;           // the round being presented, or none
    int next = 0;                  // its next frame to present
    void (*wait)() = nullptr;      // the round in flight's, until it has been waited for
};
Pipeline pipeline{};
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
    mesh::mesh = *main_mesh;
    fire::fire = *main_fire;
    frames_done = main_frames;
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

// The rectangle a frame starts from: the clipped bounds of the frame before, in `pose`.
void start_after(const geometry::State& pose)
{
    set_pose(pose);
    geometry::transform_vertices();
    render::dirty_rect = render::clipped_to_screen(geometry::state.frame_bounds);
}

// Helper `thread`'s frame of the round being computed.
void compute_frame_ahead(int thread)
{
    Round& round = rounds[static_cast<std::size_t>(computing)];
    const int k = thread - 1;
    if (k < 0 || k >= round.frames) {
        return;  // the main thread presents meanwhile
    }
    const std::int64_t frame = round.frame + 1 + k;
    assert(frames_done < frame);
    while (frames_done < frame - 1) {
        fire::update_fire();  // the generations of the frames before it
        ++frames_done;
    }
    if (k > 0) {
        start_after(round.poses[static_cast<std::size_t>(k - 1)]);
    } else if (round.after_main) {
        render::dirty_rect = round.main_dirty;
    } else {
        start_after(round.pose_before);
    }
    set_pose(round.poses[static_cast<std::size_t>(k)]);
    compute_frame();
    const render::ComposedFrame composed = render::compose_frame();
    round.frames_ahead[static_cast<std::size_t>(k)] = {
        render::keep_composed(composed, kept.pixels[static_cast<std::size_t>(computing)].data()), render::dirty_rect};
}

// Starts computing round `index`, the frames after `before` (the main thread's state when none).
void start_round(int index, const Round* before)
{
    Round& round = rounds[static_cast<std::size_t>(index)];
    round.frames = std::min(job_runner.threads - 1, most_frames_ahead);
    if (before == nullptr) {
        round.frame = frames_done;
        round.after_main = true;
        round.main_dirty = render::dirty_rect;
        round.poses[0] = geometry::state;
    } else {
        round.frame = before->frame + before->frames;
        round.after_main = false;
        round.pose_before = before->poses[static_cast<std::size_t>(before->frames - 1)];
        round.poses[0] = advanced(round.pose_before);
    }
    for (std::size_t k = 1; k < static_cast<std::size_t>(round.frames); ++k) {
        round.poses[k] = advanced(round.poses[k - 1]);
    }
    computing = index;
    pipeline.wait = job_runner.wait;
    job_runner.start(compute_frame_ahead);
}

void wait_for_round()
{
    if (pipeline.wait != nullptr) {
        pipeline.wait();
        pipeline.wait = nullptr;
    }
}

// Presents the next frame of the round being presented, and takes its state: the fire grows by
// its generation, the rectangle is its.
void present_next()
{
    const Round& round = rounds[static_cast<std::size_t>(pipeline.presenting)];
    const FrameAhead& frame = round.frames_ahead[static_cast<std::size_t>(pipeline.next)];
    render::present_frame(frame.composed);
    set_pose(round.poses[static_cast<std::size_t>(pipeline.next)]);
    fire::update_fire();
    ++frames_done;
    render::dirty_rect = frame.dirty;
    ++pipeline.next;
}

}  // namespace

void run_frame()
{
    const bool in_hand = pipeline.presenting >= 0 && pipeline.crew == job_runner.crew &&
                         pipeline.version == state_version && has_helper_threads();
    if (in_hand) {
        if (pipeline.next == rounds[static_cast<std::size_t>(pipeline.presenting)].frames) {
            // All shown: the round in flight comes next, and the one after it starts.
            wait_for_round();
            const int done = pipeline.presenting;
            pipeline.presenting = 1 - done;
            pipeline.next = 0;
            start_round(done, &rounds[static_cast<std::size_t>(pipeline.presenting)]);
        }
        const Round& round = rounds[static_cast<std::size_t>(pipeline.presenting)];
        if (same_pose(geometry::state, round.poses[static_cast<std::size_t>(pipeline.next)])) {
            present_next();
            return;
        }
    }
    // No frames in hand for this pose: the helpers finish what they have, and their copies,
    // which went ahead of the frames shown, are taken again.
    wait_for_round();
    if (pipeline.presenting >= 0 && pipeline.version == state_version) {
        ++state_version;
    }
    pipeline = {};
    if (!has_helper_threads()) {
        compute_frame();
        render::render_frame();  // presents the frame on the screen
        ++state_version;
        return;
    }
    if (helpers_copied != HelperCopies{job_runner.crew, state_version}) {
        main_mesh = &mesh::mesh;
        main_fire = &fire::fire;
        main_frames = frames_done;
        job_runner.run(copy_main_state);
        helpers_copied = {job_runner.crew, state_version};
    }
    // The first round is waited for, the second computed while the first is shown.
    start_round(0, nullptr);
    wait_for_round();
    start_round(1, &rounds[0]);
    pipeline.crew = job_runner.crew;
    pipeline.version = state_version;
    pipeline.presenting = 0;
    present_next();
}

void advance_angles()
{
    set_pose(advanced(geometry::state));
}

// The rasterizer reads its texture block from the start of the fire's block.
static_assert(sizeof(fire::FireState::block) >= render::texture_block_bytes);

void prepare_frames()
{
    wait_for_round();  // the helpers read the tables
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
    wait_for_round();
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
