// A pseudo-terminal with a small shell and job around the program, as the
// key wait's rows at a terminal drive it: the test types on the terminal,
// reads its screen, sends signals and has the shell hand the terminal over.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_series.hpp"

inline int milliseconds_until(std::chrono::steady_clock::time_point deadline)
{
	const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
	        deadline - std::chrono::steady_clock::now());
	return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The text a terminal shows for what it received. A console under wine sends
// each character between cursor hide and show sequences, and a blank as
// "erase to the end of the line" and "cursor forward": without the sequences,
// and with the cursor moves as blanks, it is the program's own text.
inline std::string visible(const std::string& received)
{
	std::string text;
	for (std::size_t k = 0; k < received.size(); ++k) {
		if (received.compare(k, 2, "\x1b[") != 0) {
			text += received[k];
			continue;
		}
		std::size_t end = k + 2;
		while (end < received.size() && (received[end] < '@' || received[end] > '~'))
			++end;
		if (end < received.size() && received[end] == 'C') {
			const std::string count = received.substr(k + 2, end - k - 2);
			text.append(count.empty() ? 1 : std::stoul(count), ' ');
		}
		k = end;
	}
	return text;
}

inline void write_all(int fd, const std::string& bytes)
{
	if (!write_all(fd, bytes.data(), bytes.size()))
		ADD_FAILURE() << "write: " << std::strerror(errno);
}

// Where the program starts: as the terminal's foreground job; in a process
// group of its own in the background, as `series &` or `timeout` run it; in
// the foreground job of a first process that has ended, as at the end of
// `echo 4 1 | series`; or started by its job's first process, which ends when
// the test asks, as a launcher or `sh -c 'series <in & sleep 1'` does.
enum class Group { foreground, background, in_an_ended_job, started_by_its_first };

// How the program is started, beyond what is typed before it starts.
struct JobStart {
	std::optional<std::string> piped;  // standard input is a pipe holding this text
	bool more_piped_later = false;     // and the test writes the rest: pipe_the_rest()
	bool input_closed = false;         // no standard input at all, as `series <&-`
	Group group = Group::foreground;
	bool orphaned = false;         // its parent has left the session, as a shell that exited
	bool leader_a_zombie = false;  // its job's first process, ended, not yet collected
	std::vector<int> ignored;      // signals it starts with ignored
	std::vector<int> blocked;      // and blocked
	int parent_death_signal = 0;   // set for it by its parent, as a sandbox does
};

inline JobStart piped(const std::string& text)
{
	JobStart start;
	start.piped = text;
	return start;
}

inline JobStart no_input()
{
	JobStart start;
	start.input_closed = true;
	return start;
}

// A pseudo-terminal and the processes around the program, each started by
// the one above it:
//
//   the test: types, reads the screen, sends signals, asks the others
//   `- the shell (lead_session): leads the session, whose controlling
//      terminal is the pseudo-terminal, and gives the terminal to whichever
//      group the test names
//      `- the program's parent (parent_of_program): starts the job, collects
//         the program, after its first has ended too (it collects orphans),
//         and reports the program's id, its wait status and its signal mask
//         |- the job's first (first_of_a_job), where the program is in an
//         |  ended job or started by its first: it leads the job's group, and
//         |  in the second case starts the program and is its parent
//         `- the program (start_program_after, then start_program), in a
//            group of its own or the first's; it starts once its group is set
class TerminalSession {
public:
	explicit TerminalSession(const std::string& typed, const JobStart& start = {})
	{
		if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
			throw std::runtime_error("openpty failed");
		tcgetattr(slave_, &initial_mode_);
		write_all(master_, typed);
		int report[2];
		int terminal_commands[2];
		int parent_commands[2];
		int input[2] = {-1, -1};
		if (pipe(report) != 0 || pipe(terminal_commands) != 0 ||
		    pipe(parent_commands) != 0 || (start.piped && pipe(input) != 0))
			throw std::runtime_error("pipe failed");
		if (start.piped) {
			write_all(input[1], *start.piped);
			if (start.more_piped_later)
				rest_of_the_pipe_ = input[1];
			else
				close(input[1]);
		}
		leader_ = fork();
		if (leader_ == 0) {
			if (rest_of_the_pipe_ >= 0)
				close(rest_of_the_pipe_);
			close(report[0]);
			close(terminal_commands[1]);
			close(parent_commands[1]);
			lead_session(terminal_commands[0], report[1], parent_commands[0], input[0],
			             start);
		}
		close(report[1]);
		close(terminal_commands[0]);
		close(parent_commands[0]);
		if (start.piped)
			close(input[0]);
		report_ = report[0];
		terminal_commands_ = terminal_commands[1];
		parent_commands_ = parent_commands[1];
		if (read(report_, &program_, sizeof program_) != sizeof program_)
			throw std::runtime_error("the program did not start");
	}

