// Reading x and n by one set of rules on every platform: those of the C++
// standard, as libstdc++ follows them. A number is an optional sign, decimal
// digits with an optional point and, for a real number, an optional exponent;
// nothing else, so no infinity, no not-a-number and no hexadecimal. A value
// out of the range of its type is a failed read that leaves the largest finite
// value of its sign. Other C++ libraries read more at those edges.
#pragma once

#include <locale>

// `base` with the program's own reading of float and of long, through which
// the standard streams read every whole number type up to int.
std::locale with_standard_number_reading(const std::locale& base);
