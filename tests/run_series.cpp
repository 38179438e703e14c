/*
 * Starts the program in a forked child with chosen standard streams, drains its output against a
 * deadline and turns its wait status into test results. run_series opens the input first, then the
 * output, and forks; the child goes through start_series into exec_series and does not come back,
 * while the parent reads, collects the child and fills a Finished. Input that a file cannot stand
 * for comes from a second child, the feeder. The functions after that read /proc and the terminal,
 * to tell tests what the processes of a session are doing.
 */
#include "run_series.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "settings_changes.hpp"

extern char** environ;

bool write_all(int fd, const char* bytes, std::size_t size)
{
	// One write may take only part of the bytes, as on a pipe, so each round goes on from what is
	// done; a size of 0 succeeds without a write.
	for (std::size_t done = 0; done < size;) {
		const ssize_t wrote = write(fd, bytes + done, size - done);
		if (wrote <= 0)
			return false;
		done += static_cast<std::size_t>(wrote);
	}
	return true;
}

namespace {

// Far beyond any run's time; only a hang reaches it.
constexpr auto time_limit = std::chrono::seconds(60);

[[noreturn]] void fail(const char* what)
{
	throw std::runtime_error(std::string(what) + " failed");
}

// A file holding `text`, already unlinked, open at its start.
int file_with(const std::string& text)
{
	char name[] = "/tmp/series-input-XXXXXX";
	const int fd = mkstemp(name);
	if (fd < 0)
		fail("mkstemp");
	unlink(name);
	if (!write_all(fd, text.data(), text.size()))
		fail("write");
	// The writes left the offset at the end, and the child shares that offset, so without this it
	// would read nothing.
	lseek(fd, 0, SEEK_SET);
	return fd;
}

// A pipe whose reading end is returned, filled with `pieces` by a process of
// its own, `feeder`, which ends when it is done or nobody reads any more.
int pipe_filled_with(const std::vector<Piece>& pieces, pid_t& feeder)
{
	int ends[2];
	if (pipe(ends) != 0)
		fail("pipe");
	// A pipe holds only so much, so filling it from this process could block before the program
	// that reads it is started.
	feeder = fork();
	if (feeder < 0)
		fail("fork");
	if (feeder == 0) {
		// The feeder's own reading end would count as a reader, and SIGPIPE would then never end
		// it.
		close(ends[0]);
		signal(SIGPIPE, SIG_DFL);
		for (const Piece& piece : pieces) {
			// Many at a time, so that a long input goes in large writes.
			const std::size_t together =
			        piece.text.empty()
			                ? 1
			                : std::max<std::size_t>(1, (1 << 20) / piece.text.size());
			std::string chunk;
			for (std::size_t k = 0; k < together; ++k)
				chunk += piece.text;
			// With a text of 3 bytes, `together` is 1048576 / 3 = 349525, so 1000000 times go out
			// as 349525, 349525 and 300950 copies. A text above 1 MiB would give 0 copies a round
			// and no progress, hence the least of 1.
			for (std::size_t left = piece.times; left > 0;) {
				const std::size_t now = std::min(left, together);
				if (!write_all(ends[1], chunk.data(), now * piece.text.size()))
					_exit(1);
				left -= now;
			}
		}
		// Not exit(), which would run the test process's exit handlers and flush its copied
		// buffers a second time.
		_exit(0);
	}
	// Closed before the program is forked: a writing end inherited by it would keep its input from
	// ever reaching end of file.
	close(ends[1]);
	return ends[0];
}

// In the child: fd becomes standard stream `target`, or target is closed.
void place(int fd, int target)
{
	if (fd < 0)
		close(target);
	else if (fd != target) {
		dup2(fd, target);
		close(fd);
	}
}

[[noreturn]] void start_series(const Launch& launch, int input_fd, int output_fd)
{
	// A new session has no controlling terminal, as under cron or CI.
	setsid();
	// The program must meet the default dispositions, whatever the test runner set.
	sigset_t none;
	// The signal mask and ignored signals both outlive exec, so they are reset here.
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);
	signal(SIGPIPE, SIG_DFL);
	if (launch.address_space_limit != 0) {
		const rlimit limit{launch.address_space_limit, launch.address_space_limit};
		setrlimit(RLIMIT_AS, &limit);
	}
	place(input_fd, STDIN_FILENO);
	place(output_fd, STDOUT_FILENO);
	exec_series(launch.arguments, launch.environment);
}

