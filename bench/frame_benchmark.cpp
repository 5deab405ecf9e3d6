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
#include "render/frame.h"
#include "render/rasterizer.h"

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

}  // namespace

BENCHMARK_MAIN();
