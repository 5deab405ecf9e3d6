// The cost of one frame and of its stages, with the shipped objects, in the widest lane set the
// processor has or in the one EMBERGLASS_LANES names, as the program takes it.
//   EMBERGLASS_LANES=sse2 build/release/bench/emberglass_benchmarks --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/demo.h"
#include "basics/lane_sets.h"
#include "fire/fire.h"
#include "geometry/transform.h"
#include "mesh/normals.h"
#include "mesh/object_format.h"
#include "render/faces.h"
#include "render/frame.h"
#include "render/rasterizer.h"

namespace {

using namespace emberglass;

// The demo's state as the frame loop starts with an asset, its fire grown for 100 frames.
std::unique_ptr<app::FrameState> prepare(const std::string& object)
{
    std::ifstream file(std::string(EMBERGLASS_ASSETS) + "/" + object, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    app::reset_core_state();
    auto frame = std::make_unique<app::FrameState>();
    if (!mesh::parse_object(bytes, frame->mesh).ok) {
        std::abort();
    }
    mesh::compute_normals(frame->mesh);
    app::prepare_frames(*frame);
    for (int i = 0; i < 100; ++i) {
        fire::update_fire(frame->fire);
    }
    return frame;
}

void WholeFrame(benchmark::State& state, const char* object)
{
    const auto frame = prepare(object);
    for (auto _ : state) {
        app::advance_angles(frame->pose);
        app::run_frame(*frame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(WholeFrame, torus, "torus.v10");
BENCHMARK_CAPTURE(WholeFrame, sphere, "sphere.v10");
BENCHMARK_CAPTURE(WholeFrame, cube, "cube.v10");

void FireGeneration(benchmark::State& state)
{
    const auto frame = prepare("torus.v10");
    for (auto _ : state) {
        fire::update_fire(frame->fire);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FireGeneration);

void TransformAndNormals(benchmark::State& state)
{
    const auto frame = prepare("torus.v10");
    for (auto _ : state) {
        app::advance_angles(frame->pose);
        geometry::transform_vertices(frame->mesh, frame->pose, frame->frame_bounds, frame->dirty_rect);
        geometry::rotate_normals(frame->mesh, frame->pose);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TransformAndNormals);

void ComposeAndPresent(benchmark::State& state)
{
    const auto frame = prepare("torus.v10");
    app::advance_angles(frame->pose);
    geometry::transform_vertices(frame->mesh, frame->pose, frame->frame_bounds, frame->dirty_rect);
    geometry::rotate_normals(frame->mesh, frame->pose);
    for (auto _ : state) {
        render::render_frame(frame->mesh, frame->fire.block.data(), frame->frame_bounds, frame->dirty_rect,
                             frame->face_order, frame->paint_list, frame->back_buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ComposeAndPresent);

// One triangle of 25,600 pixels over half the screen, its texture swept diagonally as an
// environment map does: the cost of the span loop itself.
void LargeTriangle(benchmark::State& state)
{
    const auto frame = prepare("cube.v10");
    const render::TexTriangle triangle{10, 20, 120, 40, 60, 118, 0, 0, 319, 0, 0, 160, frame->fire.block.data()};
    for (auto _ : state) {
        render::draw_triangle(triangle, frame->back_buffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 319 * 160 / 2);  // pixels
}
BENCHMARK(LargeTriangle);

// Triangles of about 50 pixels, a torus's size: the cost of setting up edges and rows.
void SmallTriangles(benchmark::State& state)
{
    const auto frame = prepare("torus.v10");
    std::vector<render::TexTriangle> triangles;
    for (int i = 0; i < 256; ++i) {
        const int x = (i * 37) % 300, y = (i * 53) % 190;
        triangles.push_back({i % 128, (i * 3) % 128, (i * 5) % 128, (i * 7) % 128, (i * 11) % 128, (i * 13) % 128,
                             x, y, x + 12, y + 3 + i % 5, x + 2 + i % 7, y + 10, frame->fire.block.data()});
    }
    for (auto _ : state) {
        for (const render::TexTriangle& triangle : triangles) {
            render::draw_triangle(triangle, frame->back_buffer);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 256);  // triangles
}
BENCHMARK(SmallTriangles);

// The triangles of 64 torus frames in a row, as the painter hands them over (each frame's
// corners and its fans' triangles by their corners): the rasterizer alone on real work, too
// varied for the processor to learn its branches.
void TorusTriangles(benchmark::State& state)
{
    constexpr std::size_t frames = 64;
    const auto frame = prepare("torus.v10");
    std::vector<std::vector<render::ScreenCorner>> corners(frames);
    std::vector<std::vector<render::CornerIndexes>> triangles(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        app::advance_angles(frame->pose);
        app::run_frame(*frame);
        const render::PaintList& list = frame->paint_list;
        corners[n].assign(list.corners.begin(), list.corners.end());
        for (int f = 0; f < list.face_count; ++f) {
            const render::ListedFace& face = list.faces[static_cast<std::size_t>(f)];
            const auto vertex = [&](std::size_t k) { return list.corner_vertex[face.first_corner + k]; };
            for (std::size_t k = 2; k < face.corner_count; ++k) {
                triangles[n].push_back({vertex(0), vertex(k - 1), vertex(k)});
            }
        }
    }
    // Through one queue, as the painter draws them.
    const auto queue = std::make_unique<render::PixelQueue>();
    for (auto _ : state) {
        for (std::size_t n = 0; n < frames; ++n) {
            render::draw_triangles(corners[n].data(), triangles[n], frame->fire.block.data(), frame->back_buffer,
                                   *queue);
        }
        render::paint_queued_pixels(*queue, frame->back_buffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));  // frames
}
BENCHMARK(TorusTriangles);

// 300 visible faces whose keys rise with their index, or fall: the sort must not care much.
void SortFaces(benchmark::State& state, bool reverse)
{
    const auto frame = std::make_unique<app::FrameState>();
    mesh::MeshStore& mesh = frame->mesh;
    mesh.vertex_count = mesh::max_vertices;
    mesh.face_count = mesh::max_faces;
    for (int f = 0; f < mesh::max_faces; ++f) {
        auto& face = mesh.faces[static_cast<std::size_t>(f)];
        face.corner_count = 4;
        face.corners = {f, f + 1, (f * 7) % 600, f + 300};
        mesh.vertices[static_cast<std::size_t>(f)].depth = -1000 + (reverse ? -f : f);
        mesh.vertices[static_cast<std::size_t>(f + 300)].depth = -1000;
    }
    for (auto _ : state) {
        for (int f = 0; f < mesh::max_faces; ++f) {
            frame->face_order.visible_faces[static_cast<std::size_t>(f)] = f;
        }
        frame->face_order.visible_count = mesh::max_faces;
        render::sort_faces(mesh, frame->face_order);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(SortFaces, in_depth_order, false);
BENCHMARK_CAPTURE(SortFaces, in_reverse_depth_order, true);

}  // namespace

int main(int argc, char** argv)
{
    if (const char* lanes = std::getenv("EMBERGLASS_LANES"); lanes != nullptr && *lanes != '\0') {
        if (const std::optional<std::string> problem = choose_lane_set(lanes)) {
            std::fprintf(stderr, "emberglass_benchmarks: %s\n", problem->c_str());
            return 2;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
