// The cost of one frame and of its stages, with the shipped objects.
//   build/release/bench/emberglass_benchmarks --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/demo.h"
#include "fire/fire.h"
#include "geometry/transform.h"
#include "mesh/normals.h"
#include "mesh/object_format.h"
#include "render/faces.h"
#include "render/frame.h"
#include "render/rasterizer.h"
#if defined(EMBERGLASS_HAVE_JOB_CREW)
#include "platform/job_crew.h"
#endif

namespace {

using namespace emberglass;

// Loads an asset and brings the demo to the state it has when the frame loop starts.
void prepare(const std::string& object)
{
    std::ifstream file(std::string(EMBERGLASS_ASSETS) + "/" + object, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    app::reset_core_state();
    if (!mesh::parse_object(bytes, mesh::mesh).ok) {
        std::abort();
    }
    mesh::compute_normals();
    app::prepare_frames();
    for (int i = 0; i < 100; ++i) {
        fire::update_fire();  // a fire that has grown
    }
}

void WholeFrame(benchmark::State& state, const char* object)
{
    prepare(object);
    for (auto _ : state) {
        app::advance_angles();
        app::run_frame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(WholeFrame, torus, "torus.v10");
BENCHMARK_CAPTURE(WholeFrame, sphere, "sphere.v10");
BENCHMARK_CAPTURE(WholeFrame, cube, "cube.v10");

#if defined(EMBERGLASS_HAVE_JOB_CREW)
// The same with frames computed ahead on range(0) threads, as the program runs them.
void WholeFrameOnThreads(benchmark::State& state, const char* object)
{
    prepare(object);
    // range(0) threads computing frames, as --threads gives them, and the one that shows them.
    platform::JobCrew painters(static_cast<int>(state.range(0)) + 1);
    painters.take_core_jobs();
    for (auto _ : state) {
        app::advance_angles();
        app::run_frame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(WholeFrameOnThreads, torus, "torus.v10")->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
#endif

void FireGeneration(benchmark::State& state)
{
    prepare("torus.v10");
    for (auto _ : state) {
        fire::update_fire();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FireGeneration);

void TransformAndNormals(benchmark::State& state)
{
    prepare("torus.v10");
    for (auto _ : state) {
        app::advance_angles();
        geometry::transform_vertices();
        geometry::rotate_normals();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TransformAndNormals);

void ComposeAndPresent(benchmark::State& state)
{
    prepare("torus.v10");
    app::advance_angles();
    geometry::transform_vertices();
    geometry::rotate_normals();
    for (auto _ : state) {
        render::render_frame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ComposeAndPresent);

// One triangle of 25,600 pixels over half the screen, its texture swept diagonally as an
// environment map does: the cost of the span loop itself.
void LargeTriangle(benchmark::State& state)
{
    prepare("cube.v10");
    const render::TexTriangle triangle{10, 20, 120, 40, 60, 118, 0, 0, 319, 0, 0, 160, fire::fire.FireMap().data()};
    for (auto _ : state) {
        render::draw_triangle(triangle, render::state.BackBuffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 319 * 160 / 2);  // pixels
}
BENCHMARK(LargeTriangle);

// Triangles of about 50 pixels, a torus's size: the cost of setting up edges and rows.
void SmallTriangles(benchmark::State& state)
{
    prepare("torus.v10");
    std::vector<render::TexTriangle> triangles;
    for (int i = 0; i < 256; ++i) {
        const int x = (i * 37) % 300, y = (i * 53) % 190;
        triangles.push_back({i % 128, (i * 3) % 128, (i * 5) % 128, (i * 7) % 128, (i * 11) % 128, (i * 13) % 128,
                             x, y, x + 12, y + 3 + i % 5, x + 2 + i % 7, y + 10, fire::fire.FireMap().data()});
    }
    for (auto _ : state) {
        for (const render::TexTriangle& triangle : triangles) {
            render::draw_triangle(triangle, render::state.BackBuffer);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 256);  // triangles
}
BENCHMARK(SmallTriangles);

// 300 visible faces whose keys rise with their index, or fall: the sort must not care much.
void SortFaces(benchmark::State& state, bool reverse)
{
    app::reset_core_state();
    mesh::mesh.vertex_count = mesh::max_vertices;
    mesh::mesh.face_count = mesh::max_faces;
    for (int f = 0; f < mesh::max_faces; ++f) {
        auto& face = mesh::mesh.faces[static_cast<std::size_t>(f)];
        face.corner_count = 4;
        face.corners = {f, f + 1, (f * 7) % 600, f + 300};
        mesh::mesh.vertices[static_cast<std::size_t>(f)].depth = -1000 + (reverse ? -f : f);
        mesh::mesh.vertices[static_cast<std::size_t>(f + 300)].depth = -1000;
    }
    for (auto _ : state) {
        for (int f = 0; f < mesh::max_faces; ++f) {
            render::face_order.visible_faces[static_cast<std::size_t>(f)] = f;
        }
        render::face_order.visible_count = mesh::max_faces;
        render::sort_faces();
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(SortFaces, in_depth_order, false);
BENCHMARK_CAPTURE(SortFaces, in_reverse_depth_order, true);

}  // namespace

BENCHMARK_MAIN();
