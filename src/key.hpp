// When the key wait is over, told from what has been read: the grammar of the
// bytes a terminal sends for one key, and the rule that tells a paste from
// typing. Nothing here reads a terminal or a clock: the wait hands over each
// read and asks how long to go on after it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace key {

using std::chrono::milliseconds;

// How long the rest of a key that has begun is awaited, however far apart its
// bytes come (a slow link, a serial line); after a lone ESC, how long nothing
// has to follow for it to be the Escape key.
inline constexpr milliseconds rest_of_key{1000};
inline constexpr milliseconds lone_escape{500};

// After the key, the wait goes on while more comes, until the terminal has
// been quiet this long: a moment after a key typed alone, so that what is
// typed next is the shell's, and longer once more than one key has come in
// one read, as in a paste and never in typing, so that a paste that comes in
// pieces over a slow link is taken whole.
inline constexpr milliseconds quiet_after_key{50};
inline constexpr milliseconds quiet_after_paste{500};

// Inside a paste that the terminal has marked as begun, the wait is for its
// end marker; only this long a quiet, ten times the gaps of a paste sent
// through an ssh uplink of 8 KB/s and longer than TCP takes to send a lost
// packet again twice (1 s, then 2 s more), means that the terminal will not
// send it.
inline constexpr milliseconds quiet_in_marked_paste{5000};

constexpr milliseconds quiet_after(bool paste)
{
	return paste ? quiet_after_paste : quiet_after_key;
}

// One key, by what terminals send: a byte; ESC with a CSI sequence up to its
// final byte, with SS3 and one byte, or with one character; the Linux
// console's function keys, ESC [ [ and a letter; a UTF-8 character with its
// continuation bytes.
class Key {
public:
	// Takes the next byte; false, taking nothing, when the byte cannot
	// continue the key, which then is complete: it begins the next one.
	bool add(unsigned char byte);

	[[nodiscard]] bool begun() const { return state_ != State::none; }
	[[nodiscard]] bool complete() const { return state_ == State::complete; }

	// How long the rest of a key begun but not complete is awaited.
	[[nodiscard]] milliseconds rest_awaited() const;

	// Whether the key is these bytes.
	[[nodiscard]] bool is(std::string_view bytes) const;

private:
	enum class State {
		none,
		escape,
		control_sequence,
		linux_function_key,
		single_shift,
		character,
		complete
	};

	void begin_character(unsigned char lead);
	void keep(unsigned char byte);

	State state_ = State::none;
	int continuations_left_ = 0;
	// The key's first bytes, enough to know a bracketed-paste marker.
	unsigned char bytes_[8] = {};
	std::size_t size_ = 0;
};

// The key the wait is for, and whatever comes after it in the same burst, as
// the wait reads them.
class Burst {
public:
	// Takes what one read brought.
	void add(const unsigned char* bytes, std::size_t count);

	[[nodiscard]] bool begun() const { return last_.begun(); }

	// How long after the last byte the wait goes on for more.
	[[nodiscard]] milliseconds patience() const;

private:
	Key last_;                // the key read last, complete or not
	bool paste_ = false;      // more than one key has come in one read
	bool bracketed_ = false;  // inside ESC [ 200 ~ ... ESC [ 201 ~
};

}  // namespace key