	// Ends whatever of the session is left, within patience: the program,
	// then the shell that its parent reports to. Whatever is still there then
	// (an emulator's helper, say) is named in a failure and killed. A test
	// that failed shows what the session had come to.
	~TerminalSession()
	{
		if (testing::Test::HasFailure())
			ADD_FAILURE() << "where the test failed, " << report();
		if (!status_)
			kill(program_, SIGKILL);
		close(terminal_commands_);
		close(parent_commands_);
		if (!ended_within_patience(leader_)) {
			ADD_FAILURE() << "the session did not end within " << patience.count()
			              << " s; " << report();
			for (const pid_t left : processes_of_session(leader_))
				kill(left, SIGKILL);
			waitpid(leader_, nullptr, 0);
		}
		close(report_);
		if (master_ >= 0)
			close(master_);
		close(slave_);
		if (rest_of_the_pipe_ >= 0)
			close(rest_of_the_pipe_);
	}

	TerminalSession(const TerminalSession&) = delete;
	TerminalSession& operator=(const TerminalSession&) = delete;

	const termios& initial_mode() const { return initial_mode_; }

	termios mode() const
	{
		termios now{};
		tcgetattr(slave_, &now);
		return now;
	}

	void set_mode(const termios& mode) { tcsetattr(slave_, TCSANOW, &mode); }

	void type(const std::string& keys) { write_all(master_, keys); }

	// Writes the rest of the program's piped input, and closes the pipe.
	void pipe_the_rest(const std::string& text)
	{
		write_all(rest_of_the_pipe_, text);
		close(rest_of_the_pipe_);
		rest_of_the_pipe_ = -1;
	}

	// Holds the terminal's output, as Ctrl-S does, so that the program's
	// next write to it waits until it is let go.
	void hold_output() { tcflow(slave_, TCOOFF); }
	void let_output_go() { tcflow(slave_, TCOON); }

	// Whether /proc shows the call the program is in, for held_writing_output().
	bool shows_its_calls() const
	{
		std::ifstream call("/proc/" + std::to_string(program_) + "/syscall");
		std::string line;
		return std::getline(call, line) && !line.empty();
	}

	// Whether the program comes to sleep in a write to its standard output,
	// as /proc/PID/syscall tells: the number of the call, then its arguments.
	// Under an emulator the number is the machine's, not the target's that
	// the test knows: the first argument, standard output, tells it there.
	bool held_writing_output() const
	{
		return comes_true([this] {
			std::ifstream call("/proc/" + std::to_string(program_) + "/syscall");
			long number = -1;
			std::string descriptor;
			return state() == 'S' && call >> number >> descriptor &&
			       descriptor == "0x1" && (number == SYS_write || series_is_emulated);
		});
	}

	// Types the keys, and returns once the terminal holds none of them
	// unread: the program has read them (under wine, its console, which reads
	// the terminal for the program). The terminal counts only what has
	// reached it, with ICANON off as the wait has it, of which nobody but
	// the program reads any; a look at whether it has input first moves
	// there what is still on its way. False where that is not within patience.
	bool type_and_wait_until_read(const std::string& keys)
	{
		type(keys);
		return comes_true([this] { return unread_input() == 0; });
	}

	// Types the keys, and returns once the terminal holds them all unread,
	// for a reader that gdb holds: with ICANON on, only whole lines count.
	// False where that is not within patience.
	bool type_and_wait_until_held(const std::string& keys)
	{
		type(keys);
		return comes_true([&] { return unread_input() >= static_cast<int>(keys.size()); });
	}

