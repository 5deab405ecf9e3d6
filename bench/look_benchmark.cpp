// The cost of the monitor look on the processor, a frame at a time, at the sizes a window takes.
// In the widest lane set the processor has, or in the one EMBERGLASS_LANES names.
//   EMBERGLASS_LANES=sse2 build/release/bench/emberglass_look_benchmarks --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "basics/lane_sets.h"
#include "platform/look/crt_look.h"

namespace {

using namespace emberglass;

void MonitorLook(benchmark::State& state)
{
    const auto width = static_cast<int>(state.range(0));
    const int height = width * 3 / 4;
    // Every index in bands, through a palette of ramps: what a frame costs does not depend on it.
    std::array<std::uint8_t, screen_bytes> frame{};
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<std::uint8_t>(i % screen_width + i / screen_width);
    }
    std::array<std::uint8_t, platform::dac_entries * 3> dac{};
    for (std::size_t i = 0; i < dac.size(); ++i) {
        dac[i] = static_cast<std::uint8_t>((i * 7) % 64);
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    platform::look::CrtLook look;
    for (auto _ : state) {
        look.render(frame, dac, width, height, pixels, static_cast<std::size_t>(width));
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MonitorLook)->Arg(640)->Arg(960)->Arg(1280)->Arg(1920)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (const char* lanes = std::getenv("EMBERGLASS_LANES"); lanes != nullptr && *lanes != '\0') {
        if (const std::optional<std::string> problem = emberglass::choose_lane_set(lanes)) {
            std::fprintf(stderr, "%s\n", problem->c_str());
            return 2;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
