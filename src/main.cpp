// series: asks for x and n, prints z = x · (1 − 1/3 + 1/5 − … , n terms) with
// four decimals, and waits for a key.

#include <iomanip>
#include <iostream>

#include "console.hpp"
#include "number_reading.hpp"
#include "series.hpp"

using series::n;
using series::x;
using series::z;

int main()
{
	prepare_console();
	std::cin.imbue(with_standard_number_reading(std::cin.getloc()));

	std::cout << "vvedite x" << std::endl;
	std::cin >> x;
	std::cout << "vvedite n" << std::endl;
	std::cin >> n;

	series::evaluate();

	std::cout << "z = ";
	std::cout << std::fixed << std::setw(1) << std::setprecision(4) << static_cast<double>(z);

	wait_for_key();
	return 0;
}
