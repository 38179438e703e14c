// The evaluation against the per-term loop that defines it.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "per_term_series.hpp"
#include "series.hpp"

namespace {

constexpr std::int64_t largest_count = 2147483647;

void PerTermLoop(benchmark::State& state)
{
	for (auto _ : state) {
		auto count = static_cast<std::int32_t>(state.range(0));
		benchmark::DoNotOptimize(count);
		benchmark::DoNotOptimize(per_term_sum(count));
	}
}

void Evaluation(benchmark::State& state)
{
	series::x = 1.0f;
	series::n = static_cast<std::int32_t>(state.range(0));
	for (auto _ : state) {
		series::evaluate();
		benchmark::DoNotOptimize(series::z);
	}
}

}  // namespace

BENCHMARK(PerTermLoop)->RangeMultiplier(1 << 10)->Range(1, 1 << 20)->Arg(1 << 24);
BENCHMARK(PerTermLoop)->Arg(largest_count)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Evaluation)
        ->RangeMultiplier(1 << 10)
        ->Range(1, 1 << 20)
        ->Arg(1 << 24)
        ->Arg(largest_count);

BENCHMARK_MAIN();
