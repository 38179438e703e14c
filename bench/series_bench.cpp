// The evaluation against the per-term loop that defines it, and the reading of
// a long number.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "number_reading.hpp"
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

// x written with many digits, read from memory by the program's reading;
// reported per digit.
void ReadingLongNumber(benchmark::State& state)
{
	const auto digits = static_cast<std::size_t>(state.range(0));
	std::istringstream text("3." + std::string(digits, '1') + "e-5");
	text.imbue(with_standard_number_reading(std::locale::classic()));
	for (auto _ : state) {
		text.clear();
		text.seekg(0);
		float value = 0;
		text >> value;
		benchmark::DoNotOptimize(value);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(PerTermLoop)->RangeMultiplier(1 << 10)->Range(1, 1 << 20)->Arg(1 << 24);
BENCHMARK(PerTermLoop)->Arg(largest_count)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Evaluation)
        ->RangeMultiplier(1 << 10)
        ->Range(1, 1 << 20)
        ->Arg(1 << 24)
        ->Arg(largest_count);

BENCHMARK(ReadingLongNumber)->Arg(100)->Arg(1 << 20);

BENCHMARK_MAIN();
