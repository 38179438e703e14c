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

// Steps `first` to `last` of the loop, `first` <= `last`, from the sum z of
// the steps before. The test sits at the end of the step so that k never
// passes `last`, which may be the largest 32-bit integer.
inline float per_term_steps(float z, std::int32_t first, std::int32_t last)
{
	std::int32_t sign = first % 2 == 1 ? 1 : -1;
	for (std::int32_t k = first;; ++k) {
		z = add_term(z, k, sign);
		if (k == last)
			return z;
		sign = -sign;
	}
}

// The sum of the first `count` terms, before the product with x.
inline float per_term_sum(std::int32_t count)
{
	return count < 1 ? 0.0f : per_term_steps(0.0f, 1, count);
}
