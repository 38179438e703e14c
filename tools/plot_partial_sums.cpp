// The data of the picture of how far the partial sums lie from π/4: for
// about 400 counts n spread evenly on a logarithmic scale from 2^10 to
// 2^31 − 1, an odd count and the even count before it, with the distance from
// π/4 of the program's single-precision sum and of the exact sum, and the
// first minus the second, in units of 2^-24. The odd counts come first, then,
// after two blank lines, the even ones, so that each is a curve of its own;
// last, the count where the single-precision sum lies furthest above the
// exact one, with that gap and a label saying both. Written to the file named
// on the command line.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "partial_sums.hpp"

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: plot_partial_sums DATA-FILE\n");
		return 2;
	}
	std::FILE* data = std::fopen(argv[1], "w");
	if (data == nullptr) {
		std::perror(argv[1]);
		return 1;
	}
	constexpr int samples = 400;
	constexpr double first = 10;
	constexpr double last = 31;
	for (const int parity : {1, 0}) {
		if (parity == 0)
			std::fprintf(data, "\n\n");
		std::fprintf(data, "# n, %s\tsingle precision\texact\tgap\n",
		             parity == 1 ? "odd" : "even");
		for (int k = 0; k <= samples; ++k) {
			const double exponent = first + (last - first) * k / samples;
			auto n = static_cast<std::int64_t>(std::exp2(exponent));
			n = std::min<std::int64_t>(n, std::numeric_limits<std::int32_t>::max());
			n = (n | 1) - (parity == 0 ? 1 : 0);
			const auto count = static_cast<std::int32_t>(n);
			const double single = partial_sums::single_precision_distance(count);
			const double exact = partial_sums::exact_distance(count);
			std::fprintf(data, "%d\t%.6f\t%.6f\t%.6f\n", count, single, exact,
			             single - exact);
		}
	}
	const partial_sums::Gap largest = partial_sums::largest_gap();
	std::fprintf(data, "\n\n# n, gap\tlabel\n%d\t%.6f\t\"largest: %.2f units at n = %d\"\n",
	             largest.n, largest.units, largest.units, largest.n);
	return std::fclose(data) == 0 ? 0 : 1;
}
