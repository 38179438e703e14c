// The console on POSIX systems.
//
// The key is read from the controlling terminal, /dev/tty, whatever standard
// input is. To take it as it is pressed, without echo and without a line end,
// the terminal's ICANON and ECHO flags are turned off for the wait, and
// nothing else: Ctrl-C, Ctrl-\ and Ctrl-Z keep sending their signals.
//
// The terminal is only changed while the program's process group is its
// foreground group, and the wait checks that it still is a few times a
// second, whether or not a key or a signal comes. Started in the background
// (`series &`, or under a tool that runs it in a group of its own), or left
// there when a shell takes the terminal back, the wait stops with SIGTTIN, as
// a read of the terminal would, until a shell brings it to the foreground.
// Where nobody can (an orphaned group, SIGTTIN ignored), it returns at once.
//
// The settings found are put back on every way out, but only while the
// terminal still has the settings the wait gave it: what a shell or another
// program has put on it since is theirs.
//   - after the key;
//   - on leaving the foreground;
//   - on every signal whose default action ends the program, which then ends
//     it as it would have; SIGKILL, SIGSTOP, and the real-time signals that the
//     C library keeps for itself (32 and 33 with glibc), cannot be caught;
//   - on SIGTSTP, SIGTTIN and SIGTTOU, before the program stops. Continued in
//     the foreground, the wait puts its own settings on the terminal again if
//     they are no longer there; a SIGCONT that stopped nothing changes nothing.
// The caught signals, SIGTTOU among them, are held off except while the wait
// sleeps, and the handlers hold off one another. So a handler gives the
// settings back even when a shell has just taken the terminal, and no late
// signal can undo a restore. Settings change with TCSANOW, so that output held
// up by Ctrl-S can never keep the program from restoring them.
//
// Input pending when the wait first takes the terminal was typed ahead and is
// discarded, once. A key is read whole, by the grammar of what terminals send:
// one byte; ESC and a CSI sequence to its final byte, SS3 and one byte, or one
// character; a UTF-8 character with its continuation bytes. Once a key has
// begun, the rest of it is awaited for up to a second, however far apart its
// bytes come (a slow link, a serial line); a lone ESC is the Escape key after
// half a second of nothing. Whatever follows the key until the terminal has
// been quiet for a moment (the rest of a paste, a key held down) is taken with
// it, so that none of it is left for the shell.

#include "console.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iostream>

namespace {

// Times in nanoseconds.
using Nanoseconds = std::int64_t;
constexpr Nanoseconds millisecond = 1'000'000;
constexpr Nanoseconds second = 1000 * millisecond;

// How often the wait checks that the terminal is still its own.
constexpr Nanoseconds ownership_check = 100 * millisecond;
// How long the rest of a key that has begun is awaited; for a lone ESC, how
// long nothing has to follow it for it to be the Escape key.
constexpr Nanoseconds rest_of_key = second;
constexpr Nanoseconds lone_escape = 500 * millisecond;
// The terminal has to be quiet this long after a key before the wait ends.
constexpr Nanoseconds key_settle = 50 * millisecond;

// The signals that stop the program, and those whose default action ends it,
// where the system has them.
constexpr int listed_signals[] = {
        SIGTSTP,   SIGTTIN, SIGTTOU, SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,
        SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM,
        SIGTERM,   SIGXCPU, SIGXFSZ, SIGSYS,  SIGPROF, SIGVTALRM,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
#ifdef SIGIO
        SIGIO,
#endif
#ifdef SIGEMT
        SIGEMT,
#endif
};

// SIGPIPE as the program was started with, before the dialogue ignored it.
struct sigaction broken_pipe_at_start;

// Shared with the signal handlers.
int tty = -1;
termios saved_mode;  // as the wait found the terminal
termios key_mode;    // as the wait sets it, read back from the terminal
sigset_t caught;     // every signal with a handler of the wait's
sigset_t unblocked;  // the signal mask the program came with
struct sigaction previous_actions[NSIG];
volatile sig_atomic_t has_saved_mode = 0;  // saved_mode and key_mode are set
volatile sig_atomic_t continued = 0;       // by SIGCONT, since last cleared

void set_handler(int sig, void (*handler)(int))
{
	struct sigaction action {};
	action.sa_handler = handler;
	action.sa_mask = caught;
	sigaction(sig, &action, nullptr);
}

bool same_mode(const termios& a, const termios& b)
{
	if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
	    a.c_lflag != b.c_lflag || cfgetispeed(&a) != cfgetispeed(&b) ||
	    cfgetospeed(&a) != cfgetospeed(&b))
		return false;
	for (int k = 0; k < NCCS; ++k)
		if (a.c_cc[k] != b.c_cc[k])
			return false;
	return true;
}

