// The calculation: z = x · (1 − 1/3 + 1/5 − … , its first n terms), with the
// running sum held in single precision.
#pragma once

#include <cstdint>

namespace series {

// The program-wide values, zero until the dialogue reads x and n.
extern float x;            // the factor
extern std::int32_t n;     // how many terms to sum; none when n <= 0
extern float z;            // the running sum, then the result
extern std::int32_t i;     // the first step of the run being added, from 1
extern std::int32_t sign;  // the sign of the term of step i, +1 or -1

// Sets z from x and n. Each step adds its term sign/(2i − 1) to z in double
// precision and narrows only the sum back to single precision; the sum is
// then multiplied by x in single precision.
void evaluate();

}  // namespace series
