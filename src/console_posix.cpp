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
//   - on SIGTSTP, before the program stops; on SIGCONT the wait goes on.
// Settings change with TCSANOW, so that output held up by Ctrl-S can never
// keep the program from restoring them.
//
// Input pending when the wait starts was typed ahead and is discarded. A key
// that sends several bytes (arrows, function keys) is read whole, even when its
// bytes arrive apart, so none of them is left for the shell.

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

constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr int caught_count = sizeof caught_signals / sizeof caught_signals[0];

// Shared with the signal handlers.
int tty = -1;
termios saved_mode;
termios key_mode;
struct sigaction previous_actions[caught_count];

void set_handler(int sig, void (*handler)(int))
{
	struct sigaction action {};
	action.sa_handler = handler;
	sigemptyset(&action.sa_mask);
	sigaction(sig, &action, nullptr);
}

// Lets sig do what it does by default, from inside its own handler.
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
	// Back from a stop: wait on as before.
	set_handler(sig, on_suspend_or_end);
	tcsetattr(tty, TCSANOW, &key_mode);
	errno = saved_errno;
}

void catch_signals()
{
	for (int k = 0; k < caught_count; ++k) {
		sigaction(caught_signals[k], nullptr, &previous_actions[k]);
		// A signal the program was started with ignored stays ignored.
		if (previous_actions[k].sa_handler != SIG_IGN)
			set_handler(caught_signals[k], on_suspend_or_end);
	}
}

void release_signals()
{
	for (int k = 0; k < caught_count; ++k)
		sigaction(caught_signals[k], &previous_actions[k], nullptr);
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
			return ready > 0 && (pending.revents & POLLIN);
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
		tcsetattr(tty, TCSANOW, &saved_mode);
		release_signals();
	}
	close(tty);
}
