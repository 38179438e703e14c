// series run from a real interactive bash, with line editing, on a
// pseudo-terminal, as users run it: the terminal's settings that bash finds
// and keeps for its later commands, and how a job started in the background
// behaves there.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "case_name.hpp"
#include "held_call.hpp"
#include "key_wait.hpp"
#include "run_series.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* prompt = "ready> ";

// The words, each quoted for the shell.
std::string quoted(const std::vector<std::string>& words)
{
	std::string line;
	for (const std::string& word : words) {
		line += line.empty() ? "'" : " '";
		for (const char c : word)
			line += c == '\'' ? std::string("'\\''") : std::string(1, c);
		line += '\'';
	}
	return line;
}

const std::string series = quoted(series_command);

// A python3 launcher of series: the line runs `code`, which finds the words
// that start series in S.
std::string launcher(const std::string& code)
{
	std::string words;
	for (const std::string& word : series_command)
		words += (words.empty() ? "" : " ") + word;
	return "S=" + quoted({words}) + " python3 -c \"import os, subprocess, time; " + code + "\"";
}

class InteractiveBash {
public:
	// Or mksh, which keeps what it saved at a job's end as bash does, where
	// a row asks for it.
	explicit InteractiveBash(const char* shell = "bash")
	{
		winsize size{};
		size.ws_row = 50;
		size.ws_col = 2000;  // no command line here wraps
		bash_ = forkpty(&master_, nullptr, nullptr, &size);
		if (bash_ < 0)
			throw std::runtime_error("forkpty failed");
		if (bash_ == 0) {
			setenv("PS1", prompt, 1);
			setenv("TERM", "dumb", 1);
			setenv("INPUTRC", "/dev/null", 1);
			setenv("HISTFILE", "/dev/null", 1);
			if (std::string(shell) == "bash")
				execlp("bash", "bash", "--norc", "--noprofile", "-i", nullptr);
			// mksh takes no PS1 from its environment as root, only from the
			// file that ENV names, here a pipe that holds it.
			int rc[2];
			const std::string set_prompt = std::string("PS1='") + prompt + "'\n";
			if (pipe(rc) != 0 || write(rc[1], set_prompt.data(), set_prompt.size()) !=
			                             static_cast<ssize_t>(set_prompt.size()))
				_exit(127);
			close(rc[1]);
			setenv("ENV", ("/dev/fd/" + std::to_string(rc[0])).c_str(), 1);
			execlp(shell, shell, "-i", nullptr);
			_exit(127);
		}
		if (!output_until_prompt())
			throw std::runtime_error(std::string(shell) + " shows no prompt");
	}

	// A test that failed shows what the session had come to.
	~InteractiveBash()
	{
		if (testing::Test::HasFailure()) {
			while (read_some(0)) {
			}
			ADD_FAILURE() << "where the test failed, "
			              << terminal_report(shown_, master_, bash_);
		}
		kill(bash_, SIGKILL);
		waitpid(bash_, nullptr, 0);
		close(master_);
	}

	InteractiveBash(const InteractiveBash&) = delete;
	InteractiveBash& operator=(const InteractiveBash&) = delete;

	void type(const std::string& keys)
	{
		if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
			ADD_FAILURE() << "typing failed";
	}

	// Types the line and Enter: what the line wrote until the next prompt,
	// after the line as bash shows it.
	std::optional<std::string> run(const std::string& line)
	{
		type(line + "\r");
		auto output = output_until_prompt();
		if (output) {
			const auto echo = output->find(line + "\r\n");
			const auto echo_end = echo == std::string::npos ? output->find("\r\n")
			                                                : echo + line.size();
			output->erase(0, echo_end == std::string::npos ? 0 : echo_end + 2);
		}
		return output;
	}

	// Everything written from now until the next prompt.
	std::optional<std::string> output_until_prompt() { return output_until(prompt); }

	// Everything written from now until `text`; what came after it is kept
	// for the next call.
	std::optional<std::string> output_until(const std::string& text)
	{
		const auto deadline = Clock::now() + patience;
		while (unread_.find(text) == std::string::npos) {
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			        deadline - Clock::now());
			if (left <= 0ms || !read_some(static_cast<int>(left.count())))
				return std::nullopt;
		}
		const auto end = unread_.find(text);
		std::string before = unread_.substr(0, end);
		unread_.erase(0, end + text.size());
		return before;
	}

	// The terminal's foreground process group.
	pid_t foreground_group() const { return tcgetpgrp(master_); }

	// As a busy machine can make bash slow to take the terminal back: it is
	// stopped, and goes on when continued.
	void stop() const { kill(bash_, SIGSTOP); }
	void go_on() const { kill(bash_, SIGCONT); }

	// Whether bash has come to be stopped.
	bool stopped() const
	{
		return comes_true([this] { return state_of(bash_) == 'T'; });
	}

	// The processes of a group of the terminal's session.
	std::vector<pid_t> group(pid_t id) const
	{
		std::vector<pid_t> found;
		for (const pid_t pid : processes_of_session(bash_))
			if (getpgid(pid) == id)
				found.push_back(pid);
		return found;
	}

	// The terminal's name, for other programs to open.
	std::string terminal() const { return ptsname(master_); }

	// Whether the terminal comes to take single keys, as the key wait sets it,
	// or lines again.
	bool takes_single_keys() const { return comes_to(0); }
	bool takes_lines() const { return comes_to(ICANON | ECHO); }

	// Whether the terminal comes to have ICANON and ECHO as `flags` has them.
	bool comes_to(tcflag_t flags) const
	{
		return comes_true([&] {
			termios mode{};
			return tcgetattr(master_, &mode) == 0 &&
			       (mode.c_lflag & (ICANON | ECHO)) == flags;
		});
	}

