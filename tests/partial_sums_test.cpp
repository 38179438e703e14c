// The README's table of how far the sums lie from π/4 gives the values that
// the picture beside it is drawn from, at its counts.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "partial_sums.hpp"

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

}  // namespace