// Whether the terminal still has the settings the wait gave it.
bool in_key_mode()
{
	termios now{};
	return has_saved_mode != 0 && tcgetattr(tty, &now) == 0 && same_mode(now, key_mode);
}

// Called with the caught signals held off, SIGTTOU among them, so that it
// works from a background group too.
void give_saved_mode_back()
{
	if (in_key_mode())
		tcsetattr(tty, TCSANOW, &saved_mode);
}

enum class Owner { this_program, another_group, nobody };

// Whose the terminal is: nobody's once it has hung up.
Owner terminal_owner()
{
	const pid_t group = tcgetpgrp(tty);
	if (group < 0)
		return Owner::nobody;
	return group == getpgrp() ? Owner::this_program : Owner::another_group;
}

void on_signal(int sig);

// Lets sig do what it does by default, from inside its own handler: end the
// program, or stop it until SIGCONT. Where the default was to stop and the
// program comes back, the handler is set again.
void take_default_action(int sig)
{
	set_handler(sig, SIG_DFL);
	sigset_t just_sig;
	sigemptyset(&just_sig);
	sigaddset(&just_sig, sig);
	sigprocmask(SIG_UNBLOCK, &just_sig, nullptr);
	raise(sig);
	set_handler(sig, on_signal);
}

void on_signal(int sig)
{
	const int saved_errno = errno;
	if (sig == SIGCONT) {
		continued = 1;
	} else {
		give_saved_mode_back();
		take_default_action(sig);
	}
	errno = saved_errno;
}

// How the program was started with sig: SIGPIPE as it was before the
// dialogue ignored it.
const struct sigaction& action_at_start(int sig)
{
	return sig == SIGPIPE ? broken_pipe_at_start : previous_actions[sig];
}

void catch_signals()
{
	sigemptyset(&caught);
	const auto consider = [](int sig) {
		sigaction(sig, nullptr, &previous_actions[sig]);
		// A signal the program was started with ignored stays ignored. SIGCONT
		// continues the program all the same, and the wait needs to know.
		if (sig == SIGCONT || action_at_start(sig).sa_handler != SIG_IGN)
			sigaddset(&caught, sig);
	};
	consider(SIGCONT);
	for (const int sig : listed_signals)
		consider(sig);
#ifdef SIGRTMIN
	for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
		consider(sig);
#endif
	sigprocmask(SIG_BLOCK, &caught, &unblocked);
	for (int sig = 1; sig < NSIG; ++sig)
		if (sigismember(&caught, sig) == 1)
			set_handler(sig, on_signal);
}

// Puts the terminal and the signals back as they were. A signal that came
// meanwhile was held, and now does what it would have done without the wait.
void restore_terminal_and_signals()
{
	give_saved_mode_back();
	for (int sig = 1; sig < NSIG; ++sig)
		if (sigismember(&caught, sig) == 1)
			sigaction(sig, &previous_actions[sig], nullptr);
	sigprocmask(SIG_SETMASK, &unblocked, nullptr);
}

// Stops the program's group, as a read from the background would, until it is
// continued in the foreground; false when it is not stopped at all, or the
// terminal has hung up.
bool wait_for_foreground()
{
	for (;;) {
		switch (terminal_owner()) {
		case Owner::this_program:
			return true;
		case Owner::nobody:
			return false;
		case Owner::another_group:
			break;
		}
		continued = 0;
		sigprocmask(SIG_SETMASK, &unblocked, nullptr);
		kill(0, SIGTTIN);
		sigprocmask(SIG_BLOCK, &caught, nullptr);
		if (continued == 0)
			return false;
	}
}

bool set_key_mode()
{
	return tcsetattr(tty, TCSANOW, &key_mode) == 0;
}

// The first time, once the program has the terminal: keeps the settings
// found, discards what was typed ahead and sets the wait's own.
bool take_terminal()
{
	if (!wait_for_foreground() || tcgetattr(tty, &saved_mode) != 0)
		return false;
	key_mode = saved_mode;
	key_mode.c_lflag &= ~tcflag_t{ICANON | ECHO};
	key_mode.c_cc[VMIN] = 1;
	key_mode.c_cc[VTIME] = 0;
	tcflush(tty, TCIFLUSH);
	// As the terminal has them, which need not be to the letter what was set.
	if (!set_key_mode() || tcgetattr(tty, &key_mode) != 0)
		return false;
	has_saved_mode = 1;
	return true;
}

// Keeps the terminal the wait's while it waits: when another group has it,
// gives the settings back and waits to be in the foreground again; back
// there, or continued after a stop, sets its own settings again where they
// are no longer on it. False when the terminal will never be the program's.
bool keep_terminal()
{
	bool returned = continued != 0;
	continued = 0;
	switch (terminal_owner()) {
	case Owner::this_program:
		break;
	case Owner::nobody:
		return false;
	case Owner::another_group:
		give_saved_mode_back();
		if (!wait_for_foreground())
			return false;
		returned = true;
		break;
	}
	return !returned || in_key_mode() || set_key_mode();
}

