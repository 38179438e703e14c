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
	no_terminal,                // there is no console to wait on
};

// What the console does next.
enum class Do {
	write_result,         // flush standard output
	catch_signals,        // those that end or stop the program, and hold them off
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
	// A SIGCONT has come since the last look, and KeySettings::none_left()
	// of the terminal now: a shell put its own settings back while the
	// program was stopped.
	bool put_back_while_stopped;
	nanoseconds now;
};

// How the wait begins.
enum class Begin {
	without_a_terminal,   // there is none: write the result, end
	at_once,              // the terminal is the program's: take it now
	after_a_moment,       // its job may be about to end: let it first
	from_the_background,  // another group has it: stop until the program has it
	left_behind           // its job is over for its shell: touch nothing, end
};

// What the wait knows of how the program was started, when it begins.
struct Start {
	bool has_a_terminal;
	bool in_the_foreground;
	// SIGINT and SIGQUIT both ignored, as a shell without job control starts
	// `command &`, in a script or a subshell, or both blocked, as fish does.
	bool interrupts_ignored;
	Job job;
};

// How the wait begins, decided before the result is written. A shell without
// job control does not wait for what it starts in the background, and most
// often ends a moment later, as in `bash -c 'series <in & sleep 0.01'`: then
// the shell that started it takes the terminal back. A launcher most often
// ends at once too. Where either may be about to end, that is where such a
// shell is still the program's parent, or the job's first process is alive
// and is not the program (a launcher, `timeout`, a script's shell), the wait
// lets the job end first: until then, what was typed ahead may be the
// shell's, and the terminal's settings are what the shell will keep.
// Everywhere else the wait takes the terminal at once.
Begin how_the_wait_begins(const Start& start);

class KeyWait {
public:
	explicit KeyWait(const Start& start);

	Step next(const Look& look);

	// What the step just asked for returned.
	void changed(Change change);  // of a take
	void discarded(Change discard);
	void stopped(Stop stop) { last_stop_ = stop; }
	void read(Input input, const unsigned char* bytes, std::size_t count);

private:
	enum class Phase {
		first,      // before the signals are caught
		moment,     // the job may be about to end: let it first
		beginning,  // the steps before the result, in the foreground
		waiting,    // for the key, the terminal taken
	};

	Step first();
	Step moment(const Look& look);
	Step begin(const Look& look);
	Step wait(const Look& look);
	Step take();
	Step write_result();
	Step end(End why);

	Begin begin_;
	Phase phase_ = Phase::first;
	bool result_written_ = false;
	std::size_t steps_made_ = 0;  // of the beginning's
	bool take_asked_ = false;     // and its outcome not yet weighed
	bool stop_asked_ = false;     // likewise
	nanoseconds moment_over_ = nanoseconds::min();
	Change last_take_ = Change::made;
	Stop last_stop_ = Stop::continued;
	bool input_gone_ = false;
	bool waiting_failed_ = false;
	key::Burst burst_;
	bool bytes_came_ = false;  // in the last read, taken to have come at the next look
	nanoseconds last_byte_{};
};

}  // namespace terminal
