// The exact partial sums that the picture is drawn from, against values
// obtained without them; and the README's table of how far the sums lie from
// π/4, and the figures its prose gives, which are the tool's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.hpp"
#include "partial_sums.hpp"
#include "per_term_series.hpp"

namespace {

// The text with each minus sign U+2212 written as a hyphen-minus.
std::string plain_minus(std::string text)
{
	for (std::size_t at; (at = text.find("\u2212")) != std::string::npos;)
		text.replace(at, std::strlen("\u2212"), "-");
	return text;
}

std::string trimmed(const std::string& text)
{
	const auto first = text.find_first_not_of(' ');
	const auto last = text.find_last_not_of(' ');
	return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// A count as the table writes it: 1000, 2^24, 2^24 - 1.
std::int32_t count(const std::string& cell)
{
	std::istringstream words(cell);
	std::string number;
	words >> number;
	std::int64_t n = number.rfind("2^", 0) == 0 ? std::int64_t{1} << std::stoi(number.substr(2))
	                                            : std::stoll(number);
	std::string sign;
	std::int64_t offset = 0;
	if (words >> sign >> offset)
		n += sign == "-" ? -offset : offset;
	return static_cast<std::int32_t>(n);
}

// The value written with a sign and as many decimals as `as_in` has.
std::string written_like(double value, const std::string& as_in)
{
	const auto point = as_in.find('.');
	const int decimals =
	        point == std::string::npos ? 0 : static_cast<int>(as_in.size() - point - 1);
	char text[64];
	std::snprintf(text, sizeof text, "%+.*f", decimals, value);
	return text;
}

// A single-precision number in [1/2, 1) as C's %a writes it.
std::string hexadecimal(float value)
{
	std::uint32_t bits = 0;
	std::memcpy(&bits, &value, sizeof bits);
	char text[32];
	std::snprintf(text, sizeof text, "0x1.%06xp%d", (bits & 0x7fffffu) << 1,
	              static_cast<int>(bits >> 23) - 127);
	std::string written = text;
	const auto point = written.find('.');
	const auto exponent = written.find('p');
	const auto last_digit = written.find_last_not_of('0', exponent - 1);
	written.erase(last_digit + 1, exponent - last_digit - 1);
	if (last_digit == point)
		written.erase(point, 1);
	return written;
}

// S(n) − π/4 in units of 2^-24, from the closed form
//   S(n) − π/4 = (−1)^(n+1) · ¼ [ψ((2n + 3)/4) − ψ((2n + 1)/4)]
// evaluated with mpmath's digamma at 60 digits and rounded to 30; for the
// counts below 2^10, mpmath's exact sum of the n terms gives the same digits.
struct Exact {
	const char* name;
	std::int32_t n;
	double units;
	double within;  // as the tool's comment states, in units
};

class ExactSums : public testing::TestWithParam<Exact> {};

TEST_P(ExactSums, AgreeWithTheClosedForm)
{
	const Exact& each = GetParam();
	EXPECT_NEAR(partial_sums::exact_distance(each.n), each.units, each.within);
}

// Summed term by term in double below 2^10 (within 2^-19 units); from there
// on, the expansion, within 2^-50 of the distance.
constexpr double summed = 0x1p-19;
constexpr double expanded(double units)
{
	return (units < 0 ? -units : units) * 0x1p-50;
}

INSTANTIATE_TEST_SUITE_P(
        Counts, ExactSums,
        testing::Values(Exact{"N2", 2, -1991983.96665561747259015232640, summed},
                        Exact{"N1000", 1000, -4194.30295142531071600232669163, summed},
                        Exact{"N1023", 1023, 4100.00293064047605534620226834, summed},
                        Exact{"N1024", 1024, -4095.99902343866414983210745320,
                              expanded(-4095.99902343866414983210745320)},
                        Exact{"N1025", 1025, 4092.00292873312696778624296164,
                              expanded(4092.00292873312696778624296164)},
                        Exact{"N2To20", 1 << 20, -3.99999999999909050529822810574,
                              expanded(-3.99999999999909050529822810574)},
                        Exact{"N2To24", 1 << 24, -0.249999999999999777955395074970,
                              expanded(-0.249999999999999777955395074970)},
                        Exact{"N2To31Less1", 2147483647, 0.00195312500090949470209056559318,
                              expanded(0.00195312500090949470209056559318)}),
        CaseName());

// The gap, single precision minus exact, at its largest, and where, as an
// independent term-by-term sum in binary32 and the closed form above give it.
TEST(LargestGap, IsWhereTheSumsLieFurthestApart)
{
	const partial_sums::Gap largest = partial_sums::largest_gap();
	EXPECT_EQ(largest.n, 13674);
	EXPECT_NEAR(largest.units, 35.10238, 1e-5);
}

struct Row {
	std::string count, sum, single, exact;
};

// The rows of the README's table that has the column "z − π/4".
std::vector<Row> table_rows()
{
	std::ifstream readme(README_PATH);
	std::vector<Row> rows;
	bool in_table = false;
	for (std::string line; std::getline(readme, line);) {
		if (line.rfind("| n | z for x = 1 |", 0) == 0) {
			in_table = true;
			continue;
		}
		if (!in_table || line.rfind("|---", 0) == 0)
			continue;
		if (line.rfind("| ", 0) != 0)
			break;
		std::vector<std::string> cells;
		for (std::size_t start = 1, end; (end = line.find('|', start)) != std::string::npos;
		     start = end + 1)
			cells.push_back(trimmed(plain_minus(line.substr(start, end - start))));
		if (cells.size() != 4)
			throw std::runtime_error("not a row of four: " + line);
		rows.push_back({cells[0], cells[1], cells[2], cells[3]});
	}
	return rows;
}

TEST(ReadmeTable, HoldsTheValuesThePictureIsDrawnFrom)
{
	const std::vector<Row> rows = table_rows();
	ASSERT_FALSE(rows.empty()) << "no table in " << README_PATH;
	for (const Row& row : rows) {
		SCOPED_TRACE("n = " + row.count);
		const std::int32_t n = count(row.count);
		EXPECT_EQ(hexadecimal(partial_sums::single_precision_sum(n)), row.sum);
		EXPECT_EQ(written_like(partial_sums::single_precision_distance(n), row.single),
		          row.single);
		EXPECT_EQ(written_like(partial_sums::exact_distance(n), row.exact), row.exact);
	}
}

// The README as one line of text, each run of blanks and line ends one blank,
// minus signs as hyphen-minus.
std::string readme_text()
{
	std::ifstream readme(README_PATH);
	std::string text;
	for (std::string word; readme >> word;)
		text += (text.empty() ? "" : " ") + word;
	return plain_minus(text);
}

// A count with its thousands grouped, as the prose writes it: 66,842.
std::string grouped(std::int32_t n)
{
	std::string digits = std::to_string(n);
	for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
		digits.insert(static_cast<std::size_t>(at), ",");
	return digits;
}

std::string printed(const char* format, double value)
{
	char text[32];
	std::snprintf(text, sizeof text, format, value);
	return text;
}

// What the README says of the gap, single precision minus exact, and of
// where the single-precision sums lie, is what the tool computes.
TEST(ReadmeProse, GivesTheFiguresTheToolComputes)
{
	const auto gap = [](std::int32_t n) {
		return partial_sums::single_precision_distance(n) - partial_sums::exact_distance(n);
	};
	// Stepped term by term from the sum before 4096: the difference of two
	// sums is exact in double, and so is it in units.
	constexpr std::int32_t from = 4096;
	const float before = partial_sums::single_precision_sum(from - 1);
	const double distance_before = partial_sums::single_precision_distance(from - 1);
	float z = before;
	double lowest = INFINITY;
	std::int32_t lowest_at = 0;
	double low = INFINITY;
	double high = -INFINITY;
	// Where the gap is above 17 units from 2^16 on, for even and odd counts:
	// the first and the last, and how many.
	std::int32_t first_above_17[2] = {};
	std::int32_t last_above_17[2] = {};
	std::int32_t how_many_above_17[2] = {};
	double previous = NAN;
	double largest_step = 0;          // between the gaps of neighbouring counts
	std::int32_t last_not_above = 0;  // the last sum not above π/4
	for (std::int32_t n = from; n <= 1 << 19; ++n) {
		z = add_term(z, n, n % 2 == 1 ? 1 : -1);
		const double distance =
		        distance_before +
		        (static_cast<double>(z) - static_cast<double>(before)) * 0x1p24;
		const double each = distance - partial_sums::exact_distance(n);
		if (n > from)
			largest_step = std::max(largest_step, std::fabs(each - previous));
		previous = each;
		if (each < lowest) {
			lowest = each;
			lowest_at = n;
		}
		if (n >= 1 << 16) {
			low = std::min(low, each);
			high = std::max(high, each);
			if (each > 17) {
				const int parity = n % 2;
				if (first_above_17[parity] == 0)
					first_above_17[parity] = n;
				last_above_17[parity] = n;
				++how_many_above_17[parity];
			}
		}
		if (distance <= 0)
			last_not_above = n;
	}
	// Each run above 17 is unbroken, every count of its parity in it.
	for (const int parity : {0, 1})
		EXPECT_EQ(how_many_above_17[parity],
		          (last_above_17[parity] - first_above_17[parity]) / 2 + 1);
	EXPECT_LE(largest_step, 0.5);
	const partial_sums::Gap largest = partial_sums::largest_gap();
	const std::string readme = readme_text();
	for (const std::string& said :
	     {"the gap is " + printed("%.1f", gap(4096)) + " units at n = 4096",
	      "largest, " + printed("%.2f", largest.units) + " units, at n = " + grouped(largest.n),
	      "from 4096 on it is never below " + printed("%.2f", lowest) +
	              " units (at n = " + grouped(lowest_at) + ")",
	      "from " + printed("%.2f", low) + " to " + printed("%.2f", high) +
	              " units from 2^16 to 2^19, above 17 only for the even counts from n = " +
	              grouped(first_above_17[0]) + " to " + grouped(last_above_17[0]) +
	              " and the odd ones from " + grouped(first_above_17[1]) + " to " +
	              grouped(last_above_17[1]),
	      std::string("each count's miss is at most half a unit, so the gap of an even count "
	                  "lies within half a unit of its odd neighbours'"),
	      "from n = " + grouped(last_not_above + 1) + " on",
	      "closes in on " + printed("%.2f", partial_sums::single_precision_distance(1 << 24)) +
	              " units"})
		EXPECT_NE(readme.find(said), std::string::npos)
		        << "the README does not say: " << said;
}

}  // namespace