int open_input(const Launch& launch, pid_t& feeder)
{
	switch (launch.input_kind) {
	case InputKind::text:
		return file_with(launch.input);
	case InputKind::path:
		return open(launch.input.c_str(), O_RDONLY);
	case InputKind::generated:
		return pipe_filled_with(launch.pieces, feeder);
	case InputKind::closed:
		break;
	}
	return -1;
}

}  // namespace

Finished run_series(const Launch& launch)
{
	pid_t feeder = -1;
	// The feeder is forked before the output pipe exists, so it cannot hold that pipe's writing
	// end and delay the end of file.
	const int input_fd = open_input(launch, feeder);
	int pipe_ends[2] = {-1, -1};
	int output_fd = -1;
	switch (launch.output_kind) {
	case Output::captured:
	case Output::unread_pipe:
		if (pipe(pipe_ends) != 0)
			fail("pipe");
		output_fd = pipe_ends[1];
		// With no reader left before the fork, the program's first write to the pipe already meets
		// a broken one.
		if (launch.output_kind == Output::unread_pipe) {
			close(pipe_ends[0]);
			pipe_ends[0] = -1;
		}
		break;
	case Output::path:
		output_fd = open(launch.output_path.c_str(), O_WRONLY);
		break;
	case Output::closed:
		break;
	}

	const pid_t child = fork();
	if (child < 0)
		fail("fork");
	if (child == 0) {
		if (pipe_ends[0] >= 0)
			close(pipe_ends[0]);
		start_series(launch, input_fd, output_fd);
	}
	if (input_fd >= 0)
		close(input_fd);
	// While this copy is open, the reading below could not come to an end of file.
	if (output_fd >= 0)
		close(output_fd);

	Finished run;
	const auto deadline = std::chrono::steady_clock::now() + time_limit;
	if (pipe_ends[0] >= 0) {
		char chunk[65536];
		for (;;) {
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			        deadline - std::chrono::steady_clock::now());
			pollfd readable{pipe_ends[0], POLLIN, 0};
			// The time left is worked out anew each round, so steady output cannot stretch the
			// limit. A negative timeout would make poll wait for ever, hence the test before it.
			if (left.count() <= 0 ||
			    poll(&readable, 1, static_cast<int>(left.count())) == 0) {
				run.hung = true;
				break;
			}
			const ssize_t got = read(pipe_ends[0], chunk, sizeof chunk);
			if (got <= 0)
				break;
			run.output.append(chunk, static_cast<std::size_t>(got));
		}
		close(pipe_ends[0]);
	}
	// The output can end before the process does. comes_true asks before it looks at the clock, so
	// a child that has already ended is collected even at the deadline.
	if (!run.hung)
		run.hung = !comes_true([&] { return waitpid(child, &run.status, WNOHANG) != 0; },
		                       deadline - std::chrono::steady_clock::now());
	if (run.hung) {
		kill(child, SIGKILL);
		waitpid(child, &run.status, 0);
	}
	if (feeder > 0) {
		// The feeder may have ended, but its pid stays taken until the waitpid, so the signal
		// cannot reach another process.
		kill(feeder, SIGKILL);
		waitpid(feeder, nullptr, 0);
	}
	return run;
}

Finished run_series(const std::string& input)
{
	Launch launch;
	launch.input = input;
	return run_series(launch);
}

void exec_series(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment)
{
	std::vector<std::string> words(series_command);
	words.insert(words.end(), arguments.begin(), arguments.end());
	// The pointers lead into the strings of `words`, so they are taken only once it has stopped
	// growing.
	std::vector<char*> argv;
	for (auto& word : words)
		argv.push_back(word.data());
	argv.push_back(nullptr);

	// The added settings go ahead of the inherited ones, so a search from the front finds them
	// first.
	std::vector<std::string> settings(environment);
	std::vector<char*> envp;
	for (auto& setting : settings)
		envp.push_back(setting.data());
	for (char** inherited = environ; *inherited; ++inherited)
		envp.push_back(*inherited);
	envp.push_back(nullptr);

	// The emulator, if any, is found on the PATH.
	environ = envp.data();
	execvp(argv[0], argv.data());
	_exit(127);
}

