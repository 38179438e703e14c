// Random text that looks like numbers, for the reads of x and n.
#pragma once

#include <iterator>
#include <random>
#include <string>

// Number-like text: signs, digits, points, exponents, white space and stray
// characters, in random order.
inline std::string number_like(std::mt19937& random)
{
	static const std::string pieces[] = {
	        "+",    "-",  "0",   "1",   "4",  "7",    "9",
	        "12",   "00", ".",   "e",   "E",  "e-",   "e+",
	        "38",   "45", " ",   "\t",  "\n", "\r\n", ";",
	        ",",    "x",  "inf", "nan", "0x", "p",    std::string(1, '\0'),
	        "\xff", "/",  ":"};
	std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
	std::uniform_int_distribution<int> length(0, 24);
	std::string text;
	for (int k = length(random); k > 0; --k)
		text += pieces[piece(random)];
	return text;
}
