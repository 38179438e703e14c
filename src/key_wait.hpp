// The key wait on a POSIX terminal as one machine: from what the console has
// just seen, the next thing it does, until the wait ends, and why. Nothing
// here calls the terminal, the system or a clock: the console looks, hands
// over what it saw and what each step returned, and does what it is told.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "key.hpp"
#include "terminal_rules.hpp"

namespace terminal {

using std::chrono::nanoseconds;

// How often the wait looks whether the terminal is still its own, and how
// long it lets the job end where it may be about to, as a shell without job
// control that started the program in the background, or a launcher, most
// often does at once: far longer than either takes, and short enough that
// nobody sees the result come late.
inline constexpr nanoseconds between_looks = std::chrono::milliseconds(100);
inline constexpr nanoseconds moment_for_the_job = std::chrono::milliseconds(75);

// Why the wait ended.
enum class End {
	key,                        // the key and whatever came in its burst
	left_behind,                // its job is over for its shell
	hung_up,                    // the terminal is gone
	never_in_the_foreground,    // nobody can bring the program there
	settings_cannot_be_put_on,  // in the foreground, the change fails
	waiting_failed,             // the system could not wait on the terminal
};

// What the console does next.
enum class Do {
	write_result,         // flush standard output
	discard_typed_ahead,  // read the terminal's input and drop it, from the foreground only
	take_the_terminal,    // put the wait's four settings on, from the foreground only
	stop,                 // until continued, as a read from the background is stopped
	sleep,                // for `limit`, or until a signal comes
	read,                 // what comes within `limit`, or until a signal comes
	end,                  // give back what the wait has on, and end: `why`
};

struct Step {
	Do what;
	nanoseconds limit{};
	End why = End::key;
};

// What the console sees at each look.
struct Look {
	Owner owner;       // where unknown, the kernel's check of a read has told
	bool left_behind;  // terminal::left_behind() of the job as it is now
	bool settings_on;  // KeySettings::on()
	bool none_left;    // KeySettings::none_left() of the terminal now
	bool continued;    // a SIGCONT has come since the last look
	nanoseconds now;
};

// What a change to the terminal or a discard of its input came to: made;
// refused by the kernel from the background (a stop, then continued, or the
// group orphaned), or, for a change, not tried there; or failed.
enum class Change { made, refused, failed };

// What a stop came to.
enum class Stop {
	continued,    // in the foreground already, or stopped and continued
	cannot_stop,  // the kernel sent the signal, which did not stop it
	never,        // nobody could continue it: the kernel sent nothing
};

// What a read came to.
enum class Input {
	bytes,    // `count` bytes
	nothing,  // within the limit, or before a signal, or for another reader
	gone,     // the end of the terminal's input, or a failed read
	failed,   // the wait on the terminal itself failed
};

// What each call the console makes came to, in the machine's words, from
// its answer. EINTR is a signal that came; EIO is the
// kernel's refusal from the background where nobody can stop or continue the
// program (SIGTTIN or SIGTTOU kept away, an orphaned group), or a terminal
// that is gone; EAGAIN is nothing to read yet, or another process reading.

// A change: `tried` false where a look found the program in the background,
// and the change was not made.
Change change_came_to(bool tried, Answer change);

// One read of a discard: none while the discard goes on, where the read
// took something, however little, as more may be on its way; otherwise what
// the discard came to. Nothing more to read (EAGAIN) is all discarded: the
// kernel hands over what it kept back for want of room before it says so.
std::optional<Change> discard_came_to(Answer read);

// A read of nothing, the kernel's check of the foreground: whether it let
// the program through, as it lets a program in the foreground, or another
// process is reading.
bool passed_the_check(Answer read);

// A stop, made as a read of nothing with SIGTTIN let through; `continued`:
// a SIGCONT came meanwhile.
Stop stop_came_to(Answer read, bool continued);

// The wait for input: pselect's answer, and, where it told of nothing, the
// count of what is pending (where the terminal does not tell of each byte as
// it comes). True where there is something to read; otherwise `input` says
// what came of it.
bool something_to_read(Answer ready, std::size_t pending, Input& input);

// A read of the terminal.
Input read_came_to(Answer read);

class KeyWait {
public:
	explicit KeyWait(const Start& start);

	Step next(const Look& look);

	// What the step just asked for returned.
	void changed(Change change);  // of a take
	void discarded(Change discard);
	void stopped(Stop stop) { last_stop_ = stop; }
	void read(Input input, const unsigned char* bytes, std::size_t count, nanoseconds now);

private:
	enum class Phase {
		moment,     // the job may be about to end: let it first
		beginning,  // the steps before the result, in the foreground
		waiting,    // for the key, the terminal taken
	};

	Step moment(const Look& look);
	Step begin(const Look& look);
	Step wait(const Look& look);
	Step take();
	Step write_result();
	Step end(End why);

	Begin begin_;
	Phase phase_;
	bool result_written_;
	std::size_t steps_made_ = 0;  // of the beginning's
	bool take_asked_ = false;     // and its outcome not yet weighed
	bool stop_asked_ = false;     // likewise
	nanoseconds moment_over_ = nanoseconds::min();
	Change last_take_ = Change::made;
	Stop last_stop_ = Stop::continued;
	bool input_gone_ = false;
	bool waiting_failed_ = false;
	key::Burst burst_;
	nanoseconds last_byte_{};
};

}  // namespace terminal
