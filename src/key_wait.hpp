// The key wait on a POSIX terminal as one machine: from what the console has
// just seen, the next thing it does, until the wait ends, and why. Nothing
// here calls the terminal, the system or a clock: the console looks, hands
// over what it saw and what each step returned, and does what it is told.
#pragma once

#include <chrono>
#include <cstddef>

#include "key.hpp"
#include "terminal_rules.hpp"

namespace terminal {

using std::chrono::nanoseconds;

// How often the wait looks whether the terminal is still its own, and how
// long it lets the job end where it may be about to, as a shell without job
// control that started the program in the background, or a launcher, most
// often does at once: far longer than either takes, far shorter than anyone
// presses a key after the result.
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
	discard_typed_ahead,  // flush the terminal's input, from the foreground only
	count_typed_ahead,    // how many bytes of input the terminal holds now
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

// What a change to the terminal came to: made; refused by the kernel from the
// background (a stop, then continued, or the group orphaned), or not tried
// there; or failed.
enum class Change { made, refused, failed };

// What a stop came to.
enum class Stop {
	in_the_foreground,  // there already: nothing stopped
	continued,          // stopped, and continued
	cannot_stop,        // the kernel sent the signal, which did not stop it
	never,              // nobody could continue it: the kernel sent nothing
};

// What a read came to.
enum class Input {
	bytes,    // `count` bytes
	nothing,  // within the limit, or before a signal, or for another reader
	gone,     // the end of the terminal's input, or a failed read
	failed,   // the wait on the terminal itself failed
};

class KeyWait {
public:
	// `result_written`: from the background, the console writes the result
	// before anything else, as any write is.
	KeyWait(const Start& start, bool result_written);

	Step next(const Look& look);

	// What the step just asked for returned.
	void changed(Change change) { last_change_ = change; }
	void stopped(Stop stop) { last_stop_ = stop; }
	void counted(std::size_t typed_ahead) { typed_ahead_ = typed_ahead; }
	void read(Input input, const unsigned char* bytes, std::size_t count, nanoseconds now);

private:
	enum class Phase {
		beginning,  // with what was typed ahead, before the result
		moment,     // the job may be about to end: let it first
		waiting,    // for the key, the terminal taken
	};

	Step begin(const Look& look);
	Step moment(const Look& look);
	Step wait(const Look& look);
	Step take();
	Step write_result();

	Begin begin_;
	Phase phase_ = Phase::beginning;
	bool result_written_;
	bool discard_asked_ = false;
	bool count_asked_ = false;
	bool take_asked_ = false;  // and its outcome not yet weighed
	bool stop_asked_ = false;  // likewise
	nanoseconds moment_over_{};
	std::size_t typed_ahead_ = 0;  // still to be skipped of what is read
	Change last_change_ = Change::made;
	Stop last_stop_ = Stop::in_the_foreground;
	bool input_gone_ = false;
	bool waiting_failed_ = false;
	key::Burst burst_;
	nanoseconds last_byte_{};
};

}  // namespace terminal