// How far a key has come, by what terminals send: a byte; ESC with a CSI
// sequence up to its final byte, with SS3 and one byte, or with one
// character; a UTF-8 character with its continuation bytes.
class Key {
public:
	void add(unsigned char byte)
	{
		switch (state_) {
		case State::none:
			if (byte == escape)
				state_ = State::escape;
			else
				begin_character(byte);
			break;
		case State::escape:
			if (byte == '[')
				state_ = State::control_sequence;
			else if (byte == 'O')
				state_ = State::single_shift;
			else
				begin_character(byte);
			break;
		case State::control_sequence:
			// Parameters and intermediates lie from blank to '?'; a final
			// byte, or anything else, ends the sequence.
			if (byte < ' ' || byte > '?')
				state_ = State::complete;
			break;
		case State::single_shift:
			state_ = State::complete;
			break;
		case State::character:
			if (byte >= 0x80 && byte <= 0xbf && --continuations_left_ > 0)
				break;
			state_ = State::complete;
			break;
		case State::complete:
			break;
		}
	}

	[[nodiscard]] bool begun() const { return state_ != State::none; }

	// How long the wait goes on for more once this much has come.
	[[nodiscard]] Nanoseconds patience() const
	{
		switch (state_) {
		case State::complete:
			return key_settle;
		case State::escape:
			return lone_escape;
		default:
			return rest_of_key;
		}
	}

private:
	static constexpr unsigned char escape = 0x1b;

	enum class State { none, escape, control_sequence, single_shift, character, complete };

	void begin_character(unsigned char lead)
	{
		continuations_left_ = lead >= 0xc2 && lead <= 0xdf   ? 1
		                      : lead >= 0xe0 && lead <= 0xef ? 2
		                      : lead >= 0xf0 && lead <= 0xf4 ? 3
		                                                     : 0;
		state_ = continuations_left_ > 0 ? State::character : State::complete;
	}

	State state_ = State::none;
	int continuations_left_ = 0;
};

timespec now()
{
	timespec time{};
	clock_gettime(CLOCK_MONOTONIC, &time);
	return time;
}

Nanoseconds since(const timespec& then)
{
	const timespec time = now();
	return Nanoseconds{time.tv_sec - then.tv_sec} * second + (time.tv_nsec - then.tv_nsec);
}

enum class Wait { input, woken, failed };

// Sleeps until the terminal has input, a caught signal comes (only here) or
// `limit` has passed.
Wait input_within(Nanoseconds limit)
{
	fd_set readable;
	FD_ZERO(&readable);
	FD_SET(tty, &readable);
	timespec sleep{};
	sleep.tv_sec = static_cast<time_t>(limit / second);
	sleep.tv_nsec = static_cast<long>(limit % second);
	const int ready = pselect(tty + 1, &readable, nullptr, nullptr, &sleep, &unblocked);
	if (ready > 0)
		return Wait::input;
	return ready == 0 || errno == EINTR ? Wait::woken : Wait::failed;
}

// Waits for a key and whatever follows it in the same burst. Every few
// moments, and after each signal, it makes sure the terminal is still its
// own; it ends when the key and its burst are over, or the terminal is lost
// for good.
void take_one_key()
{
	if (!take_terminal())
		return;
	Key key;
	timespec last_byte{};
	for (;;) {
		Nanoseconds limit = ownership_check;
		if (key.begun()) {
			const Nanoseconds left = key.patience() - since(last_byte);
			if (left <= 0)
				return;
			limit = std::min(left, limit);
		}
		const Wait wait = input_within(limit);
		if (wait == Wait::failed)
			return;
		if (wait == Wait::input) {
			unsigned char bytes[64];
			const ssize_t got = read(tty, bytes, sizeof bytes);
			for (ssize_t k = 0; k < got; ++k)
				key.add(bytes[k]);
			if (got > 0)
				last_byte = now();
			else if (terminal_owner() != Owner::another_group)
				return;  // hung up, say; from the background the read just fails
		}
		if (!keep_terminal())
			return;
	}
}

}  // namespace

void ignore_broken_pipe()
{
	sigaction(SIGPIPE, nullptr, &broken_pipe_at_start);
	set_handler(SIGPIPE, SIG_IGN);
}

void wait_for_key()
{
	std::cout.flush();
	tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (tty < 0)
		return;  // no controlling terminal, so no key to wait for
	catch_signals();
	take_one_key();
	restore_terminal_and_signals();
	close(tty);
}