	pid_t program() const { return program_; }

	void send(int sig) { kill(program_, sig); }

	bool took_its_signals() const { return ::took_its_signals(program_); }

	// What `kill %1` and `timeout` do to a job that may be stopped.
	void end_job()
	{
		send(SIGTERM);
		send(SIGCONT);
	}

	// As a shell does: the terminal goes to its own group, or to the
	// program's, as `fg` does before it continues the job.
	bool take_terminal_back() { return hand_terminal(leader_); }
	bool bring_to_foreground() { return hand_terminal(program_); }

	// As the program's parent does when it exits: its group has nobody left
	// in the session to continue it, once this returns.
	void orphan()
	{
		const char command = leave_the_session;
		if (write(parent_commands_, &command, 1) != 1)
			ADD_FAILURE() << "the program's parent is gone";
		if (!comes_true(
		            [this] { return getsid(stat_field<pid_t>(3)) != getsid(program_); }))
			ADD_FAILURE() << "the program's parent did not leave the session";
	}

	// As a launcher that started the program does: its job's first process,
	// its parent, ends, once this returns. Unless it is left a zombie, it is
	// collected at once.
	void end_the_jobs_first()
	{
		const pid_t first = stat_field<pid_t>(3);
		const char command = end_the_first;
		if (write(parent_commands_, &command, 1) != 1)
			ADD_FAILURE() << "the program's parent is gone";
		if (!comes_true([&] { return stat_field<pid_t>(3) != first; }))
			ADD_FAILURE() << "the job's first process did not end";
	}

	// How long the program has been able to run so far, on a processor or
	// waiting for one, and how many times it has gone to sleep, from /proc;
	// none where the kernel does not tell.
	struct Schedule {
		std::chrono::nanoseconds runnable;
		std::uint64_t sleeps;
	};

	std::optional<Schedule> schedule() const
	{
		std::ifstream stat("/proc/" + std::to_string(program_) + "/schedstat");
		std::int64_t running = 0;
		std::int64_t waiting = 0;
		const auto sleeps = status_field(program_, "voluntary_ctxt_switches");
		if (!(stat >> running >> waiting) || !sleeps)
			return std::nullopt;
		return Schedule{std::chrono::nanoseconds(running + waiting), *sleeps};
	}

	// The signals the program had blocked as it ended, once it has; none
	// where /proc did not show them.
	std::optional<std::uint64_t> blocked_at_the_end()
	{
		status();
		return blocked_at_the_end_ == unknown_mask ? std::nullopt : blocked_at_the_end_;
	}

	// As when the shell that leads the session exits, leaving the terminal open.
	void end_session()
	{
		const pid_t none = 0;
		if (write(terminal_commands_, &none, sizeof none) != sizeof none)
			ADD_FAILURE() << "the shell is gone";
	}

	// As when the terminal's window is closed: the terminal hangs up, and the
	// shell, which leads the session, ends by SIGHUP, which sends SIGHUP and
	// SIGCONT to the group it had in the foreground. The program is held
	// stopped until then, and that SIGCONT continues it, so that it comes
	// before the program can end: one that comes as it ends undoes the stop
	// of LeakSanitizer's check for leaks (a ptrace attach), which then waits
	// for it forever. False where the program did not stop or the shell did
	// not end.
	bool hang_up()
	{
		send(SIGSTOP);
		const bool held = stopped();
		close(master_);
		master_ = -1;
		return ended_within_patience(leader_) && held;
	}

	// Reads the screen until `text` is on it.
	bool screen_shows(const std::string& text)
	{
		const auto deadline = std::chrono::steady_clock::now() + patience;
		while (visible(screen_).find(text) == std::string::npos)
			if (!read_screen(milliseconds_until(deadline)))
				return false;
		return true;
	}

	// Everything the screen shows, read until it has been quiet a while.
	std::string screen()
	{
		while (read_screen(200)) {
		}
		return visible(screen_);
	}

	bool reaches(bool (*wanted)(const termios&)) const
	{
		return comes_true([&] { return wanted(mode()); });
	}

