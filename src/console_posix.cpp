// The console on POSIX systems: the key wait on the controlling terminal.
// What the wait does, step by step, and why, is key_wait.hpp's; what each
// call's result and errno mean is terminal_rules.hpp's; this file makes the
// calls it is told to and hands each answer over.
//
// Facilities used:
//   /dev/tty, opened non-blocking, so that a read takes what has come
//     whatever VMIN and VTIME another program has set;
//   tcgetattr and tcsetattr (TCSANOW) of ICANON, ECHO, VMIN and VTIME only;
//     reads of what was typed ahead, dropped (not tcflush, which Linux lets
//     throw away input from the background: discard_typed_ahead()); FIONREAD;
//   tcgetpgrp and getpgrp: whose the terminal is; a read of nothing: the
//     kernel's own check of it, where the groups cannot be seen (a pid
//     namespace), and the stop of a program in the background;
//   getppid, getsid, kill(pid, 0) and /proc/PID/stat: whether the program's
//     job is over; on Linux, PR_SET_PDEATHSIG, the parent's end told at once,
//     and a pidfd of the group's leader, its end told in the wait's sleep;
//   sigaction and sigprocmask: the caught signals, each given its default
//     action once the settings are given back; pselect, the only sleep of
//     the wait;
//   standard input, where it is a terminal, read only once poll tells of
//     input (TerminalInput), so that the kernel checks each read as it takes
//     what is there.
//
// The signal mask changes where the signals are caught (SIGPIPE's once the
// result is written) and where they are all given back; and in between, the
// caught signals are held off but in three windows, each opened and closed
// in one call, so that none can be left open:
//   the sleep (pselect's own mask), a stop and a discard (in_a_window()),
//     with the mask the program came with, less SIGCONT and the parent-death
//     signal, which the wait must see whoever blocked them;
//   a change to the terminal (in_a_window()), with SIGTTOU let through, so
//     that the kernel refuses it from the background and stops the program;
//   a signal's default action (let_through()), with that signal and SIGCONT.
// So a signal comes only in a call of the wait's, and its handler only notes
// it: as the call returns, the wait does what it asks with the signals held
// off, SIGTTOU among them, so that it gives the settings back even when a
// shell has just taken the terminal (act_on_signals()).

#include "console.hpp"

// The calls only Linux has: PR_SET_PDEATHSIG, a pidfd and /proc. A build
// without them (SERIES_WITHOUT_LINUX_CALLS) has what other systems get, the
// job seen at each look, so that it can be tested here.
#if defined(__linux__) && !defined(SERIES_WITHOUT_LINUX_CALLS)
#define LINUX_CALLS 1
#else
#define LINUX_CALLS 0
#endif

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#if LINUX_CALLS
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <sys/ioctl.h>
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
#include <streambuf>

#include "key_wait.hpp"
#include "terminal_rules.hpp"

namespace {

using std::chrono::nanoseconds;

// What the kernel sends when the program's parent ends: a signal that the
// program has no other use for and that is ignored by default, so that one
// from anyone else only has the wait look at its parent again.
constexpr int parent_ended_signal = SIGURG;

// The signals whose default action ends the program, where the system has
// them.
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

// Noted as the program starts.
pid_t parent_at_start = 0;
#if LINUX_CALLS
int parent_death_signal_at_start = 0;
#endif

// The program's forebears in its group, as it starts, each with its parent
// then: the processes between it and whoever started its job, such as the
// subshell of `sh -c '(series <in; true) & sleep 1'`; none where /proc does
// not tell.
struct Forebear {
	pid_t process;
	pid_t parent;
};
Forebear forebears[8];
std::size_t forebears_noted = 0;

// Readable once the leader of the program's group has ended, where the
// system tells so (a pidfd); -1 where it does not, or once it has told.
int leader_end = -1;

// The wait's terminal, and its signals.
int tty = -1;
terminal::KeySettings key_settings;
sigset_t caught;         // every signal the wait catches
sigset_t mask_at_start;  // the signal mask the program came with
sigset_t window;         // what a sleep or a stop lets through
struct sigaction action_before_the_wait[NSIG];

// What the signal handlers note.
volatile sig_atomic_t continues = 0;  // the SIGCONTs that have come
terminal::SignalsCome signals_come;

// The set of sig alone, and a set less sig.
sigset_t just(int sig)
{
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, sig);
	return set;
}