private:
	// What the terminal shows within `wait_ms`, if anything, kept for the
	// next wait and for a failure to show.
	bool read_some(int wait_ms)
	{
		pollfd readable{master_, POLLIN, 0};
		char chunk[4096];
		ssize_t got = 0;
		if (poll(&readable, 1, wait_ms) != 1 ||
		    (got = read(master_, chunk, sizeof chunk)) <= 0)
			return false;
		unread_.append(chunk, static_cast<std::size_t>(got));
		shown_.append(chunk, static_cast<std::size_t>(got));
		return true;
	}

	int master_ = -1;
	pid_t bash_ = -1;
	std::string unread_;  // written after what the last call waited for
	std::string shown_;   // everything written
};

// A file that holds the program's input, for the length of a test.
class InputFile {
public:
	explicit InputFile(const std::string& text)
	{
		const int fd = mkstemp(path_);
		if (fd < 0 ||
		    write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
			throw std::runtime_error("cannot write the input file");
		close(fd);
	}
	~InputFile() { unlink(path_); }
	InputFile(const InputFile&) = delete;
	InputFile& operator=(const InputFile&) = delete;

	std::string path() const { return path_; }

private:
	char path_[32] = "/tmp/series-shell-XXXXXX";
};

// An interactive bash, and the terminal's settings it has for its commands.
class AtBash : public testing::Test {
protected:
	void SetUp() override
	{
		if (series_is_for_windows)
			GTEST_SKIP()
			        << "Windows has no job control, and wine's console keeps its own "
			           "settings on the terminal";
		bash.emplace();
		settings = bash->run("stty -g");
		ASSERT_TRUE(settings);
	}

	const InputFile input{"4\n1\n"};
	std::optional<InteractiveBash> bash;
	std::optional<std::string> settings;
};

// The line, with each `word` in it replaced by `path`.
std::string with_path(std::string line, const std::string& word, const std::string& path)
{
	for (auto at = line.find(word); at != std::string::npos; at = line.find(word))
		line.replace(at, word.size(), path);
	return line;
}

// The line, with INPUT replaced by the input file's path.
std::string with_input(const std::string& line, const InputFile& input)
{
	return with_path(line, "INPUT", input.path());
}

// A named pipe from which a shell reads a line, to go on when the test says.
class NamedPipe {
public:
	NamedPipe()
	{
		if (mkdtemp(folder_) == nullptr || mkfifo(path().c_str(), 0600) != 0)
			throw std::runtime_error("cannot make the named pipe");
		// Open both ways, so that a shell's open of it never waits for a writer.
		fd_ = open(path().c_str(), O_RDWR);
		if (fd_ < 0)
			throw std::runtime_error("cannot open the named pipe");
	}
	~NamedPipe()
	{
		close(fd_);
		unlink(path().c_str());
		rmdir(folder_);
	}
	NamedPipe(const NamedPipe&) = delete;
	NamedPipe& operator=(const NamedPipe&) = delete;

	std::string path() const { return std::string(folder_) + "/go-on"; }

