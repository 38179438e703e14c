// The reading of x and n on its own: what a read takes, the value it leaves
// and whether it fails, the same on every platform.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "case_name.hpp"
#include "number_like.hpp"
#include "number_reading.hpp"
#include "read_through_stream.hpp"

namespace {

// Built once from the classic locale and shared by the tests below, which hand it to each read to
// pick the program's reading.
const std::locale program_locale = with_standard_number_reading(std::locale::classic());

// What a read past the float range must leave, with the text's sign, while also failing.
constexpr float float_max = std::numeric_limits<float>::max();
// Together with int_min, the value a whole-number read out of range is held to when it fails.
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

// One case: the text and the whole outcome wanted. The value counts even when the read fails,
// since a failed read must leave a definite number: zero when no number could be formed, the
// nearest edge of the range when it was too large.
template <class Number> struct Reading {
	const char* name;
	std::string text;
	Number value;
	bool failed;
	// The characters still unread afterwards; this pins where the read stopped, on failure too.
	std::string rest;
};

// Runs the text through a stream with the program's locale and checks value, failure and rest
// separately, so that one wrong part does not hide the others.
template <class Number> void expect_reading(const Reading<Number>& expected)
{
	const auto read = read_from<Number>(expected.text, program_locale);
	// Compared by bits because == would let -0.0 pass for 0.0, and the cases for negative zero
	// depend on the sign.
	EXPECT_TRUE(same_bits(read.value, expected.value))
	        << read.value << " for " << expected.value;
	EXPECT_EQ(read.failed(), expected.failed);
	EXPECT_EQ(read.rest, expected.rest);
}

// Whether the program's reading of the text and libstdc++'s agree in all.
template <class Number> bool read_alike(const std::string& text)
{
	const auto read = read_from<Number>(text, program_locale);
	// The classic locale brings in the standard library's own reading, so this is libstdc++'s only
	// when built with it; the caller has to see to that.
	const auto reference = read_from<Number>(text, std::locale::classic());
	return read == reference;
}

using RealReading = Reading<float>;
using WholeReading = Reading<std::int32_t>;

class Reals : public testing::TestWithParam<RealReading> {};

TEST_P(Reals, AreReadByTheStandardsRules)
{
	expect_reading(GetParam());
}

// Too large and too small differ: 1e40 fails and leaves the largest float, 1e-50 succeeds as zero.
// A malformed number still uses up what it took: "4e;" fails with only ";" left. The texts with
// 300 zeros have ordinary values, such as 1 followed by 300 zeros and e-300, which is 1, so
// neither the digit count nor the exponent alone may decide that a number is out of range.
INSTANTIATE_TEST_SUITE_P(
        Texts, Reals,
        testing::Values(RealReading{"Plain", "4", 4.0f, false, ""},
                        RealReading{"SignsPointAndExponent", "+2.5E+1;", 25.0f, false, ";"},
                        RealReading{"NegativeZero", "-0.0", -0.0f, false, ""},
                        RealReading{"PointFirst", "-.5", -0.5f, false, ""},
                        RealReading{"SecondPointEndsIt", "1.5.5", 1.5f, false, ".5"},
                        RealReading{"NearestFloat", "0.1", 0.1f, false, ""},
                        RealReading{"LargestFloat", "3.4028235e38", float_max, false, ""},
                        RealReading{"TooLarge", "1e40", float_max, true, ""},
                        RealReading{"TooLargeNegative", "-1e40", -float_max, true, ""},
                        RealReading{"JustPastTheLargest", "3.40282357e38", float_max, true, ""},
                        RealReading{"Subnormal", "1e-45", std::numeric_limits<float>::denorm_min(),
                                    false, ""},
                        RealReading{"TooSmallIsZero", "1e-50", 0.0f, false, ""},
                        RealReading{"Infinity", "inf", 0.0f, true, "inf"},
                        RealReading{"NotANumber", "nan", 0.0f, true, "nan"},
                        RealReading{"HexadecimalIsZeroThenText", "0x1p3", 0.0f, false, "x1p3"},
                        RealReading{"ExponentWithoutDigits", "4e;", 0.0f, true, ";"},
                        RealReading{"ExponentSignWithoutDigits", "4e+", 0.0f, true, ""},
                        RealReading{"ExponentBeforeDigits", "e5", 0.0f, true, "e5"},
                        RealReading{"ColonAfterDigits", "4:", 4.0f, false, ":"},
                        RealReading{"SlashAfterFraction", "4.5/", 4.5f, false, "/"},
                        RealReading{"ColonForAnExponentDigit", "4e:", 0.0f, true, ":"},
                        RealReading{"SlashForAnExponentDigit", "4e-/1", 0.0f, true, "/1"},
                        RealReading{"ColonForADigit", ":4", 0.0f, true, ":4"},
                        RealReading{"SlashForADigit", "-/4", 0.0f, true, "/4"},
                        RealReading{"ManyDigitsLeftOut", "1" + std::string(300, '0') + "e-300",
                                    1.0f, false, ""},
                        RealReading{"ManyLeadingZeros", "0." + std::string(300, '0') + "5e301",
                                    5.0f, false, ""},
                        RealReading{"ExponentOfManyDigits", "4e-" + std::string(300, '0') + "1",
                                    0.4f, false, ""},
                        RealReading{"ExponentBeyondSixtyFourBits", "1e99999999999999999999",
                                    float_max, true, ""},
                        RealReading{"NegativeExponentBeyondSixtyFourBits",
                                    "-1e-99999999999999999999", -0.0f, false, ""},
                        RealReading{"ZerosWithAnyExponent", "0.000e99999999999999999999", 0.0f,
                                    false, ""},
                        RealReading{"PointAlone", ". 1", 0.0f, true, " 1"},
                        RealReading{"SignAlone", "- 1", 0.0f, true, " 1"},
                        RealReading{"EmptyText", "", 0.0f, true, ""}),
        CaseName());

class Wholes : public testing::TestWithParam<WholeReading> {};

TEST_P(Wholes, AreReadByTheStandardsRules)
{
	expect_reading(GetParam());
}

// Values beyond int and values beyond 64 bits must end alike, in a failed read that leaves the
// edge of int. 9223372036854775808 is 2^63, the first value a signed 64-bit integer cannot hold.
// Nineteen nines are past that too but still fit 64 bits unsigned, while twenty nines do not fit
// even there.
INSTANTIATE_TEST_SUITE_P(
        Texts, Wholes,
        testing::Values(
                WholeReading{"Plain", "12\n", 12, false, "\n"},
                WholeReading{"Signed", "+7 -3", 7, false, " -3"},
                WholeReading{"StopsAtThePoint", "5.5", 5, false, ".5"},
                WholeReading{"Largest", "2147483647", int_max, false, ""},
                WholeReading{"Smallest", "-2147483648", int_min, false, ""},
                WholeReading{"JustTooLarge", "2147483648", int_max, true, ""},
                WholeReading{"JustTooSmall", "-2147483649", int_min, true, ""},
                WholeReading{"BeyondSixtyFourBits", "99999999999999999999;", int_max, true, ";"},
                WholeReading{"JustBeyondSixtyFourBits", "9223372036854775808", int_max, true, ""},
                WholeReading{"NineteenNines", "9999999999999999999", int_max, true, ""},
                WholeReading{"JustBelowSixtyFourBits", "-9223372036854775809", int_min, true, ""},
                WholeReading{"ColonAfterDigits", "1:", 1, false, ":"},
                WholeReading{"SlashAfterDigits", "4/2", 4, false, "/2"},
                WholeReading{"ColonForADigit", ":1", 0, true, ":1"},
                WholeReading{"SlashForADigit", "-/1", 0, true, "/1"},
                WholeReading{"LeadingZeros", "000000000000000000000042", 42, false, ""},
                WholeReading{"HexadecimalIsZeroThenText", "0x10", 0, false, "x10"},
                WholeReading{"ExponentIsText", "1e3", 1, false, "e3"},
                WholeReading{"TwoSigns", "+-1", 0, true, "-1"},
                WholeReading{"NoDigits", "x", 0, true, "x"}),
        CaseName());

// The program's reading of long, through which the streams read int, at the
// edges of long's own range, whatever its width: one past the edge is a
// failed read that leaves the edge.
TEST(Longs, AreReadToTheEdgesOfTheirRange)
{
	constexpr long largest = std::numeric_limits<long>::max();
	constexpr long smallest = std::numeric_limits<long>::min();
	// One beyond: the last digit of either edge is below 9.
	const auto beyond = [](long edge) {
		std::string text = std::to_string(edge);
		// For 64 bits, ...807 becomes ...808. With a minus sign the larger digit means a larger
		// magnitude, so the text for the smallest value moves below it.
		++text.back();
		return text;
	};
	const struct {
		std::string text;
		long value;
		bool failed;
	} longs[] = {
	        {std::to_string(largest), largest, false},
	        {std::to_string(smallest), smallest, false},
	        {beyond(largest), largest, true},
	        {beyond(smallest), smallest, true},
	        {"99999999999999999999", largest, true},
	        {"-99999999999999999999", smallest, true},
	};
	for (const auto& each : longs) {
		// Asked of the facet directly, since a stream read of int would narrow the result and hide
		// the edges of long.
		const Read<long> read = long_from_facet(each.text, program_locale);
		EXPECT_EQ(read.value, each.value) << each.text;
		EXPECT_EQ(read.failed(), each.failed) << each.text;
		// Digits past the overflow are still part of the number and must be taken, not left for
		// the next read.
		EXPECT_EQ(read.rest, "") << each.text;
	}
}

// The exact decimal text of mantissa * 2^exponent.
std::string exact_decimal(std::uint64_t mantissa, int exponent)
{
	// The arithmetic is done on the decimal digits themselves, so nothing is rounded however long
	// the text grows. Only one of the two loops runs, depending on the sign of the exponent.
	std::string digits = std::to_string(mantissa);  // most significant first
	std::size_t fraction_digits = 0;
	for (; exponent > 0; --exponent) {
		int carry = 0;
		// Doubling starts at the last digit, as carries move left. A carry is at most 1, since 9 *
		// 2 + 1 = 19, which is why a carry out of the front is simply a new leading 1.
		for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
			const int doubled = (*digit - '0') * 2 + carry;
			*digit = static_cast<char>('0' + doubled % 10);
			carry = doubled / 10;
		}
		if (carry != 0)
			digits.insert(digits.begin(), '1');
	}
	for (; exponent < 0; ++exponent) {
		// Halved: one digit more, a 5 for each odd digit carried down.
		digits += '0';
		++fraction_digits;
		int carry = 0;
		// Halving starts at the front, as remainders move right. For 3 * 2^-1, "30" becomes 1 with
		// remainder 1, then 10 / 2 = 5: "15" with one fraction digit, so 1.5. The appended zero
		// takes in the last remainder, so none is lost.
		for (char& digit : digits) {
			const int value = carry * 10 + (digit - '0');
			digit = static_cast<char>('0' + value / 2);
			carry = value % 2;
		}
	}
	// Each halving adds one digit and one fraction digit, so the whole part keeps its width and
	// may start with zeros: 12 * 2^-2 gives "03.00".
	const std::size_t point = digits.size() - fraction_digits;
	const std::string fraction = fraction_digits == 0 ? "" : "." + digits.substr(point);
	return (point == 0 ? "0" : digits.substr(0, point)) + fraction;
}

