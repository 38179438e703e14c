// Runs the built series executable as a user's shell would, with no
// controlling terminal, and collects what it writes.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "series_program.hpp"

enum class InputKind {
	text,       // standard input reads `input`, from a file
	path,       // standard input is the file or folder at `input`
	closed,     // no standard input at all
	generated,  // a pipe that another process fills with `pieces`, in turn
};

// Text for a generated input: `text`, `times` times over.
struct Piece {
	std::string text;
	std::size_t times = 1;
};

enum class Output {
	captured,     // a pipe that the test reads
	unread_pipe,  // a pipe whose reading end is already closed
	path,         // the file at `output_path`, such as /dev/full
	closed,       // no standard output at all
};

struct Launch {
	InputKind input_kind = InputKind::text;
	std::string input;
	Output output_kind = Output::captured;
	std::string output_path;
	std::vector<std::string> arguments;
	std::vector<std::string> environment;  // NAME=value, added to the test's own
	std::vector<Piece> pieces;
	std::size_t address_space_limit = 0;  // in bytes, for the program; 0 for none
};

// Writes all of `bytes` to fd; false where not all of it could be written.
bool write_all(int fd, const char* bytes, std::size_t size);

// How long a test waits for any one thing to happen: far beyond what any
// step takes, on a busy machine too, so that only a hang reaches it.
inline constexpr std::chrono::seconds patience{30};

// Whether `done` comes to be true within `limit`, asked every millisecond.
template <typename Done>
bool comes_true(const Done& done, std::chrono::steady_clock::duration limit = patience)
{
	const auto deadline = std::chrono::steady_clock::now() + limit;
	while (!done()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

// The processes of a session, by /proc.
std::vector<pid_t> processes_of_session(pid_t session);

// A field of a process's /proc/PID/status, in `base`; none where it cannot
// be read.
std::optional<std::uint64_t> status_field(pid_t pid, const std::string& name, int base = 10);

// The state letter of a process from /proc ('T' stopped, 'Z' ended and not
// yet collected), or 0 where there is none.
char state_of(pid_t pid);

// The command name of a process from /proc, or "" where there is none.
std::string command_of(pid_t pid);

// Whether every signal sent to a process has come to it, none of them left
// pending (or it is gone), within patience.
bool took_its_signals(pid_t pid);

// What a terminal session has come to, for a failed test to show: the last
// of what the terminal showed, its settings and foreground group, read from
// `terminal` (either side), and each process of the session with its parent,
// group, state and where it sleeps.
std::string terminal_report(const std::string& shown, int terminal, pid_t session);

// The line end of the program's text output: CR LF on Windows.
inline const std::string line_end = series_is_for_windows ? "\r\n" : "\n";

// What the program writes before its result line.
inline const std::string prompts = "vvedite x" + line_end + "vvedite n" + line_end;

struct Finished {
	std::string output;  // every byte written to a captured standard output
	int status = 0;      // as waitpid reports it
	bool hung = false;   // killed after the time limit
};

Finished run_series(const Launch& launch);

// Just the text on standard input.
Finished run_series(const std::string& input);

// Whether a process ended as expected, by its wait status (none: it had not
// ended in time); when not, the result says how it ended.
testing::AssertionResult exited_with_zero(const std::optional<int>& status);
testing::AssertionResult ended_by(const std::optional<int>& status, int sig);

// The same for a run, saying too what it wrote.
testing::AssertionResult exited_with_zero(const Finished& run);

// Replaces this process with the program, `arguments` after its name and
// `environment` (NAME=value) added to this process's own; exits with 127 if
// the program cannot be started.
[[noreturn]] void exec_series(const std::vector<std::string>& arguments = {},
                              const std::vector<std::string>& environment = {});