	bool stopped() const
	{
		return comes_true([this] { return state() == 'T'; });
	}

	// Whether the program comes to sleep, as in a read or the wait's sleep:
	// neither running nor stopped.
	bool asleep() const
	{
		return comes_true([this] { return state() == 'S'; });
	}

	// The program's wait status, once it has ended within `limit`.
	std::optional<int> status_within(std::chrono::milliseconds limit)
	{
		if (!status_) {
			pollfd ended{report_, POLLIN, 0};
			int status = 0;
			std::uint64_t blocked = 0;
			if (poll(&ended, 1, static_cast<int>(limit.count())) == 1 &&
			    read(report_, &status, sizeof status) == sizeof status) {
				status_ = status;
				if (read(report_, &blocked, sizeof blocked) == sizeof blocked)
					blocked_at_the_end_ = blocked;
				if (series_is_for_windows && !console_has_ended())
					ADD_FAILURE()
					        << "wine's console did not end with the program";
			}
		}
		return status_;
	}

	std::optional<int> status() { return status_within(patience); }

	// Whether wine's console of the program, in its session, has ended, within
	// patience: it gives the terminal its settings back as it ends, just after
	// the program.
	bool console_has_ended() const
	{
		return comes_true([this] {
			const std::vector<pid_t> left = processes_of_session(leader_);
			return std::none_of(left.begin(), left.end(), [](pid_t pid) {
				return command_of(pid) == "conhost.exe" && state_of(pid) != 'Z';
			});
		});
	}

	// Input that nobody has read from the terminal, such as the rest of a key,
	// read off; the terminal's settings stay as they were.
	std::string left_on_terminal()
	{
		const termios before = mode();
		termios raw = before;
		cfmakeraw(&raw);
		raw.c_cc[VMIN] = 0;
		raw.c_cc[VTIME] = 0;
		tcsetattr(slave_, TCSANOW, &raw);
		std::string left;
		char chunk[256];
		for (ssize_t got; (got = read(slave_, chunk, sizeof chunk)) > 0;)
			left.append(chunk, static_cast<std::size_t>(got));
		set_mode(before);
		return left;
	}

private:
	static constexpr char leave_the_session = 'o';
	static constexpr char end_the_first = 'e';
	// No mask a process can have: SIGKILL and SIGSTOP cannot be blocked.
	static constexpr std::uint64_t unknown_mask = ~std::uint64_t{0};

	// Whether the child has ended, collected, within patience.
	static bool ended_within_patience(pid_t child)
	{
		return comes_true([child] {
			const pid_t ended = waitpid(child, nullptr, WNOHANG);
			return ended == child || (ended < 0 && errno != EINTR);
		});
	}

	// What the session has come to, with what the screen shows now.
	std::string report()
	{
		while (master_ >= 0 && read_screen(0)) {
		}
		return terminal_report(screen_, master_ >= 0 ? master_ : slave_, leader_);
	}

	bool hand_terminal(pid_t group)
	{
		if (write(terminal_commands_, &group, sizeof group) != sizeof group)
			return false;
		return comes_true([&] { return tcgetpgrp(master_) == group; });
	}

	// In the child that plays the shell: it takes the terminal as its
	// controlling terminal, starts the program's parent in the shell's own
	// process group, and hands the terminal to whichever group the test asks
	// for until the test is over.
	[[noreturn]] void lead_session(int commands, int report, int parent_commands,
	                               int piped_input, const JobStart& start)
	{
		close(master_);
		setsid();
		ioctl(slave_, TIOCSCTTY, 0);
		signal(SIGTTOU, SIG_IGN);
		const pid_t parent = fork();
		if (parent == 0) {
			close(commands);
			parent_of_program(report, parent_commands, piped_input, start);
		}
		for (pid_t group = 0; read(commands, &group, sizeof group) == sizeof group;) {
			if (group == 0)
				_exit(0);
			tcsetpgrp(slave_, group);
		}
		waitpid(parent, nullptr, 0);
		_exit(0);
	}

