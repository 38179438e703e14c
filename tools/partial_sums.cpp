#include "partial_sums.hpp"

#include <stdexcept>

#include "per_term_series.hpp"
#include "series.hpp"

namespace partial_sums {

namespace {

constexpr double unit = 0x1p-24;
// π/4 to double precision, within 2^-54 of π/4: 2^-30 units.
constexpr double quarter_pi = 0x1.921fb54442d18p-1;
// From the step after it on, a term is under half a unit and moves the sum no
// more.
constexpr std::int32_t last_moving_step = 1 << 24;

}  // namespace

float single_precision_sum(std::int32_t n)
{
	series::x = 1;
	series::n = n;
	series::evaluate();
	return series::z;
}

double single_precision_distance(std::int32_t n)
{
	// z is a multiple of 2^-24 below 2, and so is exact in units; the
	// difference is within 2^-30 units.
	return static_cast<double>(single_precision_sum(n)) / unit - quarter_pi / unit;
}

// Below 2^10 terms the sum is added up in double: each of the n steps is
// within 2^-53 of exact, so the sum is within n · 2^-53 < 2^-19 units.
// From 2^10 on, by the Euler–Boole expansion of the alternating tail,
//   S(n) − π/4 = (−1)^(n+1) Σ E(2m) / (2 (2n)^(2m+1)),  m = 0, 1, 2, …
// with the Euler numbers E = 1, −1, 5, −61, …; three terms are taken, and the
// error, below the first term left out, is under 2^-60 of the distance for
// n >= 2^10. The terms alternate in sign, but each is under 2^-20 of the one
// before, so summed smallest first in double they stay within 2^-50 of the
// distance, which is below 2^12 units.
double exact_distance(std::int32_t n)
{
	constexpr std::int32_t expanded_from = 1 << 10;
	if (n < expanded_from) {
		double sum = 0;
		for (std::int32_t k = n; k >= 1; --k)
			sum += (k % 2 == 1 ? 1.0 : -1.0) / (2.0 * k - 1);
		return sum / unit - quarter_pi / unit;
	}
	constexpr double euler_numbers[] = {1, -1, 5};
	const double two_n = 2.0 * n;
	const double two_n_squared = two_n * two_n;
	double tail = 0;
	for (int m = 2; m >= 0; --m) {
		double power = two_n;
		for (int k = 0; k < m; ++k)
			power *= two_n_squared;
		tail += euler_numbers[m] / (2 * power);
	}
	return (n % 2 == 1 ? tail : -tail) / unit;
}

Gap largest_gap()
{
	// Term by term, as the sum is defined, up to the last step that moves it;
	// checked against the evaluation at every power of two.
	Gap largest;
	float z = 0;
	for (std::int32_t k = 1; k <= last_moving_step; ++k) {
		z = add_term(z, k, k % 2 == 1 ? 1 : -1);
		if ((k & (k - 1)) == 0 && z != single_precision_sum(k))
			throw std::logic_error("the sum term by term is not the evaluation's");
		const double gap = (static_cast<double>(z) - quarter_pi) / unit - exact_distance(k);
		if (gap > largest.units)
			largest = {k, gap};
	}
	return largest;
}

}  // namespace partial_sums
