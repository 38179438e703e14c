// The series evaluation on its own: z for given x and n.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "per_term_series.hpp"
#include "series.hpp"

namespace {

float evaluated(float factor, std::int32_t count)
{
	series::x = factor;
	series::n = count;
	series::evaluate();
	return series::z;
}

constexpr std::int32_t largest_count = std::numeric_limits<std::int32_t>::max();

struct Case {
	float x;
	std::int32_t n;
};

class NoTerms : public testing::TestWithParam<Case> {};

TEST_P(NoTerms, GiveZeroWithTheSignOfX)
{
	const float z = evaluated(GetParam().x, GetParam().n);
	EXPECT_EQ(z, 0.0f);
	EXPECT_EQ(std::signbit(z), std::signbit(GetParam().x));
}

INSTANTIATE_TEST_SUITE_P(CountsBelowOne, NoTerms,
                         testing::Values(Case{4.0f, 0}, Case{-4.0f, 0}, Case{0.0f, -1},
                                         Case{-0.0f, 0}, Case{1.0f, -1},
                                         Case{-1.0f, std::numeric_limits<std::int32_t>::min()}));

class OneTerm : public testing::TestWithParam<float> {};

TEST_P(OneTerm, GivesXExactly)
{
	EXPECT_EQ(evaluated(GetParam(), 1), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Factors, OneTerm,
                         testing::Values(4.0f, -4.0f, 0.1f, 1e30f,
                                         std::numeric_limits<float>::max(),
                                         std::numeric_limits<float>::denorm_min()));

TEST(TwoTerms, GiveTheBinary32NumberNearestToTwoThirds)
{
	const float z = evaluated(1.0f, 2);
	// 2/3 · 2^24 = 11184810.67, so the nearest multiple of 2^-24 lies above 2/3.
	EXPECT_EQ(z, 11184811 * 0x1p-24f);
	const double two_thirds = 2.0 / 3.0;
	EXPECT_GT(z, two_thirds);
	EXPECT_LT(z - two_thirds, two_thirds - std::nextafter(z, 0.0f));
}

TEST(NegativeFactor, NegatesTheSum)
{
	for (const std::int32_t count : {1, 2, 3, 1000, 1 << 20}) {
		const float positive = evaluated(1.0f, count);
		EXPECT_LT(evaluated(-1.0f, count), 0.0f) << count;
		EXPECT_EQ(evaluated(-1.0f, count), -positive) << count;
	}
}

TEST(ZeroFactor, GivesPositiveZero)
{
	const float z = evaluated(0.0f, 5);
	EXPECT_EQ(z, 0.0f);
	EXPECT_FALSE(std::signbit(z));
}

constexpr std::int32_t two_to_24 = std::int32_t{1} << 24;
constexpr std::int32_t two_to_25 = std::int32_t{1} << 25;

// The per-term loop over every count up to 2^25, run once for the tests below.
// Beside it runs the integer sum of the rounded terms,
// ±round(2^24/(2k − 1)) = ±floor((floor(2^25/(2k − 1)) + 1)/2), in units of 2^-24.
class PerTermPass : public testing::Test {
protected:
	struct Record {
		std::int64_t first_step_off_the_integer_sum = 0;  // 0: none
		std::int64_t first_step_outside_half_to_one = 0;  // from step 2 on; 0: none
		std::int64_t runs = 0;  // of steps whose rounded terms are equal
		std::vector<std::pair<std::int32_t, float>>
		        at_run_ends;  // a run's last step and the next
		std::vector<std::pair<std::int32_t, float>> at_chosen_counts;
	};

	static std::vector<std::int32_t> chosen_counts()
	{
		std::vector<std::int32_t> counts{
		        1, 2, 3, two_to_24 - 1, two_to_24, two_to_24 + 1, two_to_25};
		std::mt19937 random(20261222);
		std::uniform_int_distribution<std::int32_t> any_count(1, two_to_25);
		for (int k = 0; k < 1000; ++k)
			counts.push_back(any_count(random));
		std::sort(counts.begin(), counts.end());
		counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
		return counts;
	}

	static std::int64_t rounded_term_units(std::int64_t k)
	{
		return (two_to_25 / (2 * k - 1) + 1) / 2;
	}

	static Record run_pass()
	{
		Record record;
		const auto chosen = chosen_counts();
		auto next_chosen = chosen.begin();
		float z = 0.0f;
		std::int32_t sign = -1;
		std::int64_t units = 0;
		bool after_run_end = false;
		for (std::int32_t k = 1; k <= two_to_25; ++k) {
			sign = -sign;
			z = add_term(z, k, sign);
			const std::int64_t term = rounded_term_units(k);
			units += sign * term;
			if (!record.first_step_off_the_integer_sum &&
			    z != static_cast<float>(units) * 0x1p-24f)
				record.first_step_off_the_integer_sum = k;
			if (!record.first_step_outside_half_to_one && k >= 2 &&
			    !(z >= 0.5f && z < 1.0f))
				record.first_step_outside_half_to_one = k;
			const bool run_ends = term != rounded_term_units(k + 1);
			record.runs += run_ends;
			if (run_ends || after_run_end)
				record.at_run_ends.emplace_back(k, z);
			after_run_end = run_ends;
			if (next_chosen != chosen.end() && *next_chosen == k) {
				record.at_chosen_counts.emplace_back(k, z);
				++next_chosen;
			}
		}
		return record;
	}

	static const Record& pass()
	{
		static const Record record = run_pass();
		return record;
	}
};

TEST_F(PerTermPass, EveryStepMovesZByItsRoundedTerm)
{
	EXPECT_EQ(pass().first_step_off_the_integer_sum, 0);
	EXPECT_EQ(pass().first_step_outside_half_to_one, 0);
}

TEST_F(PerTermPass, EvaluationMatchesOnBothSidesOfEveryRunEnd)
{
	// Below 2^24 the rounded terms fall in about 5,800 runs of equal value.
	EXPECT_GT(pass().runs, 5000);
	for (const auto& [count, z] : pass().at_run_ends)
		ASSERT_EQ(evaluated(1.0f, count), z) << "n = " << count;
}

TEST_F(PerTermPass, EvaluationMatchesAtChosenAndRandomCounts)
{
	for (const auto& [count, z] : pass().at_chosen_counts)
		ASSERT_EQ(evaluated(1.0f, count), z) << "n = " << count;
}

TEST_F(PerTermPass, EvaluationBeyondTheLastMovingStepKeepsTheSum)
{
	const float settled = pass().at_chosen_counts.back().second;
	std::mt19937 random(1222);
	std::uniform_int_distribution<std::int32_t> large_count(two_to_25, largest_count);
	for (int k = 0; k < 1000; ++k) {
		const std::int32_t count = large_count(random);
		ASSERT_EQ(evaluated(1.0f, count), settled) << "n = " << count;
	}
}

// The per-term loop to the largest count, 2^31 − 1 steps, with those between
// the pass's and the last 2^20 left out: each of them adds a term smaller
// than those of the pass's last 2^24 steps, of either sign, none of which
// moved z (EveryStepMovesZByItsRoundedTerm), and as each operation of a step
// rounds monotonically, a smaller term cannot move z where a larger one did
// not. The last steps run from the settled sum to the largest count, where
// the loop must end without passing it. (All the steps take 6 s here, and
// over ten minutes under an emulator where every floating-point operation is
// a library call.)
class LargestCount : public PerTermPass {};

TEST_F(LargestCount, PerTermLoopEndsWithTheSettledSum)
{
	const auto& [last_of_the_pass, settled] = pass().at_chosen_counts.back();
	ASSERT_EQ(last_of_the_pass, two_to_25);
	const float z = per_term_steps(settled, largest_count - (1 << 20) + 1, largest_count);
	// 17 units of 2^-24 above the binary32 number nearest to pi/4.
	EXPECT_EQ(z, 0x1.921fd8p-1f);
	EXPECT_EQ(evaluated(1.0f, largest_count), z);
}

}  // namespace
