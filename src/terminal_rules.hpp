// The key wait's rules for a POSIX terminal, decided from what the system's
// calls return: what each call came to, whose the terminal is, whether the
// program's job is over, how it learns of input, and which of the four
// settings it changes it gives back, with which values. Nothing here calls
// the terminal or the system; the wait hands over what it has read and
// writes what it is told.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace terminal {

// What a call returned: its result, and errno, which counts only where the
// result is -1.
struct Answer {
	long result;
	int error;
};

// What each call the console makes came to, from its answer, in the words
// the wait (key_wait.hpp) is told. EINTR is a signal that came; EIO is the
// kernel's refusal from the background where nobody can stop or continue the
// program (SIGTTIN or SIGTTOU kept away, an orphaned group), or a terminal
// that is gone; EAGAIN is nothing to read yet, or another process reading.

enum class Owner { this_program, another_group, unknown, nobody };

// Whose the terminal is, from tcgetpgrp() and getpgrp(): nobody's once it has
// hung up (tcgetpgrp fails); unknown in a pid namespace, where a group outside
// it has no number, 0.
Owner owner(pid_t terminal_group, pid_t own_group);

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

// What the wait knows of the program's job.
struct Job {
	pid_t own_pid;
	pid_t own_group;
	bool group_leader_has_ended;
	// It, or a forebear of it in its group, has been handed to another
	// parent, as when its own has ended.
	bool parent_has_ended;
};

// How the process that leads the program's group is, as the wait sees it.
enum class Leader {
	alive,  // or cannot be seen, as from a pid namespace
	ended,  // gone, or a zombie, its parent yet to collect it, as a shell just
	        // before it takes the terminal back
};

// From kill(leader, 0), and the state letter of its /proc stat line (0 where
// it could not be read).
Leader leader_as_seen(Answer kill, char state);

// What the console sees of the program's job at a look.
struct JobAsSeen {
	pid_t own_pid;
	pid_t own_group;
	Leader leader;  // alive where the program leads its group
	pid_t parent;   // getppid(): 0 where the parent is outside the pid namespace
	pid_t parent_at_start;
	bool parent_in_another_session;
	// One of its forebears in its group, between it and whoever started its
	// job, has ended or been handed to another parent since it started, as
	// the subshell of `sh -c '(series <in; true) & sleep 1'` is when sh ends.
	bool forebear_handed_over;
};

// The job: the program, or a forebear of it in its group, has been handed to
// another parent since it started, or the program had been before, to one
// outside its session; and a parent that led the group and has ended has
// ended with it, whatever /proc shows in between.
Job job_of(const JobAsSeen& seen);

// Whether the program leads its group, so that its job is its own.
bool leads_its_group(const Job& job);

// Whether the shell that started the program's job is done with it: a shell
// takes the terminal back when the process it started, the job's first and
// its group's leader, has ended, and keeps whatever settings it then finds
// for every later command. That process has ended, and so has the program's
// own parent, which waits for it otherwise: the program was left behind in
// the background of a job that is over, as by `(printf '4\n1\n' | series &)`,
// `sh -c 'series <in & sleep 1'` once sh ends, or a launcher that starts it
// and ends. Where the program leads its group, its job is its own.
bool left_behind(const Job& job);

// Whether the end of the group's leader, as the kernel tells of it, may be
// the end of the program's job, so that the settings go back at once: not
// where the program's parent is still the one it started with and is in
// another group, the shell of a pipeline that goes on after its first
// command, as at the end of `echo 4 1 | series`.
bool leaders_end_may_end_the_job(pid_t parent, pid_t parent_at_start, pid_t parent_group,
                                 pid_t own_group);

// The signals that stop the program.
inline constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

bool is_stop(int sig);

// The signals that have come and are yet to be acted on, as the handlers
// note them for the wait: each once, however often it came, the lowest first.
// SIGCONT drops the stops noted before it, as the kernel drops the stop
// signals pending when SIGCONT comes: a SIGTTIN that a read brought, still in
// the background, just after a SIGTSTP came asks nothing once `fg` has
// continued the program from the SIGTSTP's stop. Safe in a handler: it only
// sets and clears flags.
class SignalsCome {
public:
	void came(int sig);

	// The lowest yet to be acted on, which no longer is; 0 where none is.
	int take();

private:
	volatile sig_atomic_t came_[NSIG] = {};
};

// Whether the program was started with sig kept away: ignored, or blocked.
bool kept_away(const struct sigaction& action_at_start, const sigset_t& mask_at_start, int sig);

// Whether the terminal tells of input as each byte comes, with its VMIN and
// VTIME: with VTIME 0, it tells only once VMIN bytes have come, which another
// program may have set above 1; then only the count of what is pending does.
bool tells_of_each_byte(const termios& mode);

// What a line of /proc/PID/stat tells: the state letter ('Z' for a zombie),
// the parent and the process group; 0 for each where the line cannot be read.
// They follow the command's name, in parentheses, which may hold anything, a
// parenthesis too.
struct ProcessStat {
	char state;
	pid_t parent;
	pid_t group;
};
ProcessStat process_stat(std::string_view stat);

// Whether the two are the same settings, field by field.
bool same_settings(const termios& a, const termios& b);

// The four settings the wait changes, ICANON, ECHO, VMIN and VTIME, and what
// it gives back for each: the value the terminal had before the wait first
// set it, or, where another program has changed that setting since, the
// other program's value.
class KeySettings {
public:
	// `found` with the wait's four on top, to be written. Each of the four
	// that another program has changed since the wait last left it keeps that
	// program's value as the one to give back.
	termios put_on(const termios& found);

	// The terminal has the wait's four, as it reads them back after writing.
	void are_now(const termios& set);

	// The wait's four have been on the terminal since it last put them on.
	[[nodiscard]] bool on() const { return on_; }

	// Whether the terminal has, to the letter, the settings as the wait set them.
	[[nodiscard]] bool exactly_as_set(const termios& now) const
	{
		return same_settings(now, set_);
	}

	// Whether none of the settings the wait changed still has its value, as
	// when a shell put its own back while the program was stopped.
	[[nodiscard]] bool none_left(const termios& now) const;

	// `now` with each of the four that still has the wait's value given the
	// value to give back; `now` itself while the wait's four are not on.
	[[nodiscard]] termios given_back(const termios& now) const;

	// The terminal is no longer the wait's: what it has now, given back or
	// set by another program, is what the wait gives back from here on.
	void released(const termios& now);

private:
	termios to_give_back_{};  // only the four count
	termios set_{};           // as the wait set them, read back
	bool on_ = false;
};

}  // namespace terminal