float from_bits(std::uint32_t bits)
{
	// The bytes are copied because reading the integer through a float pointer would be undefined
	// behaviour.
	float value = 0;
	std::memcpy(&value, &bits, sizeof value);
	return value;
}

// The midpoints between the subnormals 2^k - 1 and 2^k (in units of 2^-149),
// which round to 2^k, the even one: some C libraries read them as FLT_MIN.
TEST(SubnormalMidpoints, RoundToEven)
{
	// At k = 0 the even neighbour would be zero, not 2^k, and at k = 23 the result would be
	// FLT_MIN itself, so the range stops short of both.
	for (int k = 1; k <= 22; ++k) {
		// (2^(k+1) - 1) * 2^-150 is (2^k - 1/2) * 2^-149. For k = 1 that is 1.5 units, halfway
		// between 1 and 2.
		const std::string midpoint = exact_decimal((std::uint64_t{1} << (k + 1)) - 1, -150);
		// A subnormal's bits are its count of units, so a single bit at k is 2^k units.
		const float even = from_bits(std::uint32_t{1} << k);
		expect_reading(RealReading{"", midpoint, even, false, ""});
		expect_reading(RealReading{"", "-" + midpoint, -even, false, ""});
	}
}

// A midpoint between two neighbouring floats, odd * 2^exponent, and the
// float below it.
struct Midpoint {
	const char* name;
	// Must be odd: its lowest bit is the half unit that puts the value between two floats.
	std::uint64_t odd;
	int exponent;
	float below;
};

