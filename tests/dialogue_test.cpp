// The whole dialogue, run as a process: the exact bytes on standard output
// and the exit status, for the inputs a user may give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>

#include "case_name.hpp"
#include "per_term_series.hpp"
#include "run_series.hpp"

namespace {

struct Exchange {
	const char* name;
	std::string input;
	std::string result;  // what follows "z = "
};

class Dialogue : public testing::TestWithParam<Exchange> {};

TEST_P(Dialogue, WritesPromptsAndResultWithoutLineEnd)
{
	const Finished run = run_series(GetParam().input);
	EXPECT_TRUE(exited_with_zero(run));
	EXPECT_EQ(run.output, prompts + "z = " + GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
        Inputs, Dialogue,
        testing::Values(Exchange{"OneTermIsX", "4\n1\n", "4.0000"},
                        Exchange{"NegativeX", "-4\n1\n", "-4.0000"},
                        Exchange{"ZeroBeforePoint", "1\n2\n", "0.6667"},
                        // The sum of two terms is the binary32 number just above 2/3; summed in
                        // single precision throughout it would print 666.6666.
                        Exchange{"SumRoundedOnlyOnce", "1000\n2\n", "666.6667"},
                        Exchange{"XAndNOnOneLine", "4 1\n", "4.0000"},
                        Exchange{"BlankLinesAndTabsSkipped", "\n\n \t 4\n\n\r\n\v\f 1\n", "4.0000"},
                        Exchange{"ExponentInX", "2.5e1 1\n", "25.0000"},
                        // 4 · (1 − 1/3 + 1/5 − 1/7 + 1/9) = 3.33968...
                        Exchange{"CountReadUpToThePoint", "4\n5.5\n", "3.3397"},
                        Exchange{"ZeroCount", "4\n0\n", "0.0000"},
                        Exchange{"NegativeCount", "4\n-3\n", "0.0000"},
                        // The binary32 number nearest to 1e30, with every integer digit.
                        Exchange{"LargeResultHasNoExponent", "1e30\n1\n",
                                 "1000000015047466219876688855040.0000"},
                        Exchange{"XIsNoNumber", "abc\n7\n", "0.0000"},
                        Exchange{"SemicolonAfterX", "4;\n1\n", "0.0000"},
                        Exchange{"InputEndsAfterX", "4", "0.0000"},
                        Exchange{"InputEndsInsideN", "4 1", "4.0000"},
                        Exchange{"EmptyInput", "", "0.0000"}),
        CaseName());

// With x = 2^24 the product is exact and the printed integer is z in units of
// 2^-24: every bit of the sum shows.
class EveryBit : public testing::TestWithParam<std::int32_t> {};

TEST_P(EveryBit, OfThePerTermSumIsPrinted)
{
	constexpr float two_to_24 = 0x1p24f;
	const std::int32_t count = GetParam();
	// From 2^24 terms on the sum no longer changes.
	const float z = per_term_sum(std::min(count, std::int32_t{1} << 24)) * two_to_24;
	std::ostringstream expected;
	expected << prompts << "z = " << std::fixed << std::setprecision(4)
	         << static_cast<double>(z);

	const Finished run = run_series("16777216\n" + std::to_string(count) + "\n");
	EXPECT_TRUE(exited_with_zero(run));
	EXPECT_EQ(run.output, expected.str());
}

INSTANTIATE_TEST_SUITE_P(Counts, EveryBit,
                         testing::Values(2, 3, 1000, 12345, (1 << 24) - 1, 1 << 24, (1 << 24) + 1,
                                         2147483647));

}  // namespace
