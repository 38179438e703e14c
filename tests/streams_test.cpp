// Standard streams that fail or carry hostile input: every run still writes
// what it can, never hangs and ends with status 0.

#include <gtest/gtest.h>

#include <locale.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "case_name.hpp"
#include "number_like.hpp"
#include "run_series.hpp"

namespace {

// Starts the program with broken outputs, odd or endless-looking input, huge numbers, a foreign
// locale and random text, and checks how each run ends. The parameterized suites turn a table row,
// or a seed, into a Launch or a plain input string, hand it to run_series() and judge the Finished
// it returns. The status must be zero throughout; where output can be read, it must begin with the
// prompts and go on with a result line. The tests share only constants, so they may run in any
// order.
const std::string no_result = prompts + "z = 0.0000";

struct BrokenOutput {
	const char* name;
	Output kind;
	std::string path;
};

class BrokenOutputs : public testing::TestWithParam<BrokenOutput> {};

TEST_P(BrokenOutputs, StillEndWithZero)
{
	Launch launch;
	launch.input = "4 1\n";
	launch.output_kind = GetParam().kind;
	launch.output_path = GetParam().path;
	// Only the status is judged, since none of these outputs leaves text to compare.
	EXPECT_TRUE(exited_with_zero(run_series(launch)));
}

INSTANTIATE_TEST_SUITE_P(Outputs, BrokenOutputs,
                         testing::Values(BrokenOutput{"PipeNobodyReads", Output::unread_pipe, ""},
                                         BrokenOutput{"FullDevice", Output::path, "/dev/full"},
                                         BrokenOutput{"Closed", Output::closed, ""}),
                         CaseName());

struct Source {
	const char* name;
	InputKind kind;
	std::string input;
	std::string written;
};

class Inputs : public testing::TestWithParam<Source> {};

TEST_P(Inputs, GiveTheirResultAndEndWithZero)
{
	Launch launch;
	launch.input_kind = GetParam().kind;
	launch.input = GetParam().input;
	const Finished run = run_series(launch);
	EXPECT_TRUE(exited_with_zero(run));
	EXPECT_EQ(run.output, GetParam().written);
}

const std::string sixty_four_mib_of_white_space = [] {
	std::string blanks(std::size_t{64} << 20, ' ');
	// 61 leaves a remainder of 1 when divided by 5, so k % 5 goes up by one at each step:
	// blanks[0] is a newline, [61] a tab, [122] a carriage return, and [305] a newline again.
	for (std::size_t k = 0; k < blanks.size(); k += 61)
		blanks[k] = "\n\t\r\v\f"[k % 5];
	return blanks;
}();

constexpr std::size_t eight_mib = std::size_t{8} << 20;

// An x cut off by the end of input gives no result, while a count cut off there still counts:
// "4\n12" sums twelve terms. The strings with a NUL are built with a length, as a plain literal
// would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
        Sources, Inputs,
        testing::Values(Source{"Closed", InputKind::closed, "", no_result},
                        Source{"Folder", InputKind::path, "/", no_result},
                        Source{"NullDevice", InputKind::path, "/dev/null", no_result},
                        Source{"EndsInsideX", InputKind::text, "4.2", no_result},
                        Source{"EndsInsideExponentOfX", InputKind::text, "4e", no_result},
                        // 4 · (1 − 1/3 + … − 1/23) = 3.05840...
                        Source{"EndsInsideN", InputKind::text, "4\n12", prompts + "z = 3.0584"},
                        Source{"WhiteSpaceOf64MiB", InputKind::text,
                               sixty_four_mib_of_white_space + "4 1", prompts + "z = 4.0000"},
                        Source{"XOf8MiBOfDigits", InputKind::text,
                               std::string(eight_mib, '0') + "4 1\n", prompts + "z = 4.0000"},
                        Source{"NulAfterX", InputKind::text, std::string("4\0 1\n", 5), no_result},
                        Source{"NulBeforeX", InputKind::text, std::string(1, '\0') + "4 1\n",
                               no_result},
                        Source{"ByteAbove127BeforeX", InputKind::text,
                               std::string(1, '\xa0') + "4 1\n", no_result},
                        Source{"ByteAbove127AfterN", InputKind::text, "4 1\xff\xfe\n",
                               prompts + "z = 4.0000"}),
        CaseName());

TEST(Inputs, NumberOf8MiBOfNinesEndsWithZero)
{
	const Finished run = run_series(std::string(eight_mib, '9') + " 1\n");
	EXPECT_TRUE(exited_with_zero(run));
	// Too large for single precision: the platform's conversion decides what
	// x becomes, but the count is never read after it.
	EXPECT_EQ(run.output.substr(0, prompts.size()), prompts);
}

// x written with 256 MiB of digits, read by a program that has a quarter of
// that in address space, all it has included.
struct LongNumber {
	const char* name;
	std::vector<Piece> x;
	std::string result;  // with a count of 1, x itself
};

class LongNumbers : public testing::TestWithParam<LongNumber> {};