sigset_t without(sigset_t set, int sig)
{
	sigdelset(&set, sig);
	return set;
}

// Makes the call with `mask` as the signal mask, then puts back the one
// before: the only place the wait changes the mask, but for catching the
// signals and giving them back. Where the call fails, errno is what it left.
template <typename Call> auto let_through(const sigset_t& mask, const Call& call)
{
	sigset_t before;
	sigprocmask(SIG_SETMASK, &mask, &before);
	const auto result = call();
	const int error = errno;
	sigprocmask(SIG_SETMASK, &before, nullptr);
	errno = error;
	return result;
}

sigset_t current_mask()
{
	sigset_t mask;
	sigprocmask(SIG_SETMASK, nullptr, &mask);
	return mask;
}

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

// Whether the program's group has the terminal. Where the groups cannot be
// seen, a read of nothing with SIGTTIN held off tells: from the background
// the kernel fails it at once, as it does any read while SIGTTIN is held off,
// and sends nothing; in the foreground it lets it through, even where another
// process is reading.
bool in_the_foreground(terminal::Owner owner)
{
	switch (owner) {
	case terminal::Owner::this_program:
		return true;
	case terminal::Owner::unknown: {
		sigset_t sigttin_held_off = current_mask();
		sigaddset(&sigttin_held_off, SIGTTIN);
		char nothing = 0;
		const ssize_t got = let_through(sigttin_held_off,
		                                [&nothing] { return read(tty, &nothing, 0); });
		return terminal::passed_the_check({got, errno});
	}
	case terminal::Owner::another_group:
	case terminal::Owner::nobody:
		break;
	}
	return false;
}

bool in_the_foreground()
{
	return in_the_foreground(terminal_owner());
}

// Gives back the four settings, where the wait's are on. From the
// background, where the terminal may be a shell's, only while it has exactly
// what the wait set: otherwise what it has is the shell's, and what the wait
// gives back from then on. Called with the caught signals held off, SIGTTOU
// among them, so that it works from a background group too.
void give_settings_back()
{
	termios found{};
	if (!key_settings.on() || tcgetattr(tty, &found) != 0)
		return;
	if (!key_settings.exactly_as_set(found) && !in_the_foreground()) {
		key_settings.released(found);
		return;
	}
	const termios mode = key_settings.given_back(found);
	if (!terminal::same_settings(mode, found))
		tcsetattr(tty, TCSANOW, &mode);
	key_settings.released(mode);
}

// The handlers only note what came; the wait does what it asks as soon as
// the call the signal came in returns (act_on_signals()).
void on_signal(int sig)
{
	if (sig == SIGCONT)
		continues = continues + 1;
	signals_come.came(sig);
}

// Lets sig do what it does by default: end the program, or stop it until
// SIGCONT, which is let through with it, so that its handler counts it as
// the program goes on. Where the default was to stop, the handler is set
// again, whether or not the program stopped; where it did not (an orphaned
// group), the wait finds its settings given back while it has the terminal,
// and puts them on again.
void take_default_action(int sig)
{
	set_handler(sig, SIG_DFL);
	let_through(without(without(current_mask(), sig), SIGCONT), [sig] { return raise(sig); });
	if (!terminal::is_stop(sig))
		_exit(128 + sig);  // the kernel would not end the first process of a pid namespace
	set_handler(sig, on_signal);
}

// What the signals that came during a call ask, done as it returns, with
// the caught signals held off, SIGTTOU among them, so that a give-back works
// from a background group too. The parent's end: where its job is over, the
// shell takes the terminal back at once, so the settings go back before the
// wait looks at anything; where the job goes on, the wait puts them on
// again. Every other signal gives the settings back and does what it does
// by default.
void act_on_signals()
{
	while (const int sig = signals_come.take()) {
		if (sig == parent_ended_signal) {
			if (getppid() != parent_at_start)
				give_settings_back();
			continue;
		}
		give_settings_back();
		take_default_action(sig);
	}
}