class Midpoints : public testing::TestWithParam<Midpoint> {};

// Read whole, however far out the digit that decides: the tie goes to the
// even neighbour, a nonzero digit after it to the one above, and anything
// short of it to the one below. Up to infinity, that is a failed read.
TEST_P(Midpoints, RoundByEveryDigit)
{
	const std::string exact = exact_decimal(GetParam().odd, GetParam().exponent);
	// A midpoint that is a whole number has no point yet, and digits added without one would
	// multiply it instead of refining it.
	const std::string point = exact.find('.') == std::string::npos ? "." : "";
	const float below = GetParam().below;
	// Above the largest float this gives infinity, which read_as turns into a failed read.
	const float above = std::nextafter(below, std::numeric_limits<float>::infinity());
	std::uint32_t below_bits = 0;
	std::memcpy(&below_bits, &below, sizeof below);
	// The lowest bit of the representation is the lowest bit of the significand, so it tells which
	// neighbour is even. The largest float is odd, so its tie goes up to infinity.
	const float even = below_bits % 2 == 0 ? below : above;
	const auto read_as = [](const std::string& text, float value) {
		const bool too_large = std::isinf(value);
		return RealReading{"", text, too_large ? float_max : value, too_large, ""};
	};
	std::string short_of_it = exact;
	// Lowering a '0' would give '/', not a digit, so the next step relies on this.
	ASSERT_NE(short_of_it.back(), '0');
	--short_of_it.back();
	const std::size_t far = 500;  // digits, far beyond those kept
	expect_reading(read_as(exact, even));
	expect_reading(read_as(exact + point + std::string(far, '0') + "1", above));
	// 16777217, for example, becomes 16777216.999...9, which falls short of the tie only in its
	// 501st digit after the lowered one.
	expect_reading(read_as(short_of_it + point + std::string(far, '9'), below));
}

