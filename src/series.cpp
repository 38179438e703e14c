#include "series.hpp"

#include <algorithm>

namespace series {

float x;
std::int32_t n;
float z;
std::int32_t i;
std::int32_t sign;

namespace {

// round(2^24 / (2k − 1)) for k >= 1, in integers.
std::int32_t rounded_term(std::int32_t k)
{
	constexpr std::uint32_t two_to_25 = std::uint32_t{1} << 25;
	const auto denominator = 2 * static_cast<std::uint32_t>(k) - 1;
	return static_cast<std::int32_t>((two_to_25 / denominator + 1) / 2);
}

}  // namespace

// Step k adds t = ±1/(2k − 1) to z in double and rounds the sum to binary32.
// From step 2 on z stays in [1/2, 1) (the tests check every step), where the
// binary32 numbers are the multiples of 2^-24. So step k moves z by exactly
// round(2^24/(2k − 1)) units of 2^-24:
//  - the exact sum z + t, z itself on the grid, rounds to z ± round(2^24 |t|)
//    units, and never from a tie: 2^24/(2k − 1) = m + 1/2 would make the odd
//    2k − 1 > 1 divide 2^25;
//  - a tie is at least 1/(2(2k − 1)) units away, over 2^-26 units for
//    k <= 2^24, while the quotient and the sum in double are each within
//    2^-54 of exact, so within 2^-53 = 2^-29 units together: rounding to
//    double first changes nothing;
//  - for k > 2^24, |t| and its double are below 2^-25, half a unit, and z
//    stays as it is: every count from 2^24 on gives the same z.
// Step 1 makes z = 1 = 2^24 units. The sum over n steps is therefore the
// integer sum of ±round(2^24/(2k − 1)), k = 1 .. min(n, 2^24), times 2^-24.
//
// With f(k) = round(2^24/(2k − 1)) = floor((floor(2^25/(2k − 1)) + 1)/2), f is
// non-increasing and f(k) >= v exactly when k <= f(v): the run of steps of
// value v = f(i) ends at step f(v). Over a run the alternating terms cancel in
// pairs, leaving ±v for a run of odd length and 0 for one of even length. The
// 2^24 steps form about 5,800 runs.
void evaluate()
{
	constexpr std::int32_t last_moving_step = std::int32_t{1} << 24;
	const std::int32_t steps = std::min(n, last_moving_step);
	std::int32_t units = 0;  // the sum, in units of 2^-24
	sign = 1;                // of the term of step i
	for (i = 1; i <= steps;) {
		const std::int32_t value = rounded_term(i);
		const std::int32_t run_end = std::min(rounded_term(value), steps);
		const bool odd_length = (run_end - i) % 2 == 0;
		if (odd_length) {
			units += sign * value;
			sign = -sign;
		}
		i = run_end + 1;
	}
	z = static_cast<float>(units) * 0x1p-24f;
	z = z * x;
}

}  // namespace series