	bool write_line() const { return write(fd_, "\n", 1) == 1; }

private:
	char folder_[32] = "/tmp/series-shell-XXXXXX";
	int fd_ = -1;
};

// Why a shell is missing here; empty when it is on the PATH.
std::string missing(const std::string& shell)
{
	const std::string command = "command -v " + shell + " >/dev/null 2>&1";
	return std::system(command.c_str()) == 0 ? "" : shell + " is not installed here";
}

// As scripts type (expect, tmux send-keys): the key the moment the result
// shows, or a moment later. It ends the wait, unechoed but within the moment
// the wait gives a shell without job control that started it in the
// background, and bash keeps its settings.
struct ScriptedRun {
	const char* name;
	std::string line;  // INPUT: a file of "4\n1\n"
	std::chrono::milliseconds delay = 0ms;
	bool may_be_echoed = false;
};

class KeyRightAfterTheResultAtBash : public AtBash,
                                     public testing::WithParamInterface<ScriptedRun> {};

TEST_P(KeyRightAfterTheResultAtBash, EndsTheWaitAndBashKeepsItsSettings)
{
	bash->type(with_input(GetParam().line, input) + "\r");
	ASSERT_TRUE(bash->output_until("z = 4.0000"));
	std::this_thread::sleep_for(GetParam().delay);
	bash->type("k");
	const auto after = bash->output_until_prompt();
	ASSERT_TRUE(after);
	if (!GetParam().may_be_echoed) {
		EXPECT_EQ(after->find('k'), std::string::npos) << *after;
	}
	EXPECT_EQ(bash->run("stty -g"), settings);
}

INSTANTIATE_TEST_SUITE_P(
        Bash, KeyRightAfterTheResultAtBash,
        testing::Values(ScriptedRun{"AJob", series + " <INPUT"},
                        ScriptedRun{"UnderTimeout",
                                    "timeout --foreground 60 " + series + " <INPUT"},
                        ScriptedRun{"FromAScriptsShell", "bash -c '" + series + " <INPUT; true'"},
                        // SIGINT alone ignored is no sign of a shell that does not
                        // wait: the terminal is taken before the result shows.
                        ScriptedRun{"FromAScriptsShellWithSigintIgnoredAfter30ms",
                                    "bash -c \"trap '' INT; " + series + " <INPUT; true\"", 30ms},
                        // Not its group's leader, which has ended: echo is the
                        // first process, and bash waits for series.
                        ScriptedRun{"EndOfAPipeline", "echo 4 1 | " + series},
                        ScriptedRun{"EndOfAPipelineAfter30ms", "echo 4 1 | " + series, 30ms},
                        // In the background of a script that waits for it.
                        ScriptedRun{"InTheBackgroundOfAScript",
                                    "sh -c '" + series + " <INPUT & wait'", 0ms, true},
                        // Just after the moment such a script's shell is given.
                        ScriptedRun{"InTheBackgroundOfAScriptAfter90ms",
                                    "sh -c '" + series + " <INPUT & wait'", 90ms},
                        // Well after the moment such a script's shell is given.
                        ScriptedRun{"InTheBackgroundOfAScriptAfter400ms",
                                    "sh -c '" + series + " <INPUT & wait'", 400ms}),
        CaseName());

// A job whose first process ends soon after it has started series in the
// background: bash takes the terminal back as soon as that process ends, and
// keeps the terminal's settings of that moment for every later command, so
// series must not have put its own on by then. Mostly it finds its job over
// already, and touches nothing; where it is quicker than the shell, it gives
// the shell a moment, which ends as the shell does.
// What the rows catch, ten runs each: a wait without the moment, which
// loses to the subshells that end 10 ms later in every run, and settings
// left on the terminal once the job is over; a command of the shell's that
// is lost shows as a prompt that never comes. What they cannot: where the
// shell takes longer than the moment to end, as a busy machine can make it,
// the wait takes the terminal first, the limit the manual page names, and
// gives it back as its parent ends, so whether bash sees the settings before
// or after is a race no row decides here; and a shell that takes the
// terminal between the wait's look and its change or discard is rare here,
// and decided by Changes/ShellTakesTheTerminalBeforeTheChange.
struct ShortJob {
	const char* name;
	std::string shell;                 // that must be installed
	std::string line;                  // with series started in the background inside
	const char* interactive = "bash";  // the shell that types the line
};

class JobThatEndsSoon : public AtBash, public testing::WithParamInterface<ShortJob> {};

TEST_P(JobThatEndsSoon, LeavesBashItsSettings)
{
	if (const std::string why = missing(GetParam().shell); !why.empty())
		GTEST_SKIP() << why;
	if (!series_has_linux_calls)
		GTEST_SKIP() << "built without the calls only Linux has, a shell that takes "
		                "longer than the moment to end, as on a busy machine, is seen at "
		                "the wait's next look, after bash has kept its settings";
	for (int run = 0; run < 10; ++run)
		ASSERT_TRUE(bash->run(with_input(GetParam().line, input)));
	// Long enough for every series left behind to see that bash has the
	// terminal, and end.
	ASSERT_TRUE(bash->run("sleep 1"));
	EXPECT_EQ(bash->run("stty -g"), settings);
}

std::string in_the_background_of(const std::string& shell)
{
	return shell + " -c \"" + series + " <INPUT &\"";
}

INSTANTIATE_TEST_SUITE_P(
        Shells, JobThatEndsSoon,
        testing::Values(ShortJob{"PipelineInTheBackgroundOfASubshell", "bash",
                                 "(printf '4\\n1\\n' | " + series + " &)"},
                        // Here series reaches its wait within a few milliseconds,
                        // so a job that ends 10 ms later loses the race to it every
                        // time, unless series waits a moment first.
                        ShortJob{"SubshellThatEndsSoon", "bash",
                                 "(printf '4\\n1\\n' | " + series + " & sleep 0.01)"},
                        ShortJob{"BackgroundOfABashThatEndsSoon", "bash",
                                 "bash -c \"" + series + " <INPUT & sleep 0.01\""},
                        ShortJob{"BackgroundOfBash", "bash", in_the_background_of("bash")},
                        ShortJob{"BackgroundOfDash", "dash", in_the_background_of("dash")},
                        ShortJob{"BackgroundOfZsh", "zsh", in_the_background_of("zsh")},
                        ShortJob{"BackgroundOfMksh", "mksh", in_the_background_of("mksh")},
                        ShortJob{"BackgroundOfAsh", "busybox", in_the_background_of("busybox ash")},
                        ShortJob{"BackgroundOfFish", "fish", in_the_background_of("fish")}),
        CaseName());

// A shell without job control that started series in the background ends
// after the moment, while the wait has the terminal: the kernel tells the
// program of its parent's end as it happens, also where SIGURG was ignored
// or blocked when it started, and it gives the settings back before bash takes the
// terminal back. The row decides that race: bash is stopped as the shell
// ends, and goes on half a look later, far more than the program needs; the
// shell ends just after a look, which a SIGCONT that stops nothing has the
// wait make at once, so that a program that gave back only at its next look
// would do so only after bash has gone on, and fail every time.
class ShellThatEndsDuringTheWait : public AtBash, public testing::WithParamInterface<ShortJob> {};

constexpr const char* job_runs = "JOB_RUNS2";

TEST_P(ShellThatEndsDuringTheWait, LeavesBashItsSettings)
{
	if (const std::string why = missing(GetParam().shell); !why.empty())
		GTEST_SKIP() << why;
	if (series_is_emulated)
		GTEST_SKIP()
		        << "under an emulator the program answers its parent's end far more "
		           "slowly than bash takes the terminal back, and loses that race every "
		           "time";
	if (!series_has_linux_calls)
		GTEST_SKIP()
		        << "built without the calls only Linux has, the program learns of "
		           "its job's end at its next look, which comes after bash has gone on";
	if (GetParam().interactive != std::string("bash")) {
		if (const std::string why = missing(GetParam().interactive); !why.empty())
			GTEST_SKIP() << why;
		bash.emplace(GetParam().interactive);
		settings = bash->run("stty -g");
		ASSERT_TRUE(settings);
	}
	const NamedPipe go_on;
	for (int run = 0; run < 3; ++run) {
		bash->type(with_path(with_input(GetParam().line, input), "GO_ON", go_on.path()) +
		           "\r");
		ASSERT_TRUE(bash->output_until(job_runs));
		ASSERT_TRUE(bash->takes_single_keys());
		const pid_t shell = bash->foreground_group();
		const std::vector<pid_t> job = bash->group(shell);
		bash->stop();
		ASSERT_TRUE(bash->stopped());
		ASSERT_EQ(kill(-shell, SIGCONT), 0);
		for (const pid_t each : job)
			ASSERT_TRUE(took_its_signals(each));
		ASSERT_TRUE(go_on.write_line());
		ASSERT_TRUE(comes_true([shell] { return state_of(shell) == 'Z'; }));
		std::this_thread::sleep_for(terminal::between_looks / 2);
		bash->go_on();
		ASSERT_TRUE(bash->output_until_prompt());
		EXPECT_EQ(bash->run("stty -g"), settings) << "run " << run;
	}
}

// Each shell says that the job runs, as JOB_RUNS2, and ends once it has read
// a line from GO_ON. Where the shell is not the program's parent, it still
// leads the job: its end is told at once too.
INSTANTIATE_TEST_SUITE_P(
        Shells, ShellThatEndsDuringTheWait,
        testing::Values(ShortJob{"Bash", "bash",
                                 "bash -c \"echo JOB_RUNS$((1 + 1)); " + series +
                                         " <INPUT & read -r <GO_ON\""},
                        // The subshell between them has ended before the wait.
                        ShortJob{"BashAboveASubshellThatHasEnded", "bash",
                                 "bash -c \"echo JOB_RUNS$((1 + 1)); (" + series +
                                         " <INPUT &); read -r <GO_ON\""},
                        // The subshell, the program's parent, lives on.
                        ShortJob{"BashAboveASubshellThatLivesOn", "bash",
                                 "bash -c \"echo JOB_RUNS$((1 + 1)); (" + series +
                                         " <INPUT; true) & read -r <GO_ON\""},
                        // Typed at an interactive mksh, both shapes.
                        ShortJob{"BashAboveASubshellThatHasEndedAtMksh", "bash",
                                 "bash -c \"echo JOB_RUNS$((1 + 1)); (" + series +
                                         " <INPUT &); read -r <GO_ON\"",
                                 "mksh"},
                        ShortJob{"BashAboveASubshellThatLivesOnAtMksh", "bash",
                                 "bash -c \"echo JOB_RUNS$((1 + 1)); (" + series +
                                         " <INPUT; true) & read -r <GO_ON\"",
                                 "mksh"},
                        ShortJob{"BashWithSigurgIgnored", "bash",
                                 "bash -c \"trap '' URG; echo JOB_RUNS$((1 + 1)); " + series +
                                         " <INPUT & read -r <GO_ON\""},
                        // Blocked by whoever started bash, SIGURG still comes through.
                        ShortJob{"BashWithSigurgBlocked", "python3",
                                 launcher("import signal; "
                                          "signal.signal(signal.SIGPIPE, signal.SIG_DFL); "
                                          "signal.signal(signal.SIGXFSZ, signal.SIG_DFL); "
                                          "signal.pthread_sigmask(signal.SIG_BLOCK, "
                                          "[signal.SIGURG]); "
                                          "os.execlp('bash', 'bash', '-c', "
                                          "'echo JOB_RUNS$((1 + 1)); ' + os.environ['S'] + "
                                          "' <INPUT & read -r <GO_ON')")}),
        CaseName());

// The job that series is left in ends while bash is slow to take the
// terminal back, as on a busy machine (here bash is stopped meanwhile):
// series touches nothing once its job is over, so a command typed ahead for
// bash meanwhile reaches it, and bash keeps its settings. Where the job's
// first process, series' parent, is still running when the wait begins, the
// wait takes the terminal and gives it back as soon as that process ends.
struct EndingJob {
	const char* name;
	std::string shell;  // that must be installed
	std::string line;
	bool taken;                        // by the wait before the job ends
	const char* needs_proc = nullptr;  // why, where it does
};

class JobThatEndsWhileBashIsSlow : public AtBash, public testing::WithParamInterface<EndingJob> {};

TEST_P(JobThatEndsWhileBashIsSlow, LeavesBashItsCommandAndItsSettings)
{
	if (const std::string why = missing(GetParam().shell); !why.empty())
		GTEST_SKIP() << why;
	if (GetParam().needs_proc && !series_has_linux_calls)
		GTEST_SKIP() << "built without /proc, the program " << GetParam().needs_proc;
	bash->type(with_input(GetParam().line, input) + "\r");
	// Only once the job runs: until bash has started all of it, its first
	// process waits for bash, which a stop would make it do for ever.
	ASSERT_TRUE(bash->output_until(job_runs));
	bash->stop();
	// A line that ran prints the sum; as typed, it shows the sum's terms.
	const std::string command = "echo MARK$((1 + 1))\r";
	if (!GetParam().taken)
		bash->type(command);
	const bool shown = bash->output_until("z = 4.0000").has_value();
	if (GetParam().taken && shown) {
		EXPECT_TRUE(bash->takes_single_keys());
		EXPECT_TRUE(bash->takes_lines()) << "not given back as the job ended";
		bash->type(command);
	} else {
		// Longer than any moment a wait gives a shell.
		std::this_thread::sleep_for(300ms);
	}
	bash->go_on();
	ASSERT_TRUE(shown);
	EXPECT_TRUE(bash->output_until("MARK2\r\n" + std::string(prompt)))
	        << "the command typed for bash was lost";
	EXPECT_EQ(bash->run("stty -g"), settings);
}

// Each job first says that it runs, as JOB_RUNS2: what it shows as typed is
// the sum.
INSTANTIATE_TEST_SUITE_P(
        Jobs, JobThatEndsWhileBashIsSlow,
        testing::Values(
                // The job's subshell has ended by the time series reaches its wait.
                EndingJob{"LeftInTheBackgroundOfASubshell", "bash",
                          "(echo JOB_RUNS$((1 + 1)); (sleep 0.3; printf '4\\n1\\n') | " + series +
                                  " & sleep 0.2)",
                          false},
                EndingJob{"StartedByALauncherThatHasEnded", "python3",
                          launcher("print('JOB_RUNS' + '2', flush=True); "
                                   "subprocess.Popen(['sh', '-c', 'sleep 0.3; exec \\$S <INPUT']); "
                                   "time.sleep(0.1)"),
                          false,
                          "cannot tell that the launcher, a zombie while bash is stopped, has "
                          "ended"},
                // It ends during the wait.
                EndingJob{"InTheBackgroundOfAShellThatEndsLater", "sh",
                          "sh -c 'echo JOB_RUNS$((1 + 1)); " + series + " <INPUT & sleep 1'", true},
                EndingJob{"StartedByALauncherThatEndsLater", "python3",
                          launcher("print('JOB_RUNS' + '2', flush=True); "
                                   "subprocess.Popen(os.environ['S'].split(), "
                                   "stdin=open('INPUT')); time.sleep(0.5)"),
                          true}),
        CaseName());

// A pipe that nobody reads takes the result as any other write that fails:
// the program still waits for its key, and ends with 0. Nothing shows when
// the wait is ready, so the key comes once the program, its settings on,
// sleeps in the wait, after it has discarded what came before.
TEST_F(AtBash, ResultToAPipeNobodyReadsStillWaitsForTheKey)
{
	bash->type("(echo 4; sleep 0.5; echo 1) | " + series +
	           " | head -n 2; echo \"STATUS ${PIPESTATUS[*]}\"\r");
	ASSERT_TRUE(bash->output_until("vvedite n"));
	ASSERT_TRUE(bash->takes_single_keys());
	const pid_t job = bash->foreground_group();
	ASSERT_TRUE(comes_true([&] {
		const std::vector<pid_t> left = bash->group(job);
		return std::all_of(left.begin(), left.end(), [](pid_t pid) {
			const char state = state_of(pid);
			return state == 'S' || state == 'Z';
		});
	}));
	bash->type("k");
	const auto after = bash->output_until_prompt();
	ASSERT_TRUE(after);
	EXPECT_NE(after->find("STATUS 0 0 0"), std::string::npos) << *after;
	EXPECT_EQ(bash->run("stty -g"), settings);
}

// Started in the background with SIGTTIN ignored, beside another process of
// its group: nothing can stop it, so it ends at once, and the other gets no
// signal from it.
TEST_F(AtBash, InTheBackgroundWithSigttinIgnoredSignalsNobodyElse)
{
	const std::string other =
	        "bash -c 'trap \"echo GOT$((1 + 1))\" TTIN; sleep 1; echo OTHER$((1 + 1))'";
	ASSERT_TRUE(bash->run("(" + other + " & trap '' TTIN; exec " + series + " <" +
	                      input.path() + ") &"));
	const auto shown = bash->output_until("OTHER2");
	ASSERT_TRUE(shown) << "the other process was stopped";
	EXPECT_EQ(shown->find("GOT2"), std::string::npos) << *shown;
	ASSERT_TRUE(bash->run("wait"));  // and bash has told that the job is done
	EXPECT_EQ(bash->run("stty -g"), settings);
}

// A bracketed paste is taken whole until its end marker, however far apart
// its pieces come, as through a slow ssh uplink.
TEST_F(AtBash, TakesABracketedPasteWholeHoweverSlowly)
{
	bash->type(with_input(series + " <INPUT", input) + "\r");
	ASSERT_TRUE(bash->output_until("z = 4.0000"));
	ASSERT_TRUE(bash->takes_single_keys());
	const std::vector<std::string> pieces = {"\x1b[200~echo LEAK$((1 + 1))\r",
	                                         "echo LEAK$((2 + 1))\r", "echo LEAK$((3 + 1))\r",
	                                         "\x1b[201~"};
	for (const std::string& piece : pieces) {
		bash->type(piece);
		std::this_thread::sleep_for(700ms);
	}
	// A line that ran prints its number; as typed, a line shows the sum.
	// Ctrl-U first, for what a leaked end marker leaves on the line.
	bash->type("\x15"
	           "echo END$((40 + 2))\r");
	const auto shown = bash->output_until("END42");
	ASSERT_TRUE(shown);
	for (const char* ran : {"LEAK2", "LEAK3", "LEAK4"})
		EXPECT_EQ(shown->find(ran), std::string::npos) << ran << " ran: " << *shown;
}

// Sandboxes start programs in a pid namespace of their own, where the
// terminal's foreground group and the program's own group have no number.
// unshare starts the program there as the namespace's first process, whom
// the kernel does not let a signal end by its default action: it ends
// itself, with the status a shell gives an end by that signal, and the
// terminal given back.
class PidNamespaceAtBash : public AtBash {
protected:
	void SetUp() override
	{
		AtBash::SetUp();
		if (IsSkipped() || HasFatalFailure())
			return;
		const auto can = bash->run("unshare --pid --fork true && echo can");
		if (!can || can->find("can") == std::string::npos)
			GTEST_SKIP()
			        << "no pid namespace can be made here (unshare --pid needs root or "
			           "user namespaces): "
			        << can.value_or("no answer");
	}

