// The console on POSIX systems.
//
// The key is read from the controlling terminal, /dev/tty, whatever standard
// input is. To take it as it is pressed, without echo and without a line end,
// the wait changes four of the terminal's settings, ICANON, ECHO, VMIN and
// VTIME, and nothing else: Ctrl-C, Ctrl-\ and Ctrl-Z keep sending their
// signals, and whatever else others set on the terminal meanwhile stays theirs.
//
// The terminal is only changed while the program's process group is its
// foreground group, and the wait checks that it still is a few times a
// second, whether or not a key or a signal comes. Started in the background
// (`series &`, or under a tool that runs it in a group of its own), or left
// there when a shell takes the terminal back, the wait stops with SIGTTIN, as
// a read of the terminal would, until a shell brings it to the foreground.
// Where nobody can (an orphaned group, SIGTTIN ignored), it returns at once.
// In a pid namespace, where the groups outside it have no number, the kernel's
// own check of a read tells instead. The terminal is first taken only once the
// group has had it for a moment: a shell that started the program as a job
// whose first process has ended is taking it back, and would keep whatever
// settings it then finds for every later command.
//
// Giving the settings back, each of the four that still has the wait's value
// gets the value found; from the background, where the terminal may be a
// shell's, only while the terminal has exactly what the wait set. That is done
//   - after the key;
//   - on leaving the foreground;
//   - on every signal whose default action ends the program, which then ends
//     it as it would have; SIGKILL, SIGSTOP, and the real-time signals that the
//     C library keeps for itself (32 and 33 with glibc), cannot be caught;
//   - on SIGTSTP, SIGTTIN and SIGTTOU, before the program stops. Continued in
//     the foreground, the wait puts its four on top of what the terminal then
//     has, which is what it gives back later; a SIGCONT that stopped nothing
//     changes nothing.
// The caught signals, SIGTTOU among them, are held off except while the wait
// sleeps, and the handlers hold off one another. So a handler gives the
// settings back even when a shell has just taken the terminal, and no late
// signal can undo a restore. Settings change with TCSANOW, so that output held
// up by Ctrl-S can never keep the program from restoring them.
//
// Input pending when the wait first takes the terminal was typed ahead and is
// discarded, once. What is read then is a key by its grammar and whatever
// comes in the same burst, the rest of a paste, until the terminal has been
// quiet for a moment (key.hpp); a key held down repeats only after the
// keyboard's delay, by when the wait is over, so the repeats are the shell's.

#include "console.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <iterator>

#include "key.hpp"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// How often the wait checks that the terminal is still its own.
constexpr nanoseconds ownership_check = milliseconds(100);
// How long the group has to have had the terminal before the wait first
// takes it: far longer than a shell takes, far shorter than anyone can press
// a key after the result appears.
constexpr nanoseconds settled_in_foreground = milliseconds(75);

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
termios saved_mode;  // as the wait found the terminal when it last set its own
termios key_mode;    // as the wait set it then, read back from the terminal
sigset_t caught;     // every signal with a handler of the wait's
sigset_t unblocked;  // the signal mask the program came with
struct sigaction previous_actions[NSIG];
volatile sig_atomic_t has_saved_mode = 0;  // saved_mode and key_mode are set
volatile sig_atomic_t continued = 0;       // by SIGCONT, since last cleared

// The settings the wait changes.
constexpr tcflag_t key_flags = ICANON | ECHO;
constexpr int key_characters[] = {VMIN, VTIME};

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

// Whether all four settings the wait changes have its values.
bool has_key_settings(const termios& mode)
{
	return (mode.c_lflag & key_flags) == (key_mode.c_lflag & key_flags) &&
	       std::all_of(std::begin(key_characters), std::end(key_characters),
	                   [&](int k) { return mode.c_cc[k] == key_mode.c_cc[k]; });
}

