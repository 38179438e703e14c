#include "number_reading.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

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
	bool take_sign()
	{
		if (!next_is('+') && !next_is('-'))
			return false;
		return take() == '-';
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

// The exponent written in a text counts up to this bound in magnitude, far
// beyond any that leaves a float finite and nonzero, and below any sum with
// the shift of the digits that could overflow: that is a count of characters
// read, which no input reaches in a lifetime of reading.
constexpr std::int64_t exponent_bound = std::int64_t{1} << 60;

// The value of a decimal text, in space that does not grow with it.
//
// A float is the nearest to a decimal value unless a rounding boundary lies
// between them: a midpoint between two neighbouring floats, which also marks
// where a value rounds to infinity or to zero. A midpoint is an odd multiple
// of a power of two of at least 2^-150, so its exact decimal has at most 113
// significant digits (the longest, (2^25 - 1) * 2^-150, has that many).
//
// So only the first `kept_digits` significant digits are kept, with a note
// of whether any digit left out was not zero. Left out, those digits place the
// value strictly between the kept digits d and d + 1 in their last place;
// a boundary there would need more than `kept_digits` significant digits, so
// the whole open interval rounds alike, and d with a digit 1 after it, which
// lies inside it, stands for the value. Leading zeros and the digits left out
// only shift the decimal point, and are counted as a shift of the exponent.
class Decimal {
public:
	static constexpr int kept_digits = 120;

	// The next digit of the text, before or after its point.
	void add(char digit, bool after_point)
	{
		if (count_ == 0 && digit == '0') {
			shift_ -= after_point ? 1 : 0;  // a leading zero
		} else if (count_ < kept_digits) {
			digits_[count_++] = digit;
			shift_ -= after_point ? 1 : 0;
		} else {
			left_out_nonzero_ = left_out_nonzero_ || digit != '0';
			shift_ += after_point ? 0 : 1;
		}
	}

	// The value with `exponent`, the text's own, as text that std::strtof and
	// std::from_chars read as it is: the kept digits, then an exponent that
	// no longer needs saturating. `scale` is that of its first digit
	// (10^scale <= value < 10^(scale + 1)). Nothing but zeros is "0".
	std::string_view text(std::int64_t exponent, std::int64_t& scale)
	{
		if (count_ == 0)
			return "0";
		int length = count_;
		std::int64_t shift = shift_;
		if (left_out_nonzero_) {
			digits_[length++] = '1';
			--shift;
		}
		// Past this the value is far beyond the range of a float either way.
		constexpr std::int64_t far = 100'000;
		const std::int64_t written = std::clamp(exponent + shift, -far, far);
		scale = written + length - 1;
		digits_[length++] = 'e';
		char* const end = std::to_chars(digits_ + length, std::end(digits_), written).ptr;
		*end = '\0';
		return {digits_, static_cast<std::size_t>(end - digits_)};
	}

private:
	// The kept digits, the 1 for those left out, the exponent and a '\0'.
	char digits_[kept_digits + sizeof "1e-100000"];
	int count_ = 0;
	bool left_out_nonzero_ = false;
	std::int64_t shift_ = 0;  // of the decimal point, from after the last kept digit
};

// Whether the C++ library reads a float with std::from_chars (libc++ 14 does
// not); it reads every text right, where some C libraries' strtof misread
// subnormal midpoints.
template <class Float, class = void> struct has_from_chars : std::false_type {
};
template <class Float>
struct has_from_chars<
        Float, std::void_t<decltype(std::from_chars(nullptr, nullptr, std::declval<Float&>()))>>
    : std::true_type {
};

// The float nearest to the text of Decimal::text; infinite when it is too
// large for one.
template <class Float> Float nearest(std::string_view text, std::int64_t scale)
{
	if constexpr (has_from_chars<Float>::value) {
		Float value = 0;
		const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
		// Too small or too large alike, with the value left alone.
		if (read.ec == std::errc::result_out_of_range)
			return scale < 0 ? 0 : std::numeric_limits<Float>::infinity();
		return value;
	} else {
		return std::strtof(text.data(), nullptr);
	}
}

class StandardNumbers : public std::num_get<char> {
protected:
	// Sign, digits with at most one point, then an exponent once a digit has
	// been seen.
	iter_type do_get(iter_type next, iter_type end, std::ios_base& /*stream*/,
	                 std::ios_base::iostate& state, float& value) const override
	{
		Characters number(next, end);
		const bool negative = number.take_sign();
		Decimal digits;
		bool seen_digit = false;
		bool seen_point = false;
		for (;;) {
			if (number.next_is_digit()) {
				seen_digit = true;
				digits.add(number.take(), seen_point);
			} else if (number.next_is('.') && !seen_point) {
				seen_point = true;
				number.take();
			} else {
				break;
			}
		}
		bool complete = seen_digit;
		std::int64_t exponent = 0;
		if (seen_digit && (number.next_is('e') || number.next_is('E'))) {
			number.take();
			const bool negative_exponent = number.take_sign();
			complete = number.next_is_digit();
			while (number.next_is_digit()) {
				const int digit = number.take() - '0';
				exponent = exponent > (exponent_bound - digit) / 10
				                   ? exponent_bound
				                   : exponent * 10 + digit;
			}
			exponent = negative_exponent ? -exponent : exponent;
		}
		if (!complete) {
			value = 0.0f;
			state |= std::ios_base::failbit;
			return number.finish(state);
		}
		std::int64_t scale = 0;
		const std::string_view text = digits.text(exponent, scale);
		auto magnitude = nearest<float>(text, scale);
		if (std::isinf(magnitude)) {
			state |= std::ios_base::failbit;
			magnitude = std::numeric_limits<float>::max();
		}
		value = negative ? -magnitude : magnitude;
		return number.finish(state);
	}

	iter_type do_get(iter_type next, iter_type end, std::ios_base& /*stream*/,
	                 std::ios_base::iostate& state, long& value) const override
	{
		Characters number(next, end);
		const bool negative = number.take_sign();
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
};

}  // namespace

std::locale with_standard_number_reading(const std::locale& base)
{
	return {base, new StandardNumbers};
}
