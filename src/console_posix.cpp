// The console on POSIX systems.
//
// The key is read from the controlling terminal, /dev/tty, whatever standard
// input is. To take it as it is pressed, without echo and without a line end,
// the terminal's ICANON and ECHO flags are turned off for the wait, and
// nothing else: Ctrl-C, Ctrl-\ and Ctrl-Z keep sending their signals.
//
// The terminal is only changed while the program's process group is its
// foreground group. Started in the background (`series &`, or under a tool
// that runs it in a group of its own), the wait first stops with SIGTTIN, as a
// read of the terminal would, until a shell brings it to the foreground. Where
// nobody can (an orphaned group, SIGTTIN ignored), it returns at once.
//
// The settings found are put back on every way out:
//   - after the key;
//   - on every signal whose default action ends the program, which then ends
//     it as it would have; SIGKILL and SIGSTOP cannot be caught;
//   - on SIGTSTP, SIGTTIN and SIGTTOU, before the program stops; when it is
//     continued in the foreground the wait goes on in its own settings again,
//     and in the background it stops again as above.
// The caught signals, SIGTTOU among them, are held off except while the wait
// sleeps, and the handlers hold off one another. So a handler gives the
// settings back even when a shell has just taken the terminal, and no late
// signal can undo a restore. Settings change with TCSANOW, so that output held
// up by Ctrl-S can never keep the program from restoring them.
//
// Input pending when the wait takes the terminal was typed ahead and is
// discarded. A key that sends several bytes (arrows, function keys) is read
// whole, even when its bytes arrive apart: whatever follows the first byte
// until the terminal has been quiet for a moment belongs to the key, so none
// of it is left for the shell.

#include "console.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace {

// The terminal has to be quiet this long after a key before the key counts as
// complete.
constexpr long key_settle_ns = 50'000'000;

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

// Shared with the signal handlers.
int tty = -1;
termios saved_mode;
termios key_mode;
sigset_t caught;     // every signal with a handler of the wait's
sigset_t unblocked;  // the signal mask the program came with
struct sigaction previous_actions[NSIG];
volatile sig_atomic_t owes_saved_mode = 0;  // the wait has set key_mode
volatile sig_atomic_t continued = 0;        // by SIGCONT, since last cleared

void set_handler(int sig, void (*handler)(int))
{
	struct sigaction action {};
	action.sa_handler = handler;
	action.sa_mask = caught;
	sigaction(sig, &action, nullptr);
}

// Called with the caught signals held off, SIGTTOU among them, so that it
// works from a background group too.
void give_saved_mode_back()
{
	if (owes_saved_mode != 0) {
		tcsetattr(tty, TCSANOW, &saved_mode);
		owes_saved_mode = 0;
	}
}

bool in_foreground()
{
	return tcgetpgrp(tty) == getpgrp();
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
		// A shell that took the terminal while the program was stopped has
		// put its own settings on it, and they are not the wait's to restore.
		if (!in_foreground())
			owes_saved_mode = 0;
	} else {
		give_saved_mode_back();
		take_default_action(sig);
	}
	errno = saved_errno;
}

void catch_signals()
{
	sigemptyset(&caught);
	const auto consider = [](int sig) {
		sigaction(sig, nullptr, &previous_actions[sig]);
		// A signal the program was started with ignored stays ignored. SIGCONT
		// continues the program all the same, and the wait needs to know.
		if (sig == SIGCONT || previous_actions[sig].sa_handler != SIG_IGN)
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
// continued in the foreground; false when it is not stopped at all.
bool wait_for_foreground()
{
	while (!in_foreground()) {
		continued = 0;
		sigprocmask(SIG_SETMASK, &unblocked, nullptr);
		kill(0, SIGTTIN);
		sigprocmask(SIG_BLOCK, &caught, nullptr);
		if (continued == 0)
			return false;
	}
	return true;
}

// Puts the terminal in key_mode once the program has it, the first time
// keeping the settings found; false when it never will have it.
bool take_terminal()
{
	static bool found_saved_mode = false;
	continued = 0;
	if (!wait_for_foreground())
		return false;
	if (!found_saved_mode) {
		if (tcgetattr(tty, &saved_mode) != 0)
			return false;
		found_saved_mode = true;
		key_mode = saved_mode;
		key_mode.c_lflag &= ~tcflag_t{ICANON | ECHO};
		key_mode.c_cc[VMIN] = 1;
		key_mode.c_cc[VTIME] = 0;
	}
	tcflush(tty, TCIFLUSH);
	if (tcsetattr(tty, TCSANOW, &key_mode) != 0)
		return false;
	owes_saved_mode = 1;
	return true;
}

enum class Wait { input, quiet, signal };

// Sleeps until the terminal has input or `limit` has passed (forever when
// null); the caught signals come in only here.
Wait input_within(const timespec* limit)
{
	fd_set readable;
	FD_ZERO(&readable);
	FD_SET(tty, &readable);
	const int ready = pselect(tty + 1, &readable, nullptr, nullptr, limit, &unblocked);
	if (ready > 0)
		return Wait::input;
	return ready == 0 ? Wait::quiet : Wait::signal;
}

// Some bytes from the terminal; false once it has nothing more to give (hung
// up, say).
bool read_some()
{
	char bytes[64];
	return read(tty, bytes, sizeof bytes) > 0;
}

void take_one_key()
{
	for (;;) {
		// Stopped and continued, or never in the terminal's settings yet.
		if ((owes_saved_mode == 0 || continued != 0) && !take_terminal())
			return;
		const Wait first = input_within(nullptr);
		if (first == Wait::signal && errno != EINTR)
			return;
		if (first == Wait::input)
			break;
	}
	if (!read_some())
		return;
	const timespec settle{0, key_settle_ns};
	for (Wait more; (more = input_within(&settle)) != Wait::quiet;)
		if ((more == Wait::input && !read_some()) ||
		    (more == Wait::signal && errno != EINTR))
			return;
}

}  // namespace

void ignore_broken_pipe()
{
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
