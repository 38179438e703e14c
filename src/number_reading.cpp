#include "number_reading.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using Iterator = std::istreambuf_iterator<char>;

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

// The characters of a number as they are taken from the input, one at a time.
class Characters {
public:
	Characters(Iterator next, Iterator end) : next_(next), end_(end) {}

	bool at_end() const { return next_ == end_; }
	bool next_is(char c) const { return !at_end() && *next_ == c; }
	bool next_is_digit() const { return !at_end() && is_digit(*next_); }
	char take() { return *next_++; }

	// Takes a sign if one comes next; true when it is a minus.
	bool take_sign(std::string& text)
	{
		if (!next_is('+') && !next_is('-'))
			return false;
		text += take();
		return text.back() == '-';
	}

	Iterator finish(std::ios_base::iostate& state) const
	{
		if (at_end())
			state |= std::ios_base::eofbit;
		return next_;
	}

private:
	Iterator next_;
	Iterator end_;
};

class StandardNumbers : public std::num_get<char> {
protected:
	// Sign, digits, at most one point, then an exponent once a digit has
	// been seen; the text is then converted as a whole.
	iter_type do_get(iter_type next, iter_type end, std::ios_base& /*stream*/,
	                 std::ios_base::iostate& state, float& value) const override
	{
		Characters number(next, end);
		std::string text;
		number.take_sign(text);
		bool seen_digit = false;
		bool seen_point = false;
		bool seen_exponent = false;
		for (;;) {
			if (number.next_is_digit()) {
				seen_digit = true;
				text += number.take();
			} else if (number.next_is('.') && !seen_point && !seen_exponent) {
				seen_point = true;
				text += number.take();
			} else if ((number.next_is('e') || number.next_is('E')) && seen_digit &&
			           !seen_exponent) {
				seen_exponent = true;
				text += number.take();
				number.take_sign(text);
			} else {
				break;
			}
		}
		value = converted(text, state);
		return number.finish(state);
	}

	iter_type do_get(iter_type next, iter_type end, std::ios_base& /*stream*/,
	                 std::ios_base::iostate& state, long& value) const override
	{
		Characters number(next, end);
		std::string sign;
		const bool negative = number.take_sign(sign);
		// The magnitude, up to one beyond the largest of its sign.
		using Magnitude = unsigned long;
		const auto largest_positive =
		        static_cast<Magnitude>(std::numeric_limits<long>::max());
		const Magnitude largest = negative ? largest_positive + 1 : largest_positive;
		Magnitude magnitude = 0;
		bool seen_digit = false;
		bool too_large = false;
		while (number.next_is_digit()) {
			const auto digit = static_cast<Magnitude>(number.take() - '0');
			seen_digit = true;
			too_large = too_large || magnitude > (largest - digit) / 10;
			if (!too_large)
				magnitude = magnitude * 10 + digit;
		}
		if (!seen_digit) {
			value = 0;
			state |= std::ios_base::failbit;
		} else if (too_large) {
			value = negative ? std::numeric_limits<long>::min()
			                 : std::numeric_limits<long>::max();
			state |= std::ios_base::failbit;
		} else {
			value = negative ? static_cast<long>(Magnitude{0} - magnitude)
			                 : static_cast<long>(magnitude);
		}
		return number.finish(state);
	}

private:
	// The float nearest to the text, which holds only what do_get took.
	static float converted(const std::string& text, std::ios_base::iostate& state)
	{
		const char* const start = text.c_str();
		char* stop = nullptr;
		const float value = std::strtof(start, &stop);
		if (stop == start || *stop != '\0') {
			state |= std::ios_base::failbit;
			return 0.0f;
		}
		if (std::isinf(value)) {
			state |= std::ios_base::failbit;
			return std::copysign(std::numeric_limits<float>::max(), value);
		}
		return value;
	}
};

}  // namespace

std::locale with_standard_number_reading(const std::locale& base)
{
	return {base, new StandardNumbers};
}
