// libFuzzer target: the program's reading of numbers against libstdc++'s own,
// which follows the standard's rules. For any text, a read of float and of int
// through a stream, and the facet's reading of long, must leave the same value
// bits, the same stream state and the same characters unread; any difference
// ends the run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>

#include "number_reading.hpp"
#include "read_through_stream.hpp"

#ifndef __GLIBCXX__
#error "the reference reading is libstdc++'s: build with it"
#endif

namespace {

const std::locale program_locale = with_standard_number_reading(std::locale::classic());

template <class Number>
void expect_alike(const char* what, const Read<Number>& program, const Read<Number>& reference,
                  const std::string& text)
{
	if (program == reference)
		return;
	std::fprintf(stderr, "%s read differently from %zu bytes:", what, text.size());
	for (const char c : text)
		std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
	std::fprintf(stderr, "\n  state %d, %zu left; libstdc++: state %d, %zu left\n",
	             static_cast<int>(program.state), program.rest.size(),
	             static_cast<int>(reference.state), reference.rest.size());
	std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	const std::locale reference = std::locale::classic();
	expect_alike("float", read_from<float>(text, program_locale),
	             read_from<float>(text, reference), text);
	expect_alike("int", read_from<int>(text, program_locale), read_from<int>(text, reference),
	             text);
	expect_alike("long", long_from_facet(text, program_locale),
	             long_from_facet(text, reference), text);
	return 0;
}