// `now`, with each of the four settings that still has the wait's value
// given the value found.
termios given_back(const termios& now)
{
	termios mode = now;
	const tcflag_t flags_as_set = ~(now.c_lflag ^ key_mode.c_lflag) & key_flags;
	mode.c_lflag = (now.c_lflag & ~flags_as_set) | (saved_mode.c_lflag & flags_as_set);
	for (const int k : key_characters)
		if (now.c_cc[k] == key_mode.c_cc[k])
			mode.c_cc[k] = saved_mode.c_cc[k];
	return mode;
}

enum class Owner { this_program, another_group, unknown, nobody };

// Whose the terminal is: nobody's once it has hung up; unknown in a pid
// namespace, where a group outside it has no number, 0.
Owner terminal_owner()
{
	const pid_t group = tcgetpgrp(tty);
	if (group < 0)
		return Owner::nobody;
	const pid_t own_group = getpgrp();
	if (group == 0 || own_group == 0)
		return Owner::unknown;
	return group == own_group ? Owner::this_program : Owner::another_group;
}

// Whether the program's group has the terminal, with SIGTTIN held off. Where
// the groups cannot be seen, a read of nothing tells: from the background the
// kernel fails it at once, as it does any read while SIGTTIN is held off, and
// sends nothing.
bool in_the_foreground()
{
	switch (terminal_owner()) {
	case Owner::this_program:
		return true;
	case Owner::unknown: {
		char nothing = 0;
		return read(tty, &nothing, 0) == 0;
	}
	case Owner::another_group:
	case Owner::nobody:
		break;
	}
	return false;
}

