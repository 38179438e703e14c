#include "series.hpp"

namespace series {

float x;
std::int32_t n;
float z;
std::int32_t i;
std::int32_t sign;

void evaluate()
{
	z = 0.0f;
	sign = -1;
	// The test sits at the end of the step so that i never passes n: with
	// n = 2^31 − 1 an increment past it would overflow.
	if (n >= 1) {
		for (i = 1;; ++i) {
			sign = -sign;
			// 2i − 1 < 2^32 is exact in double; the quotient and
			// the sum are formed there, and only the sum is narrowed.
			z = static_cast<float>(z + sign / (2.0 * i - 1.0));
			if (i == n)
				break;
		}
	}
	z = z * x;
}

}  // namespace series
