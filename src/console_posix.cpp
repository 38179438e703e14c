// The console on POSIX systems.
//
// The key is read from the controlling terminal, /dev/tty, whatever standard
// input is. To take it as it is pressed, without echo and without a line end,
// the wait changes four of the terminal's settings, ICANON, ECHO, VMIN and
// VTIME, and nothing else: Ctrl-C, Ctrl-\ and Ctrl-Z keep sending their
// signals, and whatever else others set on the terminal meanwhile stays theirs.
//
// Input pending before the result is written was typed ahead, and is
// discarded. Where the program's group has the terminal, the wait puts its
// settings on before it writes the result, so that a key sent the moment the
// result shows, as scripts send it, is taken and not echoed.
//
// A shell takes the terminal back when the process it started has ended, and
// keeps whatever settings it then finds for every later command. So the wait
// watches the program's job (terminal_rules.hpp): where the job's first
// process and the program's parent have both ended, as in
// `(printf '4\n1\n' | series &)`, the shell is done with the job, and the
// wait touches nothing and ends. On Linux the kernel tells the program of its
// parent's end as it happens, before it tells the shell (PR_SET_PDEATHSIG), so
// that the wait gives its settings back and ends as the shell is told, as
// when `sh -c 'series <in & sleep 1'` or a launcher that started the program
// ends; elsewhere the wait sees the new parent at its next look. A shell
// without job control does not wait for what it starts in the background, and
// most often ends at once: while such a shell is the program's parent, the
// wait lets the terminal be for a moment, or until the shell has ended.
//
// The terminal is only changed while the program's process group is its
// foreground group. The flush and every take of the terminal are made with
// SIGTTOU let through, so that the kernel's own check refuses them from the
// background, as it refuses any background program, and stops the program
// until it is in the foreground again; only giving back is done from the
// background too. The wait looks a few times a second, whether or not a key
// or a signal comes, whether the terminal is still its own. Started in the
// background (`series <in &`, or under a tool that runs it in a group of its
// own), or left there when a shell takes the terminal back, the wait stops
// with SIGTTIN, as a read of the terminal would, until a shell brings it to
// the foreground, where it takes the terminal at once. Where nobody can (an
// orphaned group, SIGTTIN ignored), it returns at once. In a pid namespace,
// where the groups outside it have no number, the kernel's own check of a
// read tells instead.
//
// What the wait gives back for each of the four is the value the terminal had
// before the wait first set it, unless another program has changed that
// setting since, which then keeps the other program's value
// (terminal_rules.hpp). From the background, where the terminal may be a
// shell's, it gives back only while the terminal has exactly what the wait
// set. That is done
//   - after the key;
//   - on leaving the foreground;
//   - on every signal whose default action ends the program, which then ends
//     it as it would have; where the kernel will not let it (the first process
//     of a pid namespace), the program ends itself with 128 + the signal's
//     number, as a shell reports such an end. SIGKILL, SIGSTOP, and the
//     real-time signals that the C library keeps for itself (32 and 33 with
//     glibc), cannot be caught;
//   - on SIGTSTP, SIGTTIN and SIGTTOU, before the program stops. Where the stop
//     does not happen (an orphaned group, such as that of the first process of
//     a terminal window), the wait goes on with its settings on again.
//     Continued, it puts its four on again only where none of the settings it
//     changed still has its value, as when a shell put its own back while the
//     program was stopped (by SIGSTOP too, which it cannot see); a SIGCONT
//     that stopped nothing changes nothing.
// The caught signals, SIGTTOU among them, are held off except while the wait
// sleeps (and SIGTTOU while the wait takes the terminal), and the handlers
// hold off one another. So a handler gives the settings back even when a
// shell has just taken the terminal, and no late signal can undo a restore.
// Settings change with TCSANOW, so that output held up by Ctrl-S can never
// keep the program from restoring them, and nothing typed meanwhile is
// flushed.
//
// What is read is a key by its grammar and whatever comes in the same burst,
// the rest of a paste, until the terminal has been quiet for a moment
// (key.hpp); a key held down repeats only after the keyboard's delay, by when
// the wait is over, so the repeats are the shell's.

#include "console.hpp"

#include <fcntl.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>

#include "key.hpp"
#include "terminal_rules.hpp"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// How often the wait checks that the terminal is still its own.
constexpr nanoseconds ownership_check = milliseconds(100);
// How long the wait lets a shell without job control end after starting the
// program in the background, as it most often does at once: far longer than
// such a shell takes, far shorter than anyone can press a key after the
// result appears. Taken at once instead, the terminal is given back as the
// kernel tells of the shell's end, but on a busy machine the shell above may
// have taken it back and kept the wait's settings by then (4 runs in 80 of
// `bash -c 'series <in & sleep 0.01'` with three busy loops a core).
constexpr nanoseconds moment_for_a_shell = milliseconds(75);

