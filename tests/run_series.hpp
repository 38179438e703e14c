// Runs the built series executable as a user's shell would, with no
// controlling terminal, and collects what it writes.
#pragma once

#include <string>
#include <vector>

enum class Input {
	text,    // standard input reads `input`, from a file
	path,    // standard input is the file or folder at `input`
	closed,  // no standard input at all
};

enum class Output {
	captured,     // a pipe that the test reads
	unread_pipe,  // a pipe whose reading end is already closed
	path,         // the file at `output_path`, such as /dev/full
	closed,       // no standard output at all
};

struct Launch {
	Input input_kind = Input::text;
	std::string input;
	Output output_kind = Output::captured;
	std::string output_path;
	std::vector<std::string> arguments;
	std::vector<std::string> environment;  // NAME=value, added to the test's own
};

// What the program writes before its result line.
inline const std::string prompts = "vvedite x\nvvedite n\n";

struct Finished {
	std::string output;  // every byte written to a captured standard output
	int status = 0;      // as waitpid reports it
	bool hung = false;   // killed after the time limit
};

Finished run_series(const Launch& launch);

// Just the text on standard input.
Finished run_series(const std::string& input);

bool exited_with_zero(const Finished& run);
