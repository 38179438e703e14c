// The reading of x and n on its own: what a read takes, the value it leaves
// and whether it fails, the same on every platform.

#include <gtest/gtest.h>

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

namespace {

template <class Number> struct Read {
	Number value{};
	bool failed = false;
	std::string rest;  // what the read left unread
};

template <class Number> Read<Number> read_from(const std::string& text, const std::locale& locale)
{
	std::istringstream stream(text);
	stream.imbue(locale);
	Read<Number> read;
	stream >> read.value;
	read.failed = stream.fail();
	stream.clear();
	read.rest.assign(std::istreambuf_iterator<char>(stream), {});
	return read;
}

const std::locale program_locale = with_standard_number_reading(std::locale::classic());

constexpr float float_max = std::numeric_limits<float>::max();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

template <class Number> struct Reading {
	const char* name;
	std::string text;
	Number value;
	bool failed;
	std::string rest;
};

// Bit for bit, so that the sign of a zero counts.
template <class Number> bool same_bits(Number a, Number b)
{
	return std::memcmp(&a, &b, sizeof a) == 0;
}

template <class Number> void expect_reading(const Reading<Number>& expected)
{
	const auto read = read_from<Number>(expected.text, program_locale);
	EXPECT_TRUE(same_bits(read.value, expected.value))
	        << read.value << " for " << expected.value;
	EXPECT_EQ(read.failed, expected.failed);
	EXPECT_EQ(read.rest, expected.rest);
}

// Whether the program's reading of the text and libstdc++'s agree in all.
template <class Number> bool read_alike(const std::string& text)
{
	const auto read = read_from<Number>(text, program_locale);
	const auto reference = read_from<Number>(text, std::locale::classic());
	return same_bits(read.value, reference.value) && read.failed == reference.failed &&
	       read.rest == reference.rest;
}

using RealReading = Reading<float>;
using WholeReading = Reading<std::int32_t>;

class Reals : public testing::TestWithParam<RealReading> {};

TEST_P(Reals, AreReadByTheStandardsRules)
{
	expect_reading(GetParam());
}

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
                        RealReading{"PointAlone", ". 1", 0.0f, true, " 1"},
                        RealReading{"SignAlone", "- 1", 0.0f, true, " 1"},
                        RealReading{"EmptyText", "", 0.0f, true, ""}),
        CaseName());

class Wholes : public testing::TestWithParam<WholeReading> {};

TEST_P(Wholes, AreReadByTheStandardsRules)
{
	expect_reading(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
        Texts, Wholes,
        testing::Values(WholeReading{"Plain", "12\n", 12, false, "\n"},
                        WholeReading{"Signed", "+7 -3", 7, false, " -3"},
                        WholeReading{"StopsAtThePoint", "5.5", 5, false, ".5"},
                        WholeReading{"Largest", "2147483647", int_max, false, ""},
                        WholeReading{"Smallest", "-2147483648", int_min, false, ""},
                        WholeReading{"JustTooLarge", "2147483648", int_max, true, ""},
                        WholeReading{"JustTooSmall", "-2147483649", int_min, true, ""},
                        WholeReading{"BeyondSixtyFourBits", "99999999999999999999;", int_max, true,
                                     ";"},
                        WholeReading{"LeadingZeros", "000000000000000000000042", 42, false, ""},
                        WholeReading{"HexadecimalIsZeroThenText", "0x10", 0, false, "x10"},
                        WholeReading{"ExponentIsText", "1e3", 1, false, "e3"},
                        WholeReading{"TwoSigns", "+-1", 0, true, "-1"},
                        WholeReading{"NoDigits", "x", 0, true, "x"}),
        CaseName());

// libstdc++ follows the standard's rules; the program's reading must give
// what it gives, everywhere.
TEST(RandomText, IsReadAsLibstdcxxReadsIt)
{
#ifndef __GLIBCXX__
	GTEST_SKIP() << "this C++ library reads numbers by rules of its own: the reference "
	                "reading is libstdc++'s";
#else
	std::mt19937 random(20261222);
	for (int k = 0; k < 20000; ++k) {
		const std::string text = number_like(random);
		ASSERT_TRUE(read_alike<float>(text)) << "x from " << testing::PrintToString(text);
		ASSERT_TRUE(read_alike<std::int32_t>(text))
		        << "n from " << testing::PrintToString(text);
	}
#endif
}

}  // namespace
