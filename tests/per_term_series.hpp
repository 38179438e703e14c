// The series step by step, as it is defined: each term formed and added to
// the running sum in double, only the sum rounded back to binary32, one
// division and one addition per term. The program's evaluation is held to it.
#pragma once

#include <cstdint>

// Step k, whose term has the given sign.
inline float add_term(float z, std::int32_t k, std::int32_t sign)
{
	return static_cast<float>(z + sign / (2.0 * k - 1.0));
}

// The sum of the first `count` terms, before the product with x.
inline float per_term_sum(std::int32_t count)
{
	float z = 0.0f;
	std::int32_t sign = -1;
	if (count < 1)
		return z;
	// The test sits at the end of the step so that k never passes count,
	// which may be the largest 32-bit integer.
	for (std::int32_t k = 1;; ++k) {
		sign = -sign;
		z = add_term(z, k, sign);
		if (k == count)
			return z;
	}
}