// What the kernel sends when the program's parent ends: a signal that the
// program has no other use for and that is ignored by default, so that one
// from anyone else only has the wait look at its parent again.
constexpr int parent_ended_signal = SIGURG;

// The signals that stop the program, and those whose default action ends it,
// where the system has them.
constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int ending_signals[] = {
        SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE,  SIGUSR1,   SIGSEGV,
        SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGSYS, SIGPROF, SIGVTALRM,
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
terminal::KeySettings key_settings;
sigset_t caught;     // every signal with a handler of the wait's
sigset_t unblocked;  // the signal mask the program came with
struct sigaction previous_actions[NSIG];
volatile sig_atomic_t continued = 0;  // by SIGCONT, since last cleared
pid_t parent_at_start = 0;            // once the kernel tells of its end
int parent_death_signal_at_start = 0;

void set_handler(int sig, void (*handler)(int))
{
	struct sigaction action {};
	action.sa_handler = handler;
	action.sa_mask = caught;
	sigaction(sig, &action, nullptr);
}

terminal::Owner terminal_owner()
{
	return terminal::owner(tcgetpgrp(tty), getpgrp());
}

// Whether the program's group has the terminal, with SIGTTIN held off. Where
// the groups cannot be seen, a read of nothing tells: from the background the
// kernel fails it at once, as it does any read while SIGTTIN is held off, and
// sends nothing.
bool in_the_foreground()
{
	switch (terminal_owner()) {
	case terminal::Owner::this_program:
		return true;
	case terminal::Owner::unknown: {
		char nothing = 0;
		return read(tty, &nothing, 0) == 0;
	}
	case terminal::Owner::another_group:
	case terminal::Owner::nobody:
		break;
	}
	return false;
}

// Gives back the four settings, where the wait's are on. From the
// background, where the terminal may be a shell's, only while it has exactly
// what the wait set: otherwise what it has is the shell's, and what the wait
// gives back from then on. Called with the caught signals held off, SIGTTOU
// among them, so that it works from a background group too.
void give_settings_back()
{
	termios now{};
	if (!key_settings.on() || tcgetattr(tty, &now) != 0)
		return;
	if (!in_the_foreground() && !key_settings.exactly_as_set(now)) {
		key_settings.released(now);
		return;
	}
	const termios mode = key_settings.given_back(now);
	if (!terminal::same_settings(mode, now))
		tcsetattr(tty, TCSANOW, &mode);
	key_settings.released(mode);
}

void on_signal(int sig);

// The set of sig alone.
sigset_t just(int sig)
{
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, sig);
	return set;
}

bool is_stop(int sig)
{
	return std::find(std::begin(stop_signals), std::end(stop_signals), sig) !=
	       std::end(stop_signals);
}

// Lets sig do what it does by default, from inside its own handler: end the
// program, or stop it until SIGCONT. Where the default was to stop, the
// handler is set again, whether or not the program stopped; where it did not
// (an orphaned group), the wait finds its settings given back while it has
// the terminal, and puts them on again.
void take_default_action(int sig)
{
	set_handler(sig, SIG_DFL);
	const sigset_t just_sig = just(sig);
	sigprocmask(SIG_UNBLOCK, &just_sig, nullptr);
	raise(sig);
	if (!is_stop(sig))
		_exit(128 + sig);  // the kernel would not end the first process of a pid namespace
	set_handler(sig, on_signal);
}

