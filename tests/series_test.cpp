// The series evaluation on its own: z for given x and n.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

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
			 testing::Values(Case{4.0f, 0}, Case{-4.0f, 0}, Case{0.0f, -1}, Case{-0.0f, 0},
					 Case{1.0f, -1}, Case{-1.0f, std::numeric_limits<std::int32_t>::min()}));

class OneTerm : public testing::TestWithParam<float> {};

TEST_P(OneTerm, GivesXExactly)
{
	EXPECT_EQ(evaluated(GetParam(), 1), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Factors, OneTerm,
			 testing::Values(4.0f, -4.0f, 0.1f, 1e30f, std::numeric_limits<float>::max(),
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

TEST(LargestCount, EndsAfterEveryStepWithTheSettledSum)
{
	// 17 units of 2^-24 above the binary32 number nearest to pi/4.
	EXPECT_EQ(evaluated(1.0f, largest_count), 0x1.921fd8p-1f);
}

}  // namespace