// The even neighbour is the lower float in some cases and the upper in others: 2^24 + 1 ties down
// to 2^24, while (2^25 - 1) * 2^-150 ties up to 2^-125. The last case, 2^128 - 2^103, lies halfway
// between the largest float and 2^128, where infinity takes over.
INSTANTIATE_TEST_SUITE_P(Ties, Midpoints,
                         testing::Values(Midpoint{"HalfTheSmallestSubnormal", 1, -150, 0.0f},
                                         // With 113 significant digits, the most of any midpoint.
                                         Midpoint{"LongestOfAll", (1 << 25) - 1, -150,
                                                  std::ldexp(0xffffffp0f, -149)},
                                         Midpoint{"AboveTwoToThe24", (1 << 24) + 1, 0, 0x1p24f},
                                         Midpoint{"JustAboveOne", (1 << 24) + 1, -24, 1.0f},
                                         Midpoint{"TowardsInfinity", (1 << 25) - 1, 103,
                                                  float_max}),
                         CaseName());

// libstdc++ follows the standard's rules; the program's reading must give
// what it gives, everywhere.
TEST(RandomText, IsReadAsLibstdcxxReadsIt)
{
#ifndef __GLIBCXX__
	GTEST_SKIP() << "this C++ library reads numbers by rules of its own: the reference "
	                "reading is libstdc++'s";
#else
	// A fixed seed gives the same texts on each run, so a failure can be repeated.
	std::mt19937 random(20261222);
	for (int k = 0; k < 20000; ++k) {
		const std::string text = number_like(random);
		// Stops at the first text read differently; PrintToString escapes the control characters
		// and zero bytes such a text may hold.
		ASSERT_TRUE(read_alike<float>(text)) << "x from " << testing::PrintToString(text);
		ASSERT_TRUE(read_alike<std::int32_t>(text))
		        << "n from " << testing::PrintToString(text);
	}
#endif
}

}  // namespace
