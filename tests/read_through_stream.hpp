// A number read from a text, and everything the read leaves: its value, the
// stream's state and the characters it did not take.
#pragma once

#include <cstring>
#include <ios>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>

template <class Number> struct Read {
	Number value{};
	std::ios_base::iostate state{};
	std::string rest;  // what the read left unread

	bool failed() const { return (state & std::ios_base::failbit) != 0; }
};

// Bit for bit, so that the sign of a zero counts.
template <class Number> bool same_bits(Number a, Number b)
{
	return std::memcmp(&a, &b, sizeof a) == 0;
}

template <class Number> bool operator==(const Read<Number>& a, const Read<Number>& b)
{
	return same_bits(a.value, b.value) && a.state == b.state && a.rest == b.rest;
}

template <class Number> Read<Number> read_from(const std::string& text, const std::locale& locale)
{
	std::istringstream stream(text);
	stream.imbue(locale);
	Read<Number> read;
	stream >> read.value;
	read.state = stream.rdstate();
	stream.clear();
	read.rest.assign(std::istreambuf_iterator<char>(stream), {});
	return read;
}

// A long straight from the locale's reading of numbers, with no range check
// of a stream's after it (as for int, where long is wider).
inline Read<long> long_from_facet(const std::string& text, const std::locale& locale)
{
	std::istringstream stream(text);
	Read<long> read;
	const auto& reading = std::use_facet<std::num_get<char>>(locale);
	const auto stop = reading.get(std::istreambuf_iterator<char>(stream), {}, stream,
	                              read.state, read.value);
	read.rest.assign(stop, {});
	return read;
}