	// A job's first process, which has the terminal until it ends; where it
	// starts the program, it reports its process id. It ends once `end_it`
	// is closed.
	pid_t first_of_a_job(const JobStart& start, int& end_it, int go, int piped_input,
	                     int report_program)
	{
		int ends[2];
		if (pipe(ends) != 0)
			_exit(1);
		const pid_t first = fork();
		if (first == 0) {
			close(ends[1]);
			if (start.group != Group::started_by_its_first) {
				char nothing = 0;
				_exit(read(ends[0], &nothing, 1) == 0 ? 0 : 1);
			}
			setpgid(0, 0);
			const pid_t program = start_program_after(go, piped_input, start, ends[0]);
			if (write(report_program, &program, sizeof program) != sizeof program)
				_exit(1);
			// Until it is ended, or the program ends first, to be collected
			// by the program's next parent.
			for (std::optional<bool> over = false; over == false;
			     over = has_ended(program)) {
				pollfd end{ends[0], POLLIN, 0};
				if (poll(&end, 1, 1) == 1)
					_exit(0);
			}
			_exit(0);
		}
		close(ends[0]);
		setpgid(first, first);
		tcsetpgrp(slave_, first);
		end_it = ends[1];
		return first;
	}

	// Forks the program, which starts once `go` has a byte.
	pid_t start_program_after(int go, int piped_input, const JobStart& start, int not_its_own)
	{
		const pid_t program = fork();
		if (program == 0) {
			close(not_its_own);
			char ready = 0;
			if (read(go, &ready, 1) != 1)
				_exit(1);
			close(go);
			start_program(piped_input, start);
		}
		return program;
	}

	// Whether a child has ended, left for this process to collect; none
	// where it is not a child (or no longer), errno saying why.
	static std::optional<bool> has_ended(pid_t child)
	{
		siginfo_t ended{};
		if (child <= 0 || waitid(P_PID, static_cast<id_t>(child), &ended,
		                         WEXITED | WNOHANG | WNOWAIT) != 0)
			return std::nullopt;
		return ended.si_pid == child;
	}

	// Whether the program has ended, left for this process to collect: until
	// its job's first has ended, the program may be the first's child.
	static bool program_has_ended(pid_t program, pid_t first)
	{
		const std::optional<bool> over = has_ended(program);
		if (over)
			return *over;
		return errno != EINTR && (errno != ECHILD || has_ended(first) != false);
	}

	// The signals the ended program had blocked, from /proc while it is a
	// zombie; `unknown_mask` where that cannot be read.
	static std::uint64_t blocked_signals_of(pid_t ended)
	{
		return status_field(ended, "SigBlk", 16).value_or(unknown_mask);
	}

	// In the shell's child that starts series as a job of its own, or in a
	// job whose first process it starts: it reports the program's process id,
	// then its wait status and the signals it had blocked as it ended, ends the
	// job's first and leaves the session when the test asks (at once, for an
	// orphaned start).
	[[noreturn]] void parent_of_program(int report, int commands, int piped_input,
	                                    const JobStart& start)
	{
		int go[2];
		int program_pid[2];
		if (pipe(go) != 0 || pipe(program_pid) != 0)
			_exit(1);
		// A program whose parent is its job's first comes back to this one when
		// that ends, as to a shell's.
		prctl(PR_SET_CHILD_SUBREAPER, 1);
		int end_the_job = -1;
		const bool has_a_first = start.group == Group::in_an_ended_job ||
		                         start.group == Group::started_by_its_first;
		const pid_t first = has_a_first ? first_of_a_job(start, end_the_job, go[0],
		                                                 piped_input, program_pid[1])
		                                : -1;
		pid_t program = -1;
		if (start.group == Group::started_by_its_first) {
			if (read(program_pid[0], &program, sizeof program) != sizeof program)
				_exit(1);
		} else {
			program = start_program_after(go[0], piped_input, start, end_the_job);
		}
		close(go[0]);
		const auto end_the_first_process = [&](bool test_over = false) {
			if (end_the_job < 0)
				return;
			// However the program left it, stopped too.
			if (test_over && first > 0)
				kill(first, SIGKILL);
			close(end_the_job);
			end_the_job = -1;
			if (!start.leader_a_zombie)
				waitpid(first, nullptr, 0);
		};
		if (start.group == Group::in_an_ended_job) {
			setpgid(program, first);
			end_the_first_process();
		} else if (start.group != Group::started_by_its_first) {
			setpgid(program, program);
		}
		// Before leaving the session, which an orphaned start does.
		if (start.group == Group::foreground)
			tcsetpgrp(slave_, program);
		if (start.orphaned)
			setsid();
		if (write(go[1], "!", 1) != 1 ||
		    write(report, &program, sizeof program) != sizeof program)
			_exit(1);
		close(go[1]);
		for (;;) {
			pollfd command{commands, POLLIN, 0};
			char which = 0;
			if (poll(&command, 1, 1) == 1) {
				if (read(commands, &which, 1) != 1)
					end_the_first_process(true);
				else if (which == end_the_first)
					end_the_first_process();
				else if (which == leave_the_session)
					setsid();
			}
			if (program_has_ended(program, first))
				break;
		}
		const std::uint64_t blocked = blocked_signals_of(program);
		int status = 0;
		waitpid(program, &status, 0);
		end_the_first_process();
		if (first > 0)
			waitpid(first, nullptr, 0);
		if (write(report, &status, sizeof status) != sizeof status ||
		    write(report, &blocked, sizeof blocked) != sizeof blocked)
			_exit(1);
		_exit(0);
	}