constexpr std::size_t two_to_the_28 = std::size_t{1} << 28;

TEST_P(LongNumbers, AreReadInMemoryOfTheirOwn)
{
	if (series_is_emulated)
		GTEST_SKIP() << "an emulator needs far more address space than the program it runs";
#if defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for itself";
#endif
	Launch launch;
	launch.input_kind = InputKind::generated;
	launch.pieces = GetParam().x;
	// The blank ends x, and the count of 1 keeps only the first term, so z shows x as it was read.
	launch.pieces.push_back({" 1\n"});
	// A program that stored all the digits would need four times this.
	launch.address_space_limit = std::size_t{64} << 20;
	const Finished run = run_series(launch);
	EXPECT_TRUE(exited_with_zero(run));
	EXPECT_EQ(run.output, prompts + "z = " + GetParam().result);
}

// Floats from 16777216 on are 2 apart, so any digit past the tie rounds up to 16777218, and an
// exact tie goes to the even 16777216. 4e268435457 undoes 2^28 zeros and the place of the 4
// itself.
INSTANTIATE_TEST_SUITE_P(
        Digits, LongNumbers,
        testing::Values(
                // 16777217 lies halfway between two floats.
                LongNumber{"TieBrokenByALastDigit",
                           {{"16777217."}, {"0", two_to_the_28}, {"1"}},
                           "16777218.0000"},
                LongNumber{"TieLeftToEven", {{"16777217."}, {"0", two_to_the_28}}, "16777216.0000"},
                LongNumber{"LeadingZerosUndoneByTheExponent",
                           {{"0."}, {"0", two_to_the_28}, {"4e268435457"}},
                           "4.0000"},
                LongNumber{"DigitsUndoneByTheExponent",
                           {{"1"}, {"0", two_to_the_28}, {"e-268435456"}},
                           "1.0000"},
                LongNumber{
                        "ExponentOfManyDigits", {{"4e-"}, {"0", two_to_the_28}, {"1"}}, "0.4000"}),
        CaseName());

TEST(Environment, ArgumentsAndAForeignLocaleAreIgnored)
{
	const char* foreign = "de_DE.UTF-8";
	// Only a probe: newlocale() does not change the locale in use, and returns null where this one
	// can't be loaded.
	const locale_t installed = newlocale(LC_ALL_MASK, foreign, nullptr);
	if (!installed)
		GTEST_SKIP() << foreign
		             << " is not installed, or not in a form this C library reads (a "
		                "big-endian one cannot read a little-endian machine's locales), so "
		                "it would prove nothing";
	freelocale(installed);
	Launch launch;
	launch.input = "1234.5 1\n";
	launch.arguments = {"--help", "7", "-"};
	launch.environment = {std::string("LC_ALL=") + foreign, std::string("LANG=") + foreign};
	const Finished run = run_series(launch);
	EXPECT_TRUE(exited_with_zero(run));
	// German writes a decimal comma, so a program that followed the locale could stop reading x at
	// the point or print "1234,5000".
	EXPECT_EQ(run.output, prompts + "z = 1234.5000");
}

// "z = ", an optional minus, digits, a point and four digits.
bool is_result_line(const std::string& line)
{
	const std::string label = "z = ";
	if (line.compare(0, label.size(), label) != 0)
		return false;
	// A line that is only the label is allowed here: compare() accepts a position equal to the
	// size.
	std::size_t at = label.size() + (line.compare(label.size(), 1, "-") == 0);
	// Takes every digit from at onwards, even beyond most, so a fifth decimal makes the count 5
	// and fails.
	const auto digits = [&](std::size_t least, std::size_t most) {
		std::size_t count = 0;
		while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
			++at;
			++count;
		}
		return count >= least && count <= most;
	};
	// The end is tested before line[at] is read, and at then steps past the point. In "z =
	// -12.3456", at goes from 5 to 7, then to 8.
	if (!digits(1, std::string::npos) || at == line.size() || line[at++] != '.')
		return false;
	return digits(4, 4) && at == line.size();
}

class RandomInput : public testing::TestWithParam<int> {};

TEST_P(RandomInput, AlwaysGivesPromptsAResultLineAndZero)
{
	// A fixed seed repeats the same inputs on each run, so a failure can be reproduced.
	std::mt19937 random(static_cast<std::uint32_t>(GetParam()));
	for (int run_number = 0; run_number < 125; ++run_number) {
		const std::string input = number_like(random);
		const Finished run = run_series(input);
		const auto seen = testing::Message() << "input: " << testing::PrintToString(input);
		ASSERT_TRUE(exited_with_zero(run)) << seen;
		// Must come before the next check, whose substr() throws if the output is shorter than the
		// prompts.
		ASSERT_EQ(run.output.substr(0, prompts.size()), prompts) << seen;
		ASSERT_TRUE(is_result_line(run.output.substr(prompts.size())))
		        << seen << ", output: " << testing::PrintToString(run.output);
	}
}

// Eight seeds of 125 inputs each, so that the runs can go in parallel.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomInput, testing::Range(1, 9));

}  // namespace
