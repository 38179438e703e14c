// A process held by gdb as it calls a function of the C library, so that a
// test decides a race that the process would otherwise run against another
// one: the test does its part while the process is held, then releases it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "run_series.hpp"

class HeldCall {
public:
	// Attaches gdb to the process, and lets it go on until it calls
	// `function`, once it has called `after` where that is named: attached()
	// says whether that worked.
	HeldCall(pid_t process, const std::string& function, const std::string& after = {})
	    : HeldCall(process, std::vector<std::string>{function}, after)
	{
	}

	// The same, until it calls whichever of `functions` it calls first.
	HeldCall(pid_t process, const std::vector<std::string>& functions,
	         const std::string& after = {})
	{
		// gdb tells of a stop at breakpoint N as "Breakpoint N, ", or at one
		// of its locations as "Breakpoint N.L, ", and the function, where
		// setting it said "Breakpoint N at".
		for (std::size_t k = 0; k < functions.size(); ++k) {
			const std::string breakpoint =
			        "Breakpoint " + std::to_string(k + (after.empty() ? 1 : 2));
			held_at_.push_back(breakpoint + ", ");
			held_at_.push_back(breakpoint + ".");
		}
		int commands[2];
		int answers[2];
		if (pipe(commands) != 0 || pipe(answers) != 0)
			return;
		gdb_ = fork();
		if (gdb_ == 0) {
			dup2(commands[0], STDIN_FILENO);
			dup2(answers[1], STDOUT_FILENO);
			dup2(answers[1], STDERR_FILENO);
			close(commands[1]);
			close(answers[0]);
			const std::string pid = std::to_string(process);
			execlp("gdb", "gdb", "-q", "-nx", "-p", pid.c_str(), nullptr);
			_exit(127);
		}
		close(commands[0]);
		close(answers[1]);
		commands_ = commands[1];
		answers_ = answers[0];
		// Each the function of that name alone, not a method of the program's
		// that has it too, as the key wait's read().
		std::string hold;
		for (const std::string& function : functions)
			hold += "break -qualified " + function + "\n";
		attached_ = tell("set pagination off\nset confirm off\n" +
		                 (after.empty()
		                          ? hold
		                          : "tbreak -qualified " + after + "\ncommands\nsilent\n" +
		                                    hold + "continue\nend\n") +
		                 "continue\n") &&
		            shown({"Continuing."});
	}

	~HeldCall()
	{
		release();
		if (gdb_ > 0) {
			kill(gdb_, SIGKILL);
			waitpid(gdb_, nullptr, 0);
		}
		close(commands_);
		close(answers_);
	}

	HeldCall(const HeldCall&) = delete;
	HeldCall& operator=(const HeldCall&) = delete;

	bool attached() const { return attached_; }

	// Whether the process has called the function, within patience, and is
	// held there, the call not yet made.
	bool reached() { return attached_ && shown(held_at_); }

	// Lets the process go on with the call, and gdb go.
	void release()
	{
		if (!attached_)
			return;
		attached_ = false;
		if (!tell("delete\ndetach\nquit\n"))
			return;
		if (comes_true([this] { return waitpid(gdb_, nullptr, WNOHANG) == gdb_; }))
			gdb_ = -1;
	}

	// What gdb has said so far, for a failure to show.
	const std::string& said() const { return said_; }

private:
	bool tell(const std::string& lines) const
	{
		return write(commands_, lines.data(), lines.size()) ==
		       static_cast<ssize_t>(lines.size());
	}

	// Where gdb says any of the texts, after what was seen before.
	std::size_t found(const std::vector<std::string>& texts, std::size_t& size) const
	{
		std::size_t first = std::string::npos;
		for (const std::string& text : texts)
			if (const std::size_t at = said_.find(text, seen_); at < first) {
				first = at;
				size = text.size();
			}
		return first;
	}

	bool shown(const std::vector<std::string>& texts)
	{
		const auto deadline = std::chrono::steady_clock::now() + patience;
		std::size_t size = 0;
		while (found(texts, size) == std::string::npos) {
			pollfd readable{answers_, POLLIN, 0};
			char chunk[1024];
			ssize_t got = 0;
			if (std::chrono::steady_clock::now() > deadline ||
			    poll(&readable, 1, 10) < 0 ||
			    ((readable.revents & (POLLIN | POLLHUP)) != 0 &&
			     (got = read(answers_, chunk, sizeof chunk)) <= 0))
				return false;
			said_.append(chunk, static_cast<std::size_t>(got));
		}
		seen_ = found(texts, size) + size;
		return true;
	}

	std::vector<std::string> held_at_;
	pid_t gdb_ = -1;
	int commands_ = -1;
	int answers_ = -1;
	bool attached_ = false;
	std::string said_;
	std::size_t seen_ = 0;
};