	// Runs the line with `&`; `jobs` then says `state` of its job.
	void start_in_the_background(const std::string& line, const std::string& state)
	{
		ASSERT_TRUE(bash->run(with_input(line, input) + " &"));
		const auto jobs = bash->run("sleep 1; jobs");
		ASSERT_TRUE(jobs);
		EXPECT_NE(jobs->find(state), std::string::npos) << *jobs;
	}
};

const std::string in_a_pid_namespace = "unshare --pid --fork " + series + " <INPUT";

constexpr const char* qemu_cannot_end_the_first_by_a_signal =
        "qemu-user ends a program by a signal by sending the signal to itself and waiting "
        "for it, which never comes to the first process of a pid namespace";

// The wait there, which a key or a signal ends.
struct PidNamespaceWait {
	const char* name;
	std::string keys;  // typed; when empty, SIGTERM goes to the terminal's group
	int status;        // as bash tells it
	std::string line = in_a_pid_namespace;
	// Started with `&`: the job stops without touching the terminal, and
	// `fg` brings it back.
	bool from_the_background = false;
	std::chrono::milliseconds before_the_keys = 0ms;
	// Flow control turned off during the wait, as `stty -F` from another
	// terminal does: it stays as the other left it.
	bool flow_control_turned_off = false;
};

class InAPidNamespace : public PidNamespaceAtBash,
                        public testing::WithParamInterface<PidNamespaceWait> {};

TEST_P(InAPidNamespace, TheWaitEndsAsTheFirstProcessShould)
{
	const PidNamespaceWait& each = GetParam();
	if (series_is_emulated && each.status != 0)
		GTEST_SKIP() << qemu_cannot_end_the_first_by_a_signal;
	auto expected = settings;
	if (each.flow_control_turned_off) {
		expected = bash->run("stty -ixon; stty -g; stty ixon");
		ASSERT_TRUE(expected);
	}
	if (each.from_the_background) {
		ASSERT_NO_FATAL_FAILURE(start_in_the_background(each.line, "Stopped"));
		EXPECT_EQ(bash->run("stty -g"), settings);
		bash->type("fg\r");
		ASSERT_TRUE(bash->output_until("unshare --pid --fork"));
	} else {
		bash->type(with_input(each.line, input) + "\r");
		ASSERT_TRUE(bash->output_until("z = 4.0000"));
	}
	ASSERT_TRUE(bash->takes_single_keys());
	if (each.flow_control_turned_off) {
		ASSERT_EQ(std::system(("stty -F " + bash->terminal() + " -ixon").c_str()), 0);
	}
	std::this_thread::sleep_for(each.before_the_keys);
	if (each.keys.empty())
		ASSERT_EQ(kill(-bash->foreground_group(), SIGTERM), 0);
	else
		bash->type(each.keys);
	ASSERT_TRUE(bash->output_until_prompt());
	EXPECT_EQ(bash->run("echo $?"), std::to_string(each.status) + "\r\n");
	EXPECT_EQ(bash->run("stty -g"), expected);
}

INSTANTIATE_TEST_SUITE_P(
        Waits, InAPidNamespace,
        testing::Values(
                PidNamespaceWait{"CtrlC", "\x03", 128 + SIGINT},
                PidNamespaceWait{"Sigterm", "", 128 + SIGTERM},
                PidNamespaceWait{"KeyAfterFgFromTheBackground", "k", 0, in_a_pid_namespace, true},
                // A read of nothing tells whether the program is in the
                // foreground, also while another process of its job is
                // blocked reading the terminal, when the program's
                // non-blocking read cannot have its turn: the wait goes on, a
                // second and more, where taken for the background it would
                // end at once, with 0.
                PidNamespaceWait{"CtrlCWhileAnotherProcessReadsTheTerminal", "\x03", 128 + SIGINT,
                                 "unshare --pid --fork bash -c 'cat </dev/tty >/dev/null & "
                                 "exec " +
                                         series + " <INPUT'",
                                 false, 1s},
                PidNamespaceWait{"KeyWithFlowControlTurnedOffByAnother", "k", 0, in_a_pid_namespace,
                                 false, 0ms, true}),
        CaseName());

// Started in the background there, where the wait is never reached: with
// the job stopped, `kill %1` ends it, as SIGTERM ends the first process;
// with SIGTTIN ignored, nothing can stop the program until it has the
// terminal, so it ends at once. Either way it touches nothing.
struct PidNamespaceInTheBackground {
	const char* name;
	std::string line;
	const char* jobs_say;      // once it has started
	bool killed_when_stopped;  // by `kill %1`, which ends its job
};

class InTheBackgroundInAPidNamespace
    : public PidNamespaceAtBash,
      public testing::WithParamInterface<PidNamespaceInTheBackground> {};

TEST_P(InTheBackgroundInAPidNamespace, EndsTouchingNothing)
{
	const PidNamespaceInTheBackground& each = GetParam();
	if (series_is_emulated && each.killed_when_stopped)
		GTEST_SKIP() << qemu_cannot_end_the_first_by_a_signal;
	ASSERT_NO_FATAL_FAILURE(start_in_the_background(each.line, each.jobs_say));
	if (each.killed_when_stopped) {
		const auto killed = bash->run("kill %1; sleep 1");
		const auto left = bash->run("jobs");
		ASSERT_TRUE(killed && left);
		EXPECT_NE((*killed + *left).find("Exit " + std::to_string(128 + SIGTERM)),
		          std::string::npos)
		        << *killed + *left;
	}
	EXPECT_EQ(bash->run("jobs"), "");
	EXPECT_EQ(bash->run("stty -g"), settings);
}

INSTANTIATE_TEST_SUITE_P(
        Jobs, InTheBackgroundInAPidNamespace,
        testing::Values(PidNamespaceInTheBackground{"KilledWhileStopped", in_a_pid_namespace,
                                                    "Stopped", true},
                        PidNamespaceInTheBackground{"WithSigttinIgnored",
                                                    "sh -c \"trap '' TTIN; exec " +
                                                            in_a_pid_namespace + "\"",
                                                    "Done", false}),
        CaseName());

// The processes of a process group that have not ended, by /proc, each
// with the terminals it has open beyond its standard streams.
std::vector<std::pair<pid_t, std::vector<std::string>>> live_members(pid_t group)
{
	std::vector<std::pair<pid_t, std::vector<std::string>>> found;
	DIR* proc = opendir("/proc");
	if (proc == nullptr)
		return found;
	while (const dirent* entry = readdir(proc)) {
		const std::string pid = entry->d_name;
		std::ifstream stat("/proc/" + pid + "/stat");
		std::string line;
		std::getline(stat, line);
		const auto name_end = line.rfind(')');
		std::istringstream fields(
		        name_end == std::string::npos ? "" : line.substr(name_end + 1));
		char state = 0;
		pid_t parent = 0;
		pid_t its_group = 0;
		if (!(fields >> state >> parent >> its_group) || its_group != group || state == 'Z')
			continue;
		std::vector<std::string> open;
		for (int fd = 3; fd < 16; ++fd) {
			char target[256];
			const std::string link = "/proc/" + pid + "/fd/" + std::to_string(fd);
			const ssize_t got = readlink(link.c_str(), target, sizeof target);
			if (got > 0)
				open.emplace_back(target, static_cast<std::size_t>(got));
		}
		found.emplace_back(std::stoi(pid), open);
	}
	closedir(proc);
	return found;
}

// Two programs of one pipeline wait on one terminal, as in
// `series <in | series <in`: a key is read by one of them, which ends on it;
// the other reads nothing then, and waits on for a key of its own. The race
// is held so that both see the key come and one reads it first: the job's
// first is held by gdb as it reads, while the other is stopped until then.
TEST_F(AtBash, TwoProgramsInAPipelineEachTakeAKeyOfTheirOwn)
{
	if (const std::string why = missing("gdb"); !why.empty())
		GTEST_SKIP() << why << ", which holds one of the programs";
	if (series_is_emulated)
		GTEST_SKIP() << "gdb would hold the emulator, not the program";
	bash->type(with_input(series + " <INPUT | " + series + " <INPUT", input) + "\r");
	ASSERT_TRUE(bash->output_until("z = 4.0000"));
	const pid_t first = bash->foreground_group();
	const auto waiting = [&] {
		const auto members = live_members(first);
		return std::count_if(members.begin(), members.end(), [](const auto& member) {
			const auto& open = member.second;
			return std::find(open.begin(), open.end(), "/dev/tty") != open.end();
		});
	};
	ASSERT_TRUE(comes_true([&] { return waiting() == 2; }))
	        << "both programs never reached their wait";
	// Past the moment the second may give the job before it reads.
	std::this_thread::sleep_for(300ms);
	const auto members = live_members(first);
	const pid_t second =
	        members.front().first == first ? members.back().first : members.front().first;
	HeldCall read_of_the_first(first, "read");
	ASSERT_TRUE(read_of_the_first.attached()) << read_of_the_first.said();
	kill(second, SIGSTOP);
	bash->type("k");
	ASSERT_TRUE(read_of_the_first.reached()) << read_of_the_first.said();
	kill(second, SIGCONT);
	comes_true([&] { return kill(second, 0) != 0 || live_members(first).size() <= 1; });
	read_of_the_first.release();
	std::this_thread::sleep_for(300ms);
	EXPECT_EQ(live_members(first).size(), 1U) << "one key ended both, or neither";
	// The one that ended first may have given the terminal back its lines.
	bash->type("k\r");
	const auto after = bash->output_until_prompt();
	ASSERT_TRUE(after);
	EXPECT_EQ(bash->run("stty -g"), settings) << *after;
}

// A named pipe for the program's input, which the test fills when it is
// ready, for the length of a test.
class InputPipe {
public:
	InputPipe()
	{
		if (mkdtemp(folder_) == nullptr || mkfifo(path().c_str(), 0600) != 0)
			throw std::runtime_error("cannot make the named pipe");
	}
	~InputPipe()
	{
		if (writer_ >= 0)
			close(writer_);
		unlink(path().c_str());
		rmdir(folder_);
	}
	InputPipe(const InputPipe&) = delete;
	InputPipe& operator=(const InputPipe&) = delete;