	[[noreturn]] void start_program(int piped_input, const JobStart& start)
	{
		if (start.group == Group::foreground || start.group == Group::background)
			setpgid(0, 0);
		for (int sig = 1; sig < NSIG; ++sig)
			signal(sig, SIG_DFL);
		for (const int sig : start.ignored)
			signal(sig, SIG_IGN);
		sigset_t blocked;
		sigemptyset(&blocked);
		for (const int sig : start.blocked)
			sigaddset(&blocked, sig);
		sigprocmask(SIG_SETMASK, &blocked, nullptr);
		if (start.parent_death_signal != 0)
			prctl(PR_SET_PDEATHSIG, start.parent_death_signal);
		const rlimit no_core{0, 0};
		setrlimit(RLIMIT_CORE, &no_core);
		if (start.input_closed)
			close(STDIN_FILENO);
		else
			dup2(piped_input >= 0 ? piped_input : slave_, STDIN_FILENO);
		dup2(slave_, STDOUT_FILENO);
		dup2(slave_, STDERR_FILENO);
		if (piped_input >= 0)
			close(piped_input);
		close(slave_);
		exec_series();
	}

	bool read_screen(int wait_ms)
	{
		pollfd readable{master_, POLLIN, 0};
		if (poll(&readable, 1, wait_ms) != 1)
			return false;
		char chunk[4096];
		const ssize_t got = read(master_, chunk, sizeof chunk);
		if (got <= 0)
			return false;
		screen_.append(chunk, static_cast<std::size_t>(got));
		return true;
	}

	// A field of the program's line in /proc/PID/stat, counted from the
	// state, 2, after the command's name, which may hold anything; a value of
	// its own type where there is none.
	template <typename Field> Field stat_field(int field) const
	{
		std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
		std::string line;
		std::getline(stat, line);
		const auto name_end = line.rfind(')');
		std::istringstream fields(
		        name_end == std::string::npos ? "" : line.substr(name_end + 1));
		std::string skipped;
		for (int at = 2; at < field; ++at)
			fields >> skipped;
		Field value{};
		fields >> value;
		return value;
	}

	// The bytes of input that the terminal holds, once what is on its way
	// to it has come.
	int unread_input() const
	{
		pollfd input{slave_, POLLIN, 0};
		poll(&input, 1, 0);
		int unread = 0;
		return ioctl(slave_, FIONREAD, &unread) == 0 ? unread : -1;
	}

	char state() const { return state_of(program_); }

	int master_ = -1;
	int slave_ = -1;
	int report_ = -1;
	int terminal_commands_ = -1;
	int parent_commands_ = -1;
	int rest_of_the_pipe_ = -1;
	pid_t leader_ = -1;
	pid_t program_ = -1;
	termios initial_mode_{};
	std::string screen_;
	std::optional<int> status_;
	std::optional<std::uint64_t> blocked_at_the_end_;
};