void on_signal(int sig)
{
	const int saved_errno = errno;
	if (sig == SIGCONT) {
		continued = 1;
	} else if (sig != parent_ended_signal) {  // that one only wakes the wait
		give_settings_back();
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
		if (sig == SIGCONT || sig == parent_ended_signal ||
		    action_at_start(sig).sa_handler != SIG_IGN)
			sigaddset(&caught, sig);
	};
	consider(SIGCONT);
	consider(parent_ended_signal);
	for (const int sig : stop_signals)
		consider(sig);
	for (const int sig : ending_signals)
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

// Has the kernel tell the program when its parent ends, unless whoever
// started it asked for a signal of its own then (a sandbox's SIGKILL, say),
// which ends the program as such a signal does; and notes the parent, as
// the usual idiom does once the signal is set, so that a parent that ended
// just before is seen too.
void watch_the_parent()
{
#ifdef __linux__
	prctl(PR_GET_PDEATHSIG, &parent_death_signal_at_start);
	if (parent_death_signal_at_start == 0)
		prctl(PR_SET_PDEATHSIG, parent_ended_signal);
#endif
	parent_at_start = getppid();
}

// Puts the terminal and the signals back as they were. A signal that came
// meanwhile was held, and now does what it would have done without the wait.
void restore_terminal_and_signals()
{
	give_settings_back();
#ifdef __linux__
	prctl(PR_SET_PDEATHSIG, parent_death_signal_at_start);
#endif
	for (int sig = 1; sig < NSIG; ++sig)
		if (sigismember(&caught, sig) == 1)
			sigaction(sig, &previous_actions[sig], nullptr);
	sigprocmask(SIG_SETMASK, &unblocked, nullptr);
}

nanoseconds now()
{
	timespec time{};
	clock_gettime(CLOCK_MONOTONIC, &time);
	return std::chrono::seconds(time.tv_sec) + nanoseconds(time.tv_nsec);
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
	const terminal::Owner owner = terminal_owner();
	if (owner == terminal::Owner::this_program)
		return Asked::foreground;
	if (owner == terminal::Owner::nobody)
		return Asked::never;
	continued = 0;
	ssize_t got = -1;
	int error = EINTR;
	sigprocmask(SIG_SETMASK, &unblocked, nullptr);
	if (owner == terminal::Owner::another_group) {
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
	return owner == terminal::Owner::unknown && error == EINTR ? Asked::cannot_stop
	                                                           : Asked::never;
}

// Waits until the program's group has the terminal; false when it never will
// (the terminal has hung up, or nobody can continue the group).
bool wait_for_foreground()
{
	for (;;) {
		switch (stop_unless_in_the_foreground()) {
		case Asked::foreground:
			return true;
		case Asked::never:
			return false;
		case Asked::cannot_stop:
			sleep_for(ownership_check);
			break;
		case Asked::stopped:
			break;
		}
	}
}

// Makes a change to the terminal as a program in the foreground does: with
// SIGTTOU let through for that call alone, so that from the background the
// kernel refuses it, and stops the program until it is continued (the
// handler gives back what the wait has on), or fails it where nobody could
// continue the program. Where SIGTTOU was ignored or blocked when the
// program started, the kernel lets every change through, and a look at the
// foreground before it is all there is. True when the change was made.
template <typename Change> bool in_the_foreground_only(const Change& change)
{
	if (sigismember(&caught, SIGTTOU) != 1 || sigismember(&unblocked, SIGTTOU) == 1)
		return in_the_foreground() && change() == 0;
	const sigset_t just_sigttou = just(SIGTTOU);
	sigprocmask(SIG_UNBLOCK, &just_sigttou, nullptr);
	const bool made = change() == 0;
	sigprocmask(SIG_BLOCK, &just_sigttou, nullptr);
	return made;
}

// Puts the wait's four settings on top of what the terminal has, from the
// foreground only.
bool put_key_settings_on()
{
	termios found{};
	if (tcgetattr(tty, &found) != 0)
		return false;
	const termios mode = key_settings.put_on(found);
	termios set{};
	// As the terminal has them, which need not be to the letter what was set.
	if ((!terminal::same_settings(mode, found) &&
	     !in_the_foreground_only([&mode] { return tcsetattr(tty, TCSANOW, &mode); })) ||
	    tcgetattr(tty, &set) != 0)
		return false;
	key_settings.are_now(set);
	return true;
}

// Whether the process that leads the program's group has ended: it is gone,
// or, where /proc tells, a zombie that its parent has yet to collect, as a
// shell does just before it takes the terminal back. False where the leader
// cannot be seen (a pid namespace).
bool group_leader_has_ended()
{
	const pid_t leader = getpgrp();
	if (leader <= 0 || leader == getpid())
		return false;
	if (kill(leader, 0) != 0)
		return errno == ESRCH;
	char path[32];
	std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(leader));
	const int stat = open(path, O_RDONLY | O_CLOEXEC);
	if (stat < 0)
		return false;
	char line[512];
	const ssize_t got = read(stat, line, sizeof line);
	close(stat);
	return terminal::process_state({line, got > 0 ? static_cast<std::size_t>(got) : 0}) == 'Z';
}

// Whether the program's parent has ended: the program has been handed to
// another since the wait began, or had been before, to one outside its
// session. In a pid namespace whose first process it is, the parent is
// outside and has no number, 0.
bool parent_has_ended()
{
	const pid_t parent = getppid();
	return parent != parent_at_start || (parent > 0 && getsid(parent) != getsid(0));
}

// What the wait knows of the program's job now. Only where the parent has
// ended can the job be over; a parent that led the group has ended with it.
terminal::Job the_job()
{
	terminal::Job job{getpid(), getpgrp(), false, parent_has_ended()};
	if (job.parent_has_ended)
		job.group_leader_has_ended =
		        (parent_at_start > 0 && job.own_group == parent_at_start) ||
		        group_leader_has_ended();
	return job;
}

// Before the result is written: where the program was left behind, nothing
// is touched. Where it is in the foreground, input pending now was typed ahead
// and is discarded, and the wait's settings go on, unless a shell may be
// about to take the terminal back.
terminal::Begin begin_the_wait(bool in_the_foreground)
{
	const auto kept_away_at_start = [](int sig) {
		return action_at_start(sig).sa_handler == SIG_IGN ||
		       sigismember(&unblocked, sig) == 1;
	};
	const terminal::Begin begin = terminal::how_the_wait_begins(
	        {in_the_foreground, kept_away_at_start(SIGINT) && kept_away_at_start(SIGQUIT),
	         the_job()});
	const auto discard_typed_ahead = [] {
		return in_the_foreground_only([] { return tcflush(tty, TCIFLUSH); });
	};
	switch (begin) {
	case terminal::Begin::at_once:
		if (discard_typed_ahead())
			put_key_settings_on();
		break;
	case terminal::Begin::after_a_moment:
		discard_typed_ahead();
		break;
	case terminal::Begin::from_the_background:
	case terminal::Begin::left_behind:
		break;
	}
	return begin;
}

// After the result, where a shell may be about to take the terminal back:
// the moment it is given, or until the kernel tells that the job is over,
// then the wait's settings; a key pressed meanwhile is echoed, and counts.
// False where the job is over.
bool after_the_moment()
{
	const nanoseconds end = now() + moment_for_a_shell;
	for (nanoseconds left = moment_for_a_shell; left > nanoseconds::zero();
	     left = end - now()) {
		if (terminal::left_behind(the_job()))
			return false;
		sleep_for(left);
	}
	put_key_settings_on();
	return true;
}

// Whether the program's group has the terminal, before the wait holds off
// any signal.
bool in_the_foreground_as_started()
{
	const sigset_t just_sigttin = just(SIGTTIN);
	sigset_t mask;
	sigprocmask(SIG_BLOCK, &just_sigttin, &mask);
	const bool foreground = in_the_foreground();
	sigprocmask(SIG_SETMASK, &mask, nullptr);
	return foreground;
}

// What the wait does between two looks at the terminal: it ends where its job
// is over; where another group has the terminal, it stops until it is in the
// foreground again (a handler gives the settings back); and it puts the
// wait's settings on where they are not, or are gone. False when the wait is
// over without a key: the job is over, or the terminal will never be the
// program's.
bool keep_terminal()
{
	for (;;) {
		if (terminal::left_behind(the_job()))
			return false;
		const bool was_continued = continued != 0;
		continued = 0;
		if (!wait_for_foreground())
			return false;
		// Gone where a handler gave them back (on leaving the foreground, or
		// for a stop that did not happen), or where, continued, none of what
		// the wait changed is left (a shell put its own back while the program
		// was stopped).
		termios now{};
		const bool settings_gone =
		        !key_settings.on() ||
		        (was_continued && tcgetattr(tty, &now) == 0 && key_settings.none_left(now));
		if (!settings_gone || put_key_settings_on())
			return true;
		// Refused from the background: look again. Refused in the foreground,
		// the terminal cannot be set up at all.
		if (in_the_foreground())
			return false;
	}
}

// Waits for a key and whatever follows it in the same burst. Every few
// moments, and after each signal, it makes sure the terminal is still its
// own; it ends when the key and its burst are over, its job is over, or the
// terminal is lost for good.
void take_one_key()
{
	key::Burst burst;
	nanoseconds last_byte{};
	while (keep_terminal()) {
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
		if (wait != Wait::input)
			continue;
		unsigned char bytes[256];
		const ssize_t got = read(tty, bytes, sizeof bytes);
		if (got > 0) {
			burst.add(bytes, static_cast<std::size_t>(got));
			last_byte = now();
		} else if (const terminal::Owner owner = terminal_owner();
		           owner == terminal::Owner::this_program ||
		           owner == terminal::Owner::nobody) {
			return;  // hung up, say; from the background the read just fails
		}
	}
}

}  // namespace

// Standard output is buffered already, by lines on a terminal.
void prepare_standard_output()
{
	sigaction(SIGPIPE, nullptr, &broken_pipe_at_start);
	set_handler(SIGPIPE, SIG_IGN);
}

void wait_for_key()
{
	tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (tty < 0) {
		std::cout.flush();
		return;  // no controlling terminal, so no key to wait for
	}
	// From the background the result is written as any write is, before the
	// wait changes anything: it stops the program where the terminal is set
	// to stop background output (TOSTOP).
	const bool foreground = in_the_foreground_as_started();
	if (!foreground)
		std::cout.flush();
	catch_signals();
	watch_the_parent();
	const terminal::Begin begin = begin_the_wait(foreground);
	std::cout.flush();
	if (begin != terminal::Begin::left_behind &&
	    (begin != terminal::Begin::after_a_moment || after_the_moment()))
		take_one_key();
	restore_terminal_and_signals();
	close(tty);
}