// Called with the caught signals held off, SIGTTOU among them, so that it
// works from a background group too.
void give_saved_mode_back()
{
	termios now{};
	if (has_saved_mode == 0 || tcgetattr(tty, &now) != 0)
		return;
	if (!in_the_foreground() && !same_mode(now, key_mode))
		return;
	const termios mode = given_back(now);
	if (!same_mode(mode, now))
		tcsetattr(tty, TCSANOW, &mode);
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

timespec timespec_of(nanoseconds time)
{
	timespec converted{};
	converted.tv_sec = static_cast<time_t>(time.count() / 1'000'000'000);
	converted.tv_nsec = static_cast<long>(time.count() % 1'000'000'000);
	return converted;
}

enum class Wait { input, woken, failed };

// Sleeps until the descriptors in `readable`, if any, have input, a caught
// signal comes (only here) or `limit` has passed.
Wait sleep_for(nanoseconds limit, fd_set* readable = nullptr)
{
	const timespec sleep = timespec_of(limit);
	const int ready = pselect(tty + 1, readable, nullptr, nullptr, &sleep, &unblocked);
	if (ready > 0)
		return Wait::input;
	return ready == 0 || errno == EINTR ? Wait::woken : Wait::failed;
}

// The same, until the terminal has input.
Wait input_within(nanoseconds limit)
{
	fd_set readable;
	FD_ZERO(&readable);
	FD_SET(tty, &readable);
	return sleep_for(limit, &readable);
}

enum class Asked { foreground, stopped, cannot_stop, never };

// Unless the program's group has the terminal, stops it until it is
// continued, as a read from the background does. Where the groups cannot be
// seen, a read of nothing with the signals let through has the kernel check:
// from the background it sends the group SIGTTIN and fails as interrupted,
// even for the first process of a pid namespace, which cannot stop itself.
// Where nobody can continue the group, or SIGTTIN is ignored, nothing stops.
Asked stop_unless_in_the_foreground()
{
	const Owner owner = terminal_owner();
	if (owner == Owner::this_program)
		return Asked::foreground;
	if (owner == Owner::nobody)
		return Asked::never;
	continued = 0;
	ssize_t got = -1;
	int error = EINTR;
	sigprocmask(SIG_SETMASK, &unblocked, nullptr);
	if (owner == Owner::another_group) {
		kill(0, SIGTTIN);
	} else {
		char nothing = 0;
		got = read(tty, &nothing, 0);
		error = errno;
	}
	sigprocmask(SIG_BLOCK, &caught, nullptr);
	if (got == 0)
		return Asked::foreground;
	if (continued != 0)
		return Asked::stopped;
	return owner == Owner::unknown && error == EINTR ? Asked::cannot_stop : Asked::never;
}

enum class Foreground { held, regained, never };

// Waits until the program's group has the terminal: it has held it all
// along, it has it again, or it never will (the terminal has hung up, or
// nobody can continue the group).
Foreground wait_for_foreground()
{
	for (Foreground result = Foreground::held;; result = Foreground::regained) {
		switch (stop_unless_in_the_foreground()) {
		case Asked::foreground:
			return result;
		case Asked::never:
			return Foreground::never;
		case Asked::cannot_stop:
			sleep_for(ownership_check);
			break;
		case Asked::stopped:
			break;
		}
	}
}

// Puts the wait's four settings on top of what the terminal has, which is
// kept to be given back.
bool put_key_mode_on()
{
	termios found{};
	if (tcgetattr(tty, &found) != 0)
		return false;
	termios mode = found;
	mode.c_lflag &= ~key_flags;
	mode.c_cc[VMIN] = 1;
	mode.c_cc[VTIME] = 0;
	termios set{};
	// As the terminal has them, which need not be to the letter what was set.
	if (tcsetattr(tty, TCSANOW, &mode) != 0 || tcgetattr(tty, &set) != 0)
		return false;
	saved_mode = found;
	key_mode = set;
	has_saved_mode = 1;
	return true;
}

// The first time, once the group has had the terminal through a moment's
// pause, checked at its start and its end: discards what was typed ahead
// and puts the wait's settings on.
bool take_terminal()
{
	if (wait_for_foreground() == Foreground::never)
		return false;
	for (;;) {
		sleep_for(settled_in_foreground);
		const Foreground foreground = wait_for_foreground();
		if (foreground == Foreground::never)
			return false;
		if (foreground == Foreground::held)
			break;
	}
	tcflush(tty, TCIFLUSH);
	return put_key_mode_on();
}

// Keeps the terminal the wait's while it waits: when another group has it,
// stops until it is in the foreground again (a handler gives the settings
// back); back there, or continued after a stop, puts its own four on again
// where they are no longer there. False when the terminal will never be the
// program's.
bool keep_terminal()
{
	const bool was_continued = continued != 0;
	continued = 0;
	const Foreground foreground = wait_for_foreground();
	if (foreground == Foreground::never)
		return false;
	termios now{};
	if ((foreground == Foreground::held && !was_continued) ||
	    (tcgetattr(tty, &now) == 0 && has_key_settings(now)))
		return true;
	return put_key_mode_on();
}

nanoseconds now()
{
	timespec time{};
	clock_gettime(CLOCK_MONOTONIC, &time);
	return std::chrono::seconds(time.tv_sec) + nanoseconds(time.tv_nsec);
}

// Waits for a key and whatever follows it in the same burst. Every few
// moments, and after each signal, it makes sure the terminal is still its
// own; it ends when the key and its burst are over, or the terminal is lost
// for good.
void take_one_key()
{
	if (!take_terminal())
		return;
	key::Burst burst;
	nanoseconds last_byte{};
	for (;;) {
		nanoseconds limit = ownership_check;
		if (burst.begun()) {
			const nanoseconds left = burst.patience() - (now() - last_byte);
			if (left <= nanoseconds::zero())
				return;
			limit = std::min(left, limit);
		}
		const Wait wait = input_within(limit);
		if (wait == Wait::failed)
			return;
		if (wait == Wait::input) {
			unsigned char bytes[256];
			const ssize_t got = read(tty, bytes, sizeof bytes);
			if (got > 0) {
				burst.add(bytes, static_cast<std::size_t>(got));
				last_byte = now();
			} else if (const Owner owner = terminal_owner();
			           owner == Owner::this_program || owner == Owner::nobody) {
				return;  // hung up, say; from the background the read just fails
			}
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