// Makes the call with `mask` as the signal mask, then does what the signals
// that came during it ask: what the call returned.
template <typename Call> terminal::Answer in_a_window(const sigset_t& mask, const Call& call)
{
	const long result = let_through(mask, call);
	const terminal::Answer answer{result, errno};
	act_on_signals();
	return answer;
}

// How the program was started with sig: SIGPIPE as it was before the
// dialogue ignored it.
const struct sigaction& action_at_start(int sig)
{
	return sig == SIGPIPE ? broken_pipe_at_start : action_before_the_wait[sig];
}

// Which of the signals the wait asks about the program was started with kept
// away, ignored or blocked: known only once note_signals_at_start() has read
// how it was started, which is the only way to them.
struct KeptAway {
	bool interrupts;  // SIGINT and SIGQUIT both
	bool sigttou;
};

bool kept_away_at_start(int sig)
{
	return terminal::kept_away(action_at_start(sig), mask_at_start, sig);
}

// Notes how the program was started with each signal the wait catches: every
// one that ends or stops it, but those it was started with ignored, and
// SIGCONT, which continues it all the same, as the wait needs to know.
KeptAway note_signals_at_start()
{
	sigemptyset(&caught);
	const auto consider = [](int sig) {
		sigaction(sig, nullptr, &action_before_the_wait[sig]);
		if (sig == SIGCONT || sig == parent_ended_signal ||
		    action_at_start(sig).sa_handler != SIG_IGN)
			sigaddset(&caught, sig);
	};
	consider(SIGCONT);
	consider(parent_ended_signal);
	for (const int sig : terminal::stop_signals)
		consider(sig);
	for (const int sig : ending_signals)
		consider(sig);
#ifdef SIGRTMIN
	for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
		consider(sig);
#endif
	sigprocmask(SIG_SETMASK, nullptr, &mask_at_start);
	window = without(without(mask_at_start, SIGCONT), parent_ended_signal);
	return {kept_away_at_start(SIGINT) && kept_away_at_start(SIGQUIT),
	        kept_away_at_start(SIGTTOU)};
}

bool signals_caught = false;
bool result_written = false;

// SIGPIPE is caught only once the signals are and the result is written, so
// that a write of the result to a pipe nobody reads fails like any other.
void catch_broken_pipe()
{
	if (!signals_caught || !result_written || sigismember(&caught, SIGPIPE) != 1)
		return;
	const sigset_t broken_pipe = just(SIGPIPE);
	sigprocmask(SIG_BLOCK, &broken_pipe, nullptr);
	set_handler(SIGPIPE, on_signal);
}

// Catches the signals noted, and holds them off.
void catch_signals()
{
	const sigset_t held_now = without(caught, SIGPIPE);
	sigprocmask(SIG_BLOCK, &held_now, nullptr);
	for (int sig = 1; sig < NSIG; ++sig)
		if (sig != SIGPIPE && sigismember(&caught, sig) == 1)
			set_handler(sig, on_signal);
	signals_caught = true;
	catch_broken_pipe();
}

// The one write of the result.
void write_result()
{
	std::cout.flush();
	result_written = true;
	catch_broken_pipe();
}