namespace {

testing::AssertionResult ended_otherwise(const std::optional<int>& status)
{
	auto failure = testing::AssertionFailure();
	if (!status)
		return failure << "had not ended in time";
	if (WIFEXITED(*status))
		return failure << "exited with " << WEXITSTATUS(*status);
	return failure << "ended by signal " << WTERMSIG(*status);
}

}  // namespace

testing::AssertionResult exited_with_zero(const std::optional<int>& status)
{
	if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
		return testing::AssertionSuccess();
	return ended_otherwise(status);
}

testing::AssertionResult ended_by(const std::optional<int>& status, int sig)
{
	// Only death by the signal itself counts: an exit with code 130 does not pass for SIGINT.
	if (status && WIFSIGNALED(*status) && WTERMSIG(*status) == sig)
		return testing::AssertionSuccess();
	return ended_otherwise(status);
}

testing::AssertionResult exited_with_zero(const Finished& run)
{
	// The status of a hung run tells of the SIGKILL sent by run_series, so it is withheld.
	auto result = exited_with_zero(run.hung ? std::nullopt : std::optional<int>(run.status));
	if (!result)
		result << ", having written " << testing::PrintToString(run.output);
	return result;
}

std::vector<pid_t> processes_of_session(pid_t session)
{
	std::vector<pid_t> found;
	DIR* proc = opendir("/proc");
	if (proc == nullptr)
		return found;
	while (const dirent* entry = readdir(proc)) {
		const pid_t pid = std::atoi(entry->d_name);
		// Names that are not numbers, such as "self", give 0 and are passed over; getsid gives -1
		// for a process gone since the folder was read.
		if (pid > 0 && getsid(pid) == session)
			found.push_back(pid);
	}
	closedir(proc);
	return found;
}

std::optional<std::uint64_t> status_field(pid_t pid, const std::string& name, int base)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	for (std::string line; std::getline(status, line);)
		if (line.rfind(name + ":", 0) == 0)
			return std::stoull(line.substr(name.size() + 1), nullptr, base);
	return std::nullopt;
}

bool took_its_signals(pid_t pid)
{
	return comes_true([pid] {
		// A process that is gone has none left.
		return status_field(pid, "SigPnd", 16).value_or(0) == 0 &&
		       status_field(pid, "ShdPnd", 16).value_or(0) == 0;
	});
}

namespace {

// The first line of a file of /proc, or nothing.
std::string first_line(const std::string& path)
{
	std::ifstream file(path);
	std::string line;
	std::getline(file, line);
	return line;
}

}  // namespace

char state_of(pid_t pid)
{
	const std::string stat = first_line("/proc/" + std::to_string(pid) + "/stat");
	// The command may hold spaces and brackets, so the last ')' ends it: in "42 (a) b) S 1" that
	// is index 8, and the state stands at 10.
	const auto name_end = stat.rfind(')');
	return name_end == std::string::npos || name_end + 2 >= stat.size() ? 0
	                                                                    : stat[name_end + 2];
}

std::string command_of(pid_t pid)
{
	return first_line("/proc/" + std::to_string(pid) + "/comm");
}

std::string terminal_report(const std::string& shown, int terminal, pid_t session)
{
	constexpr std::size_t last = 2000;
	std::string report = "the terminal showed";
	if (shown.size() > last)
		report += " (the last " + std::to_string(last) + " bytes)";
	report += ": " +
	          testing::PrintToString(shown.substr(shown.size() - std::min(shown.size(), last)));
	termios mode{};
	report += "\nits settings: " +
	          (tcgetattr(terminal, &mode) == 0 ? describe(mode) : std::string("none"));
	report += "\nits foreground group: " + std::to_string(tcgetpgrp(terminal));
	report += "\nthe processes of its session (pid, command, state, parent, group; where "
	          "each sleeps):";
	for (const pid_t pid : processes_of_session(session)) {
		const std::string proc = "/proc/" + std::to_string(pid);
		const std::string stat = first_line(proc + "/stat");
		// Up to the group, the fifth field, after the command, which may hold anything.
		std::size_t end = stat.rfind(')');
		// In "42 (sh) S 1 42 42 0" `end` goes from 6 to 7, 9, 11 and 14, leaving "42 (sh) S 1 42".
		// For a process that is gone, the line is empty and `end` stays npos.
		for (int field = 2; end != std::string::npos && field <= 5; ++field)
			end = stat.find(' ', end + 1);
		report += "\n  " + stat.substr(0, end) + "; " + first_line(proc + "/wchan");
	}
	return report;
}
