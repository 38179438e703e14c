// How far the sum of the first n terms of 1 − 1/3 + 1/5 − … lies from π/4, in
// units of 2^-24: the program's single-precision sum, and the exact one; and
// how far apart the two are.
#pragma once

#include <cstdint>

namespace partial_sums {

// The sum as the program forms it, for x = 1.
float single_precision_sum(std::int32_t n);

// Its distance from π/4, and the exact partial sum's, for n >= 1.
double single_precision_distance(std::int32_t n);
double exact_distance(std::int32_t n);

// Where the single-precision sum lies furthest above the exact one, in units:
// over every count, as from 2^24 on the former no longer moves and the latter
// closes in on π/4.
struct Gap {
	std::int32_t n = 0;
	double units = 0;
};
Gap largest_gap();

}  // namespace partial_sums