// Puts the terminal and the signals back as they were. A signal that came
// meanwhile was held, and now does what it would have done without the wait.
void restore_terminal_and_signals()
{
	give_settings_back();
#if LINUX_CALLS
	prctl(PR_SET_PDEATHSIG, parent_death_signal_at_start);
#endif
	for (int sig = 1; sig < NSIG; ++sig)
		if (sigismember(&caught, sig) == 1)
			sigaction(sig, &action_before_the_wait[sig], nullptr);
	sigprocmask(SIG_SETMASK, &mask_at_start, nullptr);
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

// The end of the group's leader, told at once: where the job may be over,
// its shell takes the terminal back at once, so the settings go back first,
// before the wait looks at anything, as at the parent's end; where the job
// goes on after all, the wait puts them on again. Not where it plainly goes
// on, as a pipeline's after its first command, so that a key typed then is
// not echoed.
void leader_has_ended()
{
	const pid_t parent = getppid();
	if (terminal::leaders_end_may_end_the_job(parent, parent_at_start,
	                                          parent > 0 ? getpgid(parent) : 0, getpgrp()))
		give_settings_back();
	close(leader_end);
	leader_end = -1;
}

// What the sleep watches: the terminal, if `for_input`, and the group's
// leader while it is watched.
fd_set watched(bool for_input)
{
	fd_set readable;
	FD_ZERO(&readable);
	if (for_input)
		FD_SET(tty, &readable);
	if (leader_end >= 0)
		FD_SET(leader_end, &readable);
	return readable;
}

// Sleeps until the terminal has input, if `for_input`, a caught signal comes,
// the group's leader ends or `limit` has passed, then does what the signals
// that came ask: whether the terminal has input, 1, or 0, or -1 with errno.
terminal::Answer sleep_for(nanoseconds limit, bool for_input = false)
{
	fd_set readable = watched(for_input);
	const timespec sleep = timespec_of(limit);
	const int ready = pselect(std::max(tty, leader_end) + 1, &readable, nullptr, nullptr,
	                          &sleep, &window);
	const terminal::Answer answer{ready, errno};
	act_on_signals();
	if (ready > 0 && leader_end >= 0 && FD_ISSET(leader_end, &readable) != 0) {
		leader_has_ended();
		return {ready - 1, 0};
	}
	return answer;
}

// The bytes of input the terminal holds now.
std::size_t pending_input()
{
	int pending = 0;
	return ioctl(tty, FIONREAD, &pending) == 0 && pending > 0
	               ? static_cast<std::size_t>(pending)
	               : 0;
}

// Whether the terminal tells of input as each byte comes, as its settings
// are now; where it does not, the count of what is pending tells, once the
// limit is over: input costs no more looks than in any other mode.
bool tells_of_each_byte()
{
	termios mode{};
	return tcgetattr(tty, &mode) != 0 || terminal::tells_of_each_byte(mode);
}

// What a read brought.
struct Got {
	terminal::Input input = terminal::Input::nothing;
	std::size_t count = 0;
	unsigned char bytes[256];
};

// Reads what comes within `limit`.
Got read_within(nanoseconds limit)
{
	const terminal::Answer ready = sleep_for(limit, true);
	const std::size_t pending =
	        ready.result == 0 && !tells_of_each_byte() ? pending_input() : 0;
	Got got;
	if (terminal::something_to_read(ready, pending, got.input)) {
		const ssize_t count = read(tty, got.bytes, sizeof got.bytes);
		got.input = terminal::read_came_to({count, errno});
		got.count = count > 0 ? static_cast<std::size_t>(count) : 0;
	}
	return got;
}

// Stops the program until it is continued, as a read from the background
// does: a read of nothing with the signals let through has the kernel check,
// and send SIGTTIN, on which the wait gives back and stops. Where the kernel
// would send nothing, as with SIGTTIN ignored or held off, or in an orphaned
// group, neither does the program.
terminal::Stop stop_until_continued()
{
	const sig_atomic_t before = continues;
	char nothing = 0;
	const terminal::Answer read0 =
	        in_a_window(window, [&nothing] { return read(tty, &nothing, 0); });
	return terminal::stop_came_to(read0, continues != before);
}

// Reads what was typed ahead and drops it, from the foreground only: with
// the signals let through as for a stop, the kernel checks each read before
// it takes anything, and from the background refuses it and stops the
// program (giving back what the wait has on), or fails it where
// nothing would continue the program. Not a flush (TCIFLUSH): Linux throws
// away the input it has yet to hand to the terminal's line discipline before
// it checks whose the terminal is, even where it then refuses, and from the
// background that input is a command typed for the shell.
terminal::Change discard_typed_ahead()
{
	unsigned char bytes[256];
	for (;;) {
		const terminal::Answer got =
		        in_a_window(window, [&bytes] { return read(tty, bytes, sizeof bytes); });
		if (const auto discarded = terminal::discard_came_to(got))
			return *discarded;
	}
}

// Makes a change to the terminal as a program in the foreground does: with
// SIGTTOU let through for that call alone, so that from the background the
// kernel refuses it, and stops the program until it is continued (giving
// back what the wait has on), or fails it where nobody could
// continue the program. Where SIGTTOU was ignored or blocked when the
// program started, the kernel lets every change through, and a look at the
// foreground before it is all there is.
template <typename Call>
terminal::Change in_the_foreground_only(const KeptAway& kept_away, const Call& change)
{
	if (!kept_away.sigttou) {
		return terminal::change_came_to(
		        true, in_a_window(without(current_mask(), SIGTTOU), change));
	}
	const bool tried = in_the_foreground();
	const int result = tried ? change() : 0;
	return terminal::change_came_to(tried, {result, errno});
}

// Puts the wait's four settings on top of what the terminal has, from the
// foreground only.
terminal::Change put_key_settings_on(const KeptAway& kept_away)
{
	termios found{};
	if (tcgetattr(tty, &found) != 0)
		return terminal::Change::failed;
	const termios mode = key_settings.put_on(found);
	if (!terminal::same_settings(mode, found)) {
		const terminal::Change change = in_the_foreground_only(
		        kept_away, [&mode] { return tcsetattr(tty, TCSANOW, &mode); });
		if (change != terminal::Change::made)
			return change;
	}
	// As the terminal has them, which need not be to the letter what was set.
	termios set{};
	if (tcgetattr(tty, &set) != 0)
		return terminal::Change::failed;
	key_settings.are_now(set);
	return terminal::Change::made;
}

// What /proc tells of a process; 0 for each where it does not.
terminal::ProcessStat stat_of(pid_t process)
{
#if !LINUX_CALLS
	static_cast<void>(process);
	return {0, 0, 0};
#else
	char path[32];
	std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(process));
	const int stat = open(path, O_RDONLY | O_CLOEXEC);
	if (stat < 0)
		return {0, 0, 0};
	char line[512];
	const ssize_t got = read(stat, line, sizeof line);
	close(stat);
	return terminal::process_stat({line, got > 0 ? static_cast<std::size_t>(got) : 0});
#endif
}

