#include "key.hpp"

#include <algorithm>

namespace key {

namespace {

constexpr unsigned char escape = 0x1b;

// What a terminal in bracketed-paste mode sends around a paste.
constexpr std::string_view paste_start = "\x1b[200~";
constexpr std::string_view paste_end = "\x1b[201~";

}  // namespace

bool Key::add(unsigned char byte)
{
	switch (state_) {
	case State::none:
		keep(byte);
		if (byte == escape)
			state_ = State::escape;
		else
			begin_character(byte);
		return true;
	case State::escape:
		keep(byte);
		if (byte == '[')
			state_ = State::control_sequence;
		else if (byte == 'O')
			state_ = State::single_shift;
		else
			begin_character(byte);  // Alt and a key
		return true;
	case State::control_sequence:
		// The Linux console's F1 to F5 have a second '[' before their letter.
		if (byte == '[' && size_ == 2) {
			keep(byte);
			state_ = State::linux_function_key;
			return true;
		}
		// Parameters and intermediates, blank to '?', go on to a final byte,
		// '@' to '~'; anything else cuts the sequence short.
		if (byte < ' ' || byte > '~') {
			state_ = State::complete;
			return false;
		}
		keep(byte);
		if (byte >= '@')
			state_ = State::complete;
		return true;
	case State::linux_function_key:
	case State::single_shift:
		keep(byte);
		state_ = State::complete;
		return true;
	case State::character:
		if (byte < 0x80 || byte > 0xbf) {
			state_ = State::complete;  // a character cut short
			return false;
		}
		keep(byte);
		if (--continuations_left_ == 0)
			state_ = State::complete;
		return true;
	case State::complete:
		break;
	}
	return false;
}

milliseconds Key::rest_awaited() const
{
	return state_ == State::escape ? lone_escape : rest_of_key;
}

bool Key::is(std::string_view bytes) const
{
	return size_ == bytes.size() && size_ <= sizeof bytes_ &&
	       std::equal(bytes.begin(), bytes.end(), bytes_, [](char a, unsigned char b) {
		       return static_cast<unsigned char>(a) == b;
	       });
}

void Key::begin_character(unsigned char lead)
{
	continuations_left_ = lead >= 0xc2 && lead <= 0xdf   ? 1
	                      : lead >= 0xe0 && lead <= 0xef ? 2
	                      : lead >= 0xf0 && lead <= 0xf4 ? 3
	                                                     : 0;
	state_ = continuations_left_ > 0 ? State::character : State::complete;
}

void Key::keep(unsigned char byte)
{
	if (size_ < sizeof bytes_)
		bytes_[size_] = byte;
	++size_;
}

void Burst::add(const unsigned char* bytes, std::size_t count)
{
	int keys = 0;  // that have bytes in this read, after any paste marker in it
	for (std::size_t k = 0; k < count; ++k) {
		if (last_.add(bytes[k])) {
			if (k == 0)
				++keys;
		} else {
			last_ = Key{};
			last_.add(bytes[k]);
			++keys;
		}
		if (!last_.complete())
			continue;
		// A paste that the terminal marks is a paste until its end marker,
		// after which what comes is judged afresh.
		if (last_.is(paste_start)) {
			bracketed_ = true;
			keys = 0;
		} else if (last_.is(paste_end)) {
			bracketed_ = false;
			paste_ = false;
			keys = 0;
		}
	}
	if (keys > 1)
		paste_ = true;
}

milliseconds Burst::patience() const
{
	if (bracketed_)
		return quiet_in_marked_paste;
	if (!last_.complete())
		return last_.rest_awaited();
	return quiet_after(paste_);
}

}  // namespace key