	std::string path() const { return std::string(folder_) + "/input"; }

	// Opens it once its reader has, within patience.
	bool opened()
	{
		comes_true([this] {
			writer_ = open(path().c_str(), O_WRONLY | O_NONBLOCK);
			return writer_ >= 0 || errno != ENXIO;
		});
		return writer_ >= 0;
	}

	// The process of the program that reads it, once it has started, within
	// patience; 0 if none.
	pid_t reader_named(const std::string& name) const
	{
		pid_t found = 0;
		comes_true([&] {
			DIR* proc = opendir("/proc");
			if (proc == nullptr)
				return true;
			while (const dirent* entry = readdir(proc)) {
				const std::string pid = entry->d_name;
				char target[256];
				const ssize_t got = readlink(("/proc/" + pid + "/fd/0").c_str(),
				                             target, sizeof target);
				std::ifstream comm("/proc/" + pid + "/comm");
				std::string command;
				std::getline(comm, command);
				if (got > 0 &&
				    std::string(target, static_cast<std::size_t>(got)) == path() &&
				    command == name)
					found = std::stoi(pid);
			}
			closedir(proc);
			return found != 0;
		});
		return found;
	}

	// Writes the text and closes it.
	bool fill(const std::string& text)
	{
		const bool written = write(writer_, text.data(), text.size()) ==
		                     static_cast<ssize_t>(text.size());
		close(writer_);
		writer_ = -1;
		return written;
	}

private:
	char folder_[32] = "/tmp/series-fifo-XXXXXX";
	int writer_ = -1;
};

// fish starts a command in the background with SIGINT and SIGQUIT blocked,
// where other shells ignore them, and does not wait for it: the wait gives
// fish the moment too, in which it touches nothing, and takes the terminal
// only after it. gdb holds the program at its first sleep, which is the
// moment's (in a job of its own, the first comes once the terminal is
// taken); its input is a named pipe, so that it waits for it until gdb is
// there.
TEST_F(AtBash, InTheBackgroundOfFishTheMomentComesBeforeTheTerminalIsTaken)
{
	for (const char* needed : {"fish", "gdb"})
		if (const std::string why = missing(needed); !why.empty())
			GTEST_SKIP() << why;
	if (series_is_emulated)
		GTEST_SKIP() << "gdb would hold the emulator, not the program";
	InputPipe numbers;
	// fish's sleep outlasts the test, which ends it with Ctrl-C.
	bash->type("fish -c '" + series + " <" + numbers.path() + " & sleep 600'\r");
	ASSERT_TRUE(numbers.opened());
	const std::string name = series_command.back().substr(series_command.back().rfind('/') + 1);
	const pid_t program = numbers.reader_named(name.substr(0, 15));
	ASSERT_NE(program, 0) << "the program never started";
	HeldCall sleep(program, "pselect");
	ASSERT_TRUE(sleep.attached()) << sleep.said();
	ASSERT_TRUE(numbers.fill("4\n1\n"));
	ASSERT_TRUE(sleep.reached()) << sleep.said();
	EXPECT_TRUE(bash->takes_lines()) << "the terminal was taken before the moment";
	sleep.release();
	ASSERT_TRUE(bash->output_until("z = 4.0000"));
	bash->type("k");
	EXPECT_TRUE(comes_true([program] { return kill(program, 0) != 0; }))
	        << "the key did not end the wait";
	bash->type("\x03");
	const auto after = bash->output_until_prompt();
	ASSERT_TRUE(after);
	EXPECT_EQ(after->find('k'), std::string::npos) << "the key was echoed: " << *after;
	EXPECT_EQ(bash->run("stty -g"), settings);
}

}  // namespace