void note_forebears()
{
	const pid_t group = getpgrp();
	for (pid_t process = getppid(); process > 0 && forebears_noted < std::size(forebears);) {
		const terminal::ProcessStat seen = stat_of(process);
		if (seen.group != group)
			return;
		forebears[forebears_noted++] = {process, seen.parent};
		process = seen.parent;
	}
}

// Whether a forebear has ended, or has another parent than it had.
bool forebear_handed_over()
{
	return std::any_of(forebears, forebears + forebears_noted, [](const Forebear& each) {
		const terminal::ProcessStat now = stat_of(each.process);
		return now.state == 0 || now.state == 'Z' || now.parent != each.parent;
	});
}

// Watches the group's leader, where it is another process that can be seen.
void watch_the_leader()
{
#if LINUX_CALLS && defined(SYS_pidfd_open)
	const pid_t leader = getpgrp();
	if (leader > 0 && leader != getpid())
		leader_end = static_cast<int>(syscall(SYS_pidfd_open, leader, 0));
#endif
}

// The leader of the program's group, where it is another process that can be
// seen (not from a pid namespace, where it has no number).
terminal::Leader group_leader()
{
	const pid_t leader = getpgrp();
	if (leader <= 0 || leader == getpid())
		return terminal::Leader::alive;
	const terminal::Answer alive{kill(leader, 0), errno};
	return terminal::leader_as_seen(alive, alive.result == 0 ? stat_of(leader).state : '\0');
}

// What the wait knows of the program's job now. In a pid namespace whose
// first process it is, the parent is outside and has no number, 0. The
// forebears count only once the leader has ended.
terminal::Job the_job()
{
	const pid_t parent = getppid();
	const terminal::Leader leader = group_leader();
	return terminal::job_of({getpid(), getpgrp(), leader, parent, parent_at_start,
	                         parent > 0 && getsid(parent) != getsid(0),
	                         leader != terminal::Leader::alive && forebear_handed_over()});
}

sig_atomic_t continues_seen = 0;

terminal::Look look()
{
	const terminal::Owner found = terminal_owner();
	const terminal::Owner owner = found == terminal::Owner::nobody ? terminal::Owner::nobody
	                              : in_the_foreground(found) ? terminal::Owner::this_program
	                                                         : terminal::Owner::another_group;
	const sig_atomic_t seen = continues;
	const bool continued = seen != continues_seen;
	continues_seen = seen;
	termios mode{};
	const bool put_back_while_stopped =
	        continued && tcgetattr(tty, &mode) == 0 && key_settings.none_left(mode);
	return {owner, terminal::left_behind(the_job()), key_settings.on(), put_back_while_stopped,
	        now()};
}

