// The console on POSIX systems.
//
// The key is read from the controlling terminal, /dev/tty, whatever standard
// input is. To take it as it is pressed, without echo and without a line end,
// the terminal's ICANON and ECHO flags are turned off for the wait, and
// nothing else: Ctrl-C, Ctrl-\ and Ctrl-Z keep sending their signals. The
// settings found are put back on every way out:
//   - after the key;
//   - on SIGINT, SIGTERM, SIGHUP and SIGQUIT, which then end the program as
//     they would have;
//   - on SIGTSTP, before the program stops; on SIGCONT the wait goes on, in
//     its own settings again.
// Settings change with TCSANOW, so that output held up by Ctrl-S can never
// keep the program from restoring them.
//
// Input pending when the wait starts was typed ahead and is discarded. A key
// that sends several bytes (arrows, function keys) is read whole, even when its
// bytes arrive apart: whatever follows the first byte until the terminal has
// been quiet for a moment belongs to the key, so none of it is left for the
// shell.

#include "console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace {

// The terminal has to be quiet this long after a key before the key counts as
// complete.
constexpr int key_settle_ms = 50;

constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
constexpr int caught_count = sizeof caught_signals / sizeof caught_signals[0];

// Shared with the signal handlers.
int tty = -1;
termios saved_mode;
termios key_mode;
struct sigaction previous_actions[caught_count];

sigset_t all_caught()
{
	sigset_t set;
	sigemptyset(&set);
	for (const int sig : caught_signals)
		sigaddset(&set, sig);
	return set;
}

// While one handler runs, the others wait, so that no handler can undo what
// another one does to the terminal.
void set_handler(int sig, void (*handler)(int))
{
	struct sigaction action {};
	action.sa_handler = handler;
	action.sa_mask = all_caught();
	sigaction(sig, &action, nullptr);
}

// Lets sig do what it does by default, from inside its own handler: end the
// program, or stop it until SIGCONT.
void take_default_action(int sig)
{
	set_handler(sig, SIG_DFL);
	sigset_t just_sig;
	sigemptyset(&just_sig);
	sigaddset(&just_sig, sig);
	sigprocmask(SIG_UNBLOCK, &just_sig, nullptr);
	raise(sig);
}

void on_suspend_or_end(int sig)
{
	const int saved_errno = errno;
	tcsetattr(tty, TCSANOW, &saved_mode);
	take_default_action(sig);
	// Continued, or not stopped at all in an orphaned process group.
	set_handler(sig, on_suspend_or_end);
	tcsetattr(tty, TCSANOW, &key_mode);
	errno = saved_errno;
}

// A shell puts its own settings on the terminal while a job is stopped, by
// Ctrl-Z or by SIGSTOP alike.
void on_continue(int /*sig*/)
{
	const int saved_errno = errno;
	tcsetattr(tty, TCSANOW, &key_mode);
	errno = saved_errno;
}

void catch_signals()
{
	for (int k = 0; k < caught_count; ++k) {
		const int sig = caught_signals[k];
		sigaction(sig, nullptr, &previous_actions[k]);
		// A signal the program was started with ignored stays ignored.
		if (previous_actions[k].sa_handler != SIG_IGN)
			set_handler(sig, sig == SIGCONT ? on_continue : on_suspend_or_end);
	}
}

// Puts the terminal and the signals back as they were. A signal that comes
// meanwhile waits, and then does what it would have done without the wait.
void restore_terminal_and_signals()
{
	const sigset_t caught = all_caught();
	sigset_t previous_mask;
	sigprocmask(SIG_BLOCK, &caught, &previous_mask);
	tcsetattr(tty, TCSANOW, &saved_mode);
	for (int k = 0; k < caught_count; ++k)
		sigaction(caught_signals[k], &previous_actions[k], nullptr);
	sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

// Some bytes from the terminal, retrying when a signal interrupts the read;
// false once the terminal has nothing more to give (hung up, say).
bool read_some()
{
	char bytes[64];
	for (;;) {
		const ssize_t got = read(tty, bytes, sizeof bytes);
		if (got > 0)
			return true;
		if (got == 0 || errno != EINTR)
			return false;
	}
}

bool more_within(int ms)
{
	pollfd pending{tty, POLLIN, 0};
	for (;;) {
		const int ready = poll(&pending, 1, ms);
		if (ready >= 0 || errno != EINTR)
			return ready > 0 && (pending.revents & POLLIN) != 0;
	}
}

void take_one_key()
{
	if (!read_some())
		return;
	while (more_within(key_settle_ms) && read_some()) {
	}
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
	if (tcgetattr(tty, &saved_mode) == 0) {
		key_mode = saved_mode;
		key_mode.c_lflag &= ~tcflag_t{ICANON | ECHO};
		key_mode.c_cc[VMIN] = 1;
		key_mode.c_cc[VTIME] = 0;
		catch_signals();
		tcflush(tty, TCIFLUSH);
		if (tcsetattr(tty, TCSANOW, &key_mode) == 0)
			take_one_key();
		restore_terminal_and_signals();
	}
	close(tty);
}