// The wait, one step at a time.
void run(terminal::KeyWait& wait, const KeptAway& kept_away)
{
	for (;;) {
		const terminal::Step step = wait.next(look());
		switch (step.what) {
		case terminal::Do::write_result:
			write_result();
			break;
		case terminal::Do::catch_signals:
			catch_signals();
			break;
		case terminal::Do::discard_typed_ahead:
			wait.discarded(discard_typed_ahead());
			break;
		case terminal::Do::take_the_terminal:
			wait.changed(put_key_settings_on(kept_away));
			break;
		case terminal::Do::stop:
			wait.stopped(stop_until_continued());
			break;
		case terminal::Do::sleep:
			sleep_for(step.limit);
			break;
		case terminal::Do::read: {
			const Got got = read_within(step.limit);
			wait.read(got.input, got.bytes, got.count);
			break;
		}
		case terminal::Do::end:
			return;
		}
	}
}

// Standard input where it is a terminal. A read that sleeps in the kernel
// was checked as it began, and is not checked again when the foreground
// changes: a program whose job ends meanwhile, as a launcher that starts it
// and exits, would take the next line typed for the shell. So each read is
// made only once the terminal has input, and the kernel's check of it then
// stops the program in the background (SIGTTIN), or, where nobody can
// continue it, fails it: the end of the numbers' input. A read of nothing
// first has the kernel check at once, so that a program started in the
// background stops before any input comes, as it would in a read.
class TerminalInput : public std::streambuf {
protected:
	int_type underflow() override
	{
		for (;;) {
			const terminal::Answer checked{read(STDIN_FILENO, bytes_, 0), errno};
			if (!terminal::passed_the_check(checked)) {
				if (checked.error == EINTR)
					continue;
				return traits_type::eof();
			}
			pollfd input{STDIN_FILENO, POLLIN, 0};
			if (poll(&input, 1, -1) < 0 && errno == EINTR)
				continue;
			const ssize_t got = read(STDIN_FILENO, bytes_, sizeof bytes_);
			switch (terminal::read_came_to({got, errno})) {
			case terminal::Input::bytes:
				setg(bytes_, bytes_, bytes_ + got);
				return traits_type::to_int_type(*bytes_);
			case terminal::Input::nothing:
				continue;
			case terminal::Input::gone:
			case terminal::Input::failed:
				break;
			}
			return traits_type::eof();
		}
	}

private:
	char bytes_[256];
};

}  // namespace

// Standard output is buffered already, by lines on a terminal. The parent is
// noted now, so that one that ends during the dialogue is seen to have: the
// kernel tells of its end from here on (PR_SET_PDEATHSIG), unless whoever
// started the program asked for a signal of its own then (a sandbox's
// SIGKILL, say), which ends the program as such a signal does. The parent is
// read before the signal is set: one that ends in between sends nothing, and
// is seen at the wait's first look.
void prepare_console()
{
	if (isatty(STDIN_FILENO) == 1) {
		static TerminalInput number_input;
		std::cin.rdbuf(&number_input);
	}
	sigaction(SIGPIPE, nullptr, &broken_pipe_at_start);
	signal(SIGPIPE, SIG_IGN);
	parent_at_start = getppid();
	note_forebears();
#if LINUX_CALLS
	prctl(PR_GET_PDEATHSIG, &parent_death_signal_at_start);
	if (parent_death_signal_at_start == 0)
		prctl(PR_SET_PDEATHSIG, parent_ended_signal);
#endif
}

void wait_for_key()
{
	tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
	const bool has_a_terminal = tty >= 0;
	const KeptAway kept_away = note_signals_at_start();
	if (has_a_terminal)
		watch_the_leader();
	terminal::KeyWait wait({has_a_terminal, has_a_terminal && in_the_foreground(),
	                        kept_away.interrupts, the_job()});
	run(wait, kept_away);
	restore_terminal_and_signals();
	if (leader_end >= 0)
		close(leader_end);
	if (has_a_terminal)
		close(tty);
}
