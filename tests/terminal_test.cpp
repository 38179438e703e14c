// The key wait at a terminal. Each test runs series on a new pseudo-terminal
// that is its controlling terminal, as the foreground job of a small parent
// that plays the shell, so that job control (Ctrl-Z) works as it would for a
// user. The test types on the terminal and reads its screen.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "case_name.hpp"
#include "held_call.hpp"
#include "key_wait.hpp"
#include "run_series.hpp"
#include "settings_changes.hpp"
#include "terminal_session.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool takes_single_keys(const termios& mode)
{
	return (mode.c_lflag & (ICANON | ECHO)) == 0;
}

// The result is on the screen and the wait takes single keys.
bool waits_for_a_key(TerminalSession& session, const std::string& result = "z = 4.0000")
{
	return session.screen_shows(result) && session.reaches(takes_single_keys);
}

// A key ends the wait, with status 0 and the terminal as it was.
void expect_a_key_to_end_the_wait(TerminalSession& session)
{
	session.type("k");
	EXPECT_TRUE(exited_with_zero(session.status()));
	EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
}

// What a Windows program under wine cannot be tested for here.
constexpr const char* no_job_control = "Windows has no job control";
constexpr const char* no_signals =
        "a Windows program has no POSIX signals: wine ends it with an exit code";
constexpr const char* console_not_yet_there =
        "under wine the console reads the terminal only when standard input is that "
        "terminal, and keys typed before it took the terminal arrive cooked, Enter as a "
        "line feed, which no Windows console sends";

// With the result on the screen: a key ends the wait unechoed, leaving the
// terminal as it was and nothing unread.
void expect_a_key_to_end_the_wait_unechoed(TerminalSession& session, const std::string& result)
{
	expect_a_key_to_end_the_wait(session);
	const std::string screen = session.screen();
	EXPECT_EQ(screen.substr(screen.find(result) + result.size()), "") << "the key was echoed";
	EXPECT_EQ(session.left_on_terminal(), "");
}

// With the result on the screen and the wait begun: the wait goes on until
// one key is typed, which ends it unechoed, leaving the terminal as it was and
// nothing unread.
void expect_one_new_key_to_end_the_wait(TerminalSession& session, const std::string& result)
{
	// Longer than the quiet after a paste, which input typed ahead would read as.
	EXPECT_FALSE(session.status_within(700ms)) << "ended by input typed before the wait";
	expect_a_key_to_end_the_wait_unechoed(session, result);
}

// Types "4 1" and Enter once the program asks, as a user or a script does.
bool answer_the_prompts(TerminalSession& session)
{
	if (!session.screen_shows("vvedite x"))
		return false;
	// wine's console may take the terminal, raw, only after the first prompt.
	if (series_is_for_windows && !session.reaches(takes_single_keys))
		return false;
	session.type("4 1\r");
	return true;
}

// The same; true once the result is on the screen and the wait takes single
// keys.
bool answer_at_the_prompts(TerminalSession& session)
{
	if (!answer_the_prompts(session) || !waits_for_a_key(session))
		return false;
	// Under wine the terminal's settings do not tell when the wait has read
	// off the keys typed before it; a moment's pause stands for that.
	if (series_is_for_windows)
		std::this_thread::sleep_for(300ms);
	return true;
}

JobStart blocking(std::vector<int> signals);
JobStart ignoring(std::vector<int> signals, JobStart start = {});

TEST(AnswersTyped, AtThePromptsThenOneKeyEndTheWait)
{
	TerminalSession session("");
	ASSERT_TRUE(answer_at_the_prompts(session));
	expect_one_new_key_to_end_the_wait(session, "z = 4.0000");
}

// Started with SIGTTOU blocked, as some launchers start a program, and one
// pending: the kernel lets every change through, and the program neither
// lets it through nor stops itself.
TEST(AnswersTyped, WithSigttouBlockedAndPendingThenOneKeyEndTheWait)
{
	if (series_is_for_windows)
		GTEST_SKIP() << no_signals;
	TerminalSession session("", blocking({SIGTTOU}));
	ASSERT_TRUE(session.screen_shows("vvedite x"));
	session.send(SIGTTOU);
	ASSERT_TRUE(answer_at_the_prompts(session));
	expect_one_new_key_to_end_the_wait(session, "z = 4.0000");
}

// The program ends with the signal mask it came with, so that a signal that
// comes as the wait ends does what it would have done without the wait.
TEST(AnswersTyped, ThenTheProgramEndsWithTheSignalMaskItCameWith)
{
	if (series_is_for_windows)
		GTEST_SKIP() << no_signals;
	if (series_is_emulated)
		GTEST_SKIP() << "the mask that /proc shows is the emulator's own";
	for (const int blocked : {0, SIGUSR1}) {
		TerminalSession session("4 1\n", blocked == 0 ? JobStart{} : blocking({blocked}));
		ASSERT_TRUE(waits_for_a_key(session));
		expect_a_key_to_end_the_wait(session);
		const std::optional<std::uint64_t> mask = session.blocked_at_the_end();
		if (!mask)
			GTEST_SKIP() << "/proc does not show the mask of an ended process here";
		EXPECT_EQ(*mask, blocked == 0 ? 0 : 1ULL << (blocked - 1));
	}
}

// As scripts type the key (expect, tmux send-keys, pexpect): the moment the
// result shows, with no look at the terminal's settings.
struct ScriptedKey {
	const char* name;
	JobStart start;
	std::chrono::milliseconds delay;  // after the result shows, or after `fg`
};

JobStart in_a_job(Group group, bool leader_a_zombie = false)
{
	JobStart start;
	start.group = group;
	start.leader_a_zombie = leader_a_zombie;
	return start;
}

JobStart in_the_background(bool orphaned);

// Whether `check` holds in a child process of this one, which it may leave
// by _exit() itself.
template <typename Check> bool holds_in_a_child(const Check& check)
{
	const pid_t child = fork();
	if (child == 0)
		_exit(check() ? 0 : 1);
	int status = 0;
	waitpid(child, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Why a process here cannot collect the program once its parent has ended,
// as a job whose first process ends needs; empty where it can.
std::string why_no_next_parent()
{
	if (series_is_for_windows)
		return no_job_control;
	return holds_in_a_child([] { return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; })
	               ? ""
	               : "a process here cannot be made to collect orphans "
	                 "(PR_SET_CHILD_SUBREAPER), as under qemu-user, so the program could "
	                 "not be waited for once its parent ends";
}

class KeyRightAfterTheResult : public testing::TestWithParam<ScriptedKey> {};

TEST_P(KeyRightAfterTheResult, EndsTheWaitUnechoed)
{
	const ScriptedKey& each = GetParam();
	if (series_is_for_windows && each.start.group != Group::foreground)
		GTEST_SKIP() << no_job_control;
	if (each.start.group == Group::started_by_its_first) {
		if (const std::string why = why_no_next_parent(); !why.empty())
			GTEST_SKIP() << why;
	}
	TerminalSession session("", each.start);
	const std::string result = "z = 4.0000";
	if (each.start.group == Group::background) {
		ASSERT_TRUE(session.screen_shows(result));
		ASSERT_TRUE(session.stopped());
		ASSERT_TRUE(session.bring_to_foreground());
		session.send(SIGCONT);
	} else {
		ASSERT_TRUE(answer_the_prompts(session));
		ASSERT_TRUE(session.screen_shows(result));
	}
	std::this_thread::sleep_for(each.delay);
	expect_a_key_to_end_the_wait_unechoed(session, result);
}

INSTANTIATE_TEST_SUITE_P(
        Scripts, KeyRightAfterTheResult,
        testing::Values(
                ScriptedKey{"AtOnce", {}, 0ms}, ScriptedKey{"After5ms", {}, 5ms},
                ScriptedKey{"After20ms", {}, 20ms},
                ScriptedKey{"After10msOfFg", in_the_background(false), 10ms},
                // As at the end of `echo 4 1 | series`: the shell waits
                // for the program, and takes nothing back meanwhile.
                ScriptedKey{"InAnEndedJob", in_a_job(Group::in_an_ended_job), 0ms},
                ScriptedKey{"InAnEndedJobAfter30ms", in_a_job(Group::in_an_ended_job), 30ms},
                ScriptedKey{"InAnEndedJobWhoseFirstIsAZombie",
                            in_a_job(Group::in_an_ended_job, true), 0ms},
                ScriptedKey{"StartedByItsJobsFirst", in_a_job(Group::started_by_its_first), 0ms}),
        CaseName());

// Started by its job's first process, as by a launcher that ends or by
// `sh -c 'series <in & sleep 1'` once sh ends: the shell takes the terminal
// back as soon as that process has ended, and keeps whatever settings it then
// finds for its later commands. The program learns of its parent's end as it
// happens, gives the settings back and ends: its job is over.
struct EndedJob {
	const char* name;
	bool leader_a_zombie;      // not yet collected by the shell
	bool shell_takes_it_back;  // at once; or nobody takes the terminal
	// Before the answers are typed, as a launcher that ends at once; the
	// shell takes the terminal back once the result shows.
	bool during_the_dialogue = false;
};

class JobWhoseFirstEnds : public testing::TestWithParam<EndedJob> {};

TEST_P(JobWhoseFirstEnds, LeavesTheTerminalAsItWasAndEndsTheWait)
{
	if (const std::string why = why_no_next_parent(); !why.empty())
		GTEST_SKIP() << why;
	const EndedJob& each = GetParam();
	TerminalSession session("", in_a_job(Group::started_by_its_first, each.leader_a_zombie));
	if (each.during_the_dialogue) {
		ASSERT_TRUE(session.screen_shows("vvedite x"));
		session.end_the_jobs_first();
		ASSERT_TRUE(answer_the_prompts(session));
		ASSERT_TRUE(session.screen_shows("z = 4.0000"));
	} else {
		ASSERT_TRUE(answer_at_the_prompts(session));
		session.end_the_jobs_first();
	}
	if (each.shell_takes_it_back) {
		ASSERT_TRUE(session.take_terminal_back());
	}
	EXPECT_TRUE(exited_with_zero(session.status()));
	EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
}

INSTANTIATE_TEST_SUITE_P(Jobs, JobWhoseFirstEnds,
                         testing::Values(EndedJob{"WithNobodyToTakeTheTerminal", false, false},
                                         EndedJob{"FirstCollectedAndTerminalTaken", false, true},
                                         EndedJob{"FirstAZombieAndTerminalTaken", true, true},
                                         EndedJob{"FirstEndedDuringTheDialogue", false, true,
                                                  true}),
                         CaseName());

// The wait sleeps between its looks and through the moment it gives a shell
// without job control that started it in the background, which is how this
// one begins. Over the second from the answers on, which holds the moment, a
// wait that does not sleep is never asleep: it is on a processor or waiting
// for one all that while, on any machine, at least for the moment, 75 ms,
// where this one is so only at its looks, a few milliseconds in all with
// the wait for a processor after each wake. And it sleeps once a look, ten
// times in the second, and once more for the answers and for the moment: 11
// times here, where one that polled for input would sleep at every poll, and
// one that looked every 50 ms about 20 times. A figure of its own, so that
// it sees a change of how often the wait looks.
TEST(TheWait, SleepsWhileItWaits)
{
	if (series_is_for_windows)
		GTEST_SKIP() << "a Windows wait has no moment, and wine's console works beside it";
	if (series_is_emulated)
		GTEST_SKIP() << "what /proc shows is the emulator's, which translates the wait's "
		                "code as it first runs";
	JobStart start = ignoring({SIGINT, SIGQUIT});
	start.group = Group::started_by_its_first;
	TerminalSession session("", start);
	// Its start over, it sleeps in its read of the answers.
	ASSERT_TRUE(session.screen_shows("vvedite x"));
	ASSERT_TRUE(session.asleep());
	const auto before = session.schedule();
	if (!before)
		GTEST_SKIP() << "/proc does not show how a process is scheduled here";
	session.type("4 1\r");
	std::this_thread::sleep_for(1s);
	const auto after = session.schedule();
	ASSERT_TRUE(waits_for_a_key(session));
	expect_a_key_to_end_the_wait(session);
	ASSERT_TRUE(after);
	EXPECT_LT(after->runnable - before->runnable, terminal::moment_for_the_job / 2)
	        << "not asleep for " << (after->runnable - before->runnable) / 1us << " µs";
	EXPECT_LE(after->sleeps - before->sleeps, 15U)
	        << "slept " << after->sleeps - before->sleeps << " times";
}

// Started by its job's first process, which ends as the wait begins, as a
// launcher or `(printf '4\n1\n' | series &)` does: what was typed ahead is
// the shell's, and the wait never takes it, nor touches the terminal,
// whether it was started as a launcher or as a shell without job control
// starts a program in the background. The program is held stopped from its
// last prompt until the first has ended, so that the first always ends
// within the moment the wait gives it. Apart from InputTypedAhead, whose
// input typed ahead the wait discards and whose wait a key ends: here it
// must stay, and the wait ends with none.
struct LaunchedJob {
	const char* name;
	std::vector<int> ignored;
};

class TypedAheadForTheShell : public testing::TestWithParam<LaunchedJob> {};

TEST_P(TypedAheadForTheShell, IsLeftWhereTheJobEnds)
{
	if (const std::string why = why_no_next_parent(); !why.empty())
		GTEST_SKIP() << why;
	JobStart start = ignoring(GetParam().ignored, piped("4 1\n"));
	start.group = Group::started_by_its_first;
	TerminalSession session("echo MARK", start);
	ASSERT_TRUE(session.screen_shows("vvedite n"));
	session.send(SIGSTOP);
	ASSERT_TRUE(session.stopped());
	session.end_the_jobs_first();
	session.send(SIGCONT);
	ASSERT_TRUE(session.screen_shows("z = 4.0000"));
	ASSERT_TRUE(session.take_terminal_back());
	EXPECT_TRUE(exited_with_zero(session.status()));
	EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
	EXPECT_EQ(session.left_on_terminal(), "echo MARK");
}

INSTANTIATE_TEST_SUITE_P(Jobs, TypedAheadForTheShell,
                         testing::Values(LaunchedJob{"ByALauncher", {}},
                                         LaunchedJob{"InTheBackgroundOfAScript",
                                                     {SIGINT, SIGQUIT}}),
                         CaseName());

// Lines typed ahead for the shell, `bytes` of them in all: more than the
// 4 KiB that a terminal hands its reader at once, where the kernel keeps the
// rest until the reader has made room.
std::string lines_typed_ahead(std::size_t bytes)
{
	std::string lines;
	while (lines.size() + 20 <= bytes)
		lines += "echo typed ahead 12\n";
	lines.append(bytes - lines.size() - 1, 'x');
	return lines + "\n";
}

const std::string answers_and_6_kb_typed_ahead = "4\n1\n" + lines_typed_ahead(6004);

// A launcher that ends while the program waits for its numbers on the
// terminal: the line then typed for the shell, which has taken the terminal
// back, is the shell's; the program, left behind, gets no numbers and ends.
// The program sleeps in its read before the launcher ends, and its next
// parent leaves the session, as init is outside it.
TEST(LauncherEndsWhileTheNumbersAreRead, LeavesTheShellItsNextLine)
{
	if (const std::string why = why_no_next_parent(); !why.empty())
		GTEST_SKIP() << why;
	TerminalSession session("", in_a_job(Group::started_by_its_first));
	ASSERT_TRUE(session.screen_shows("vvedite x"));
	ASSERT_TRUE(session.asleep());
	session.end_the_jobs_first();
	session.orphan();
	ASSERT_TRUE(session.take_terminal_back());
	session.type("echo MARK\n");
	ASSERT_TRUE(session.screen_shows("z = 0.0000"));
	EXPECT_TRUE(exited_with_zero(session.status()));
	EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
	EXPECT_EQ(session.left_on_terminal(), "echo MARK\n");
}

// What was typed before the result, or comes with the answers, for the wait
// to discard before it writes the result: none of it ends the wait, which one
// new key ends unechoed, leaving nothing unread. (What was typed ahead where
// the program's job ends is the shell's, and left: TypedAheadForTheShell,
// whose program ends with no key.)
struct TypedAhead {
	const char* name;
	std::string typed;  // before the program starts
	JobStart start;
	std::string result;
	const char* not_under_wine;      // why wine cannot show it, if it cannot
	std::string at_the_prompt = "";  // typed once the program asks
};

// The numbers through a pipe: x at once, the count once the test says.
JobStart count_piped_later(JobStart start = {})
{
	start.piped = "4\n";
	start.more_piped_later = true;
	return start;
}

// Lines typed ahead for the shell, numbered.
std::string numbered_lines(int count)
{
	std::string lines;
	for (int line = 1; line <= count; ++line)
		lines += "echo typed ahead " + std::to_string(line) + "\n";
	return lines;
}

class InputTypedAhead : public testing::TestWithParam<TypedAhead> {};

TEST_P(InputTypedAhead, NeverEndsTheWaitWhichOneNewKeyEnds)
{
	const TypedAhead& each = GetParam();
	if (series_is_for_windows && each.not_under_wine)
		GTEST_SKIP() << each.not_under_wine;
	if (each.start.group == Group::started_by_its_first) {
		if (const std::string why = why_no_next_parent(); !why.empty())
			GTEST_SKIP() << why;
	}
	TerminalSession session(each.typed, each.start);
	const std::string result = "z = " + each.result;
	if (!each.at_the_prompt.empty()) {
		ASSERT_TRUE(session.screen_shows("vvedite x"));
		if (series_is_for_windows) {
			ASSERT_TRUE(session.reaches(takes_single_keys));
		}
		session.type(each.at_the_prompt);
	}
	// With the numbers on the terminal, nothing holds the program before its
	// wait: the row waits out the quiet after a paste.
	if (!each.start.more_piped_later) {
		ASSERT_TRUE(waits_for_a_key(session, result));
		expect_one_new_key_to_end_the_wait(session, result);
		return;
	}
	// The count is piped once the last prompt shows, with the terminal's
	// output held: held in the write of its result, the program has made its
	// discard, and its wait has read nothing yet, so what was typed ahead
	// must be gone.
	ASSERT_TRUE(session.screen_shows("vvedite n"));
	if (!session.shows_its_calls())
		GTEST_SKIP() << "/proc does not show the call a process is in here";
	session.hold_output();
	session.pipe_the_rest("1\n");
	ASSERT_TRUE(session.held_writing_output());
	EXPECT_EQ(session.left_on_terminal(), "") << "left for the wait to read";
	session.let_output_go();
	ASSERT_TRUE(waits_for_a_key(session, result));
	expect_a_key_to_end_the_wait_unechoed(session, result);
}

// Where the job is given a moment first, as `sh -c 'series </dev/tty & wait'`
// and a launcher are, too.
const JobStart in_the_background_of_a_script =
        ignoring({SIGINT, SIGQUIT}, in_a_job(Group::started_by_its_first));

INSTANTIATE_TEST_SUITE_P(
        Inputs, InputTypedAhead,
        testing::Values(
                TypedAhead{"SpareLineEnd", "4\n1\n\n", {}, "4.0000", console_not_yet_there},
                TypedAhead{"KeysAfterTheCount", "4\n1\nabc", {}, "4.0000", console_not_yet_there},
                TypedAhead{"KeysAfterTheCountInTheBackgroundOfAScript", "4\n1\nabc",
                           in_the_background_of_a_script, "4.0000", console_not_yet_there},
                TypedAhead{"KeysAfterTheCountUnderALauncher", "4\n1\nabc",
                           in_a_job(Group::started_by_its_first), "4.0000", console_not_yet_there},
                // More than the terminal hands its reader at once, each way
                // the wait begins in the foreground.
                TypedAhead{"MoreThanTheTerminalHoldsForItsReader",
                           answers_and_6_kb_typed_ahead,
                           {},
                           "4.0000",
                           console_not_yet_there},
                TypedAhead{"MoreThanTheTerminalHoldsInTheBackgroundOfAScript",
                           answers_and_6_kb_typed_ahead, in_the_background_of_a_script, "4.0000",
                           console_not_yet_there},
                TypedAhead{"MoreThanTheTerminalHoldsUnderALauncher", answers_and_6_kb_typed_ahead,
                           in_a_job(Group::started_by_its_first), "4.0000", console_not_yet_there},
                TypedAhead{"RestOfTheCountLine", "4\n5.5\n", {}, "3.3397", console_not_yet_there},
                TypedAhead{"PipedNumbers", "", count_piped_later(), "4.0000",
                           console_not_yet_there},
                TypedAhead{"PipedNumbersAndKeysTypedAhead", "x\ny", count_piped_later(), "4.0000",
                           console_not_yet_there},
                // The terminal then opens as descriptor 0.
                TypedAhead{"NoStandardInput", "", no_input(), "0.0000", console_not_yet_there},
                // Typed with the answers, on Windows too.
                TypedAhead{"SpareEnterWithTheAnswers", "", {}, "4.0000", nullptr, "4 1\r\r"},
                // Where the program does not lead its group: at the end of a
                // job whose first has ended, and started by its job's first,
                // which goes on, also after a moment where the first may be
                // a shell without job control; more lines than a read of
                // the wait takes at once (256 bytes) too.
                TypedAhead{"LinesInAnEndedJob", numbered_lines(20),
                           count_piped_later(in_a_job(Group::in_an_ended_job)), "4.0000",
                           no_job_control},
                TypedAhead{"LineStartedByItsFirst", numbered_lines(1),
                           count_piped_later(in_a_job(Group::started_by_its_first)), "4.0000",
                           no_job_control},
                TypedAhead{"LinesStartedByItsFirstMoreThanARead", numbered_lines(20),
                           count_piped_later(in_a_job(Group::started_by_its_first)), "4.0000",
                           no_job_control},
                TypedAhead{"LineStartedByItsFirstAfterAMoment", numbered_lines(1),
                           count_piped_later(in_the_background_of_a_script), "4.0000",
                           no_job_control},
                TypedAhead{"LinesStartedByItsFirstAfterAMomentMoreThanARead", numbered_lines(20),
                           count_piped_later(in_the_background_of_a_script), "4.0000",
                           no_job_control}),
        CaseName());

struct KeyInPieces {
	const char* name;
	std::vector<std::string> pieces;       // as the terminal sends them
	std::chrono::milliseconds gap;         // between two pieces
	const char* not_under_wine = nullptr;  // why wine cannot show it, if it cannot
};

class MultiByteKey : public testing::TestWithParam<KeyInPieces> {};

TEST_P(MultiByteKey, IsTakenWhole)
{
	if (series_is_for_windows && GetParam().not_under_wine)
		GTEST_SKIP() << GetParam().not_under_wine;
	TerminalSession session("");
	ASSERT_TRUE(answer_at_the_prompts(session));
	// Each gap from when the program has read the piece before.
	for (const auto& piece : GetParam().pieces) {
		ASSERT_TRUE(session.type_and_wait_until_read(piece));
		std::this_thread::sleep_for(GetParam().gap);
	}
	ASSERT_TRUE(exited_with_zero(session.status()));
	EXPECT_EQ(session.left_on_terminal(), "");
}

// A paste of `lines` commands, in pieces of about a kilobyte, as over a slow link.
std::vector<std::string> paste_in_pieces(int lines)
{
	std::vector<std::string> pieces(1);
	for (int line = 1; line <= lines; ++line) {
		if (pieces.back().size() >= 1024)
			pieces.emplace_back();
		pieces.back() += "echo LEAKED" + std::to_string(line) + "\r";
	}
	return pieces;
}

// Under wine the console reads the terminal, and hands what it read to the
// program at its own pace.
constexpr const char* console_keeps_its_pace =
        "wine's console hands each key it reads to the program at its own pace, so "
        "whether a second key came after the first or with it, as a paste, is the "
        "console's to say, and the test cannot see when the program took the first";

constexpr const char* escape_alone_under_wine =
        "wine's console takes an escape that comes alone for the Escape key; a Windows "
        "console has each key whole";

INSTANTIATE_TEST_SUITE_P(
        Keys, MultiByteKey,
        testing::Values(
                KeyInPieces{"Arrow", {"\x1b[A"}, 10ms},
                KeyInPieces{"ArrowInPieces", {"\x1b", "[", "A"}, 10ms, escape_alone_under_wine},
                // As over a slow link or a serial line.
                KeyInPieces{
                        "ArrowWithGapsOf80ms", {"\x1b", "[", "A"}, 80ms, escape_alone_under_wine},
                KeyInPieces{
                        "ArrowWithGapsOf300ms", {"\x1b", "[", "A"}, 300ms, escape_alone_under_wine},
                // Once ESC [ has come, the rest is awaited up to a second,
                // longer than any quiet after a paste.
                KeyInPieces{"ControlArrowWithGapsOf600ms",
                            {"\x1b[", "1;5", "A"},
                            600ms,
                            escape_alone_under_wine},
                KeyInPieces{"FunctionKey",
                            {"\x1b[15~"},
                            10ms,
                            "wine's _getch gives nothing for a function key, where Windows "
                            "gives two codes"},
                KeyInPieces{"Utf8Letter", {"\xc3\xa9"}, 10ms},
                KeyInPieces{
                        "Utf8LetterInPieces",
                        {"\xe2\x82", "\xac"},
                        300ms,
                        "wine's console decodes a character only from bytes that come together"},
                KeyInPieces{"Paste", {"text pasted at once, and Enter\r"}, 10ms},
                KeyInPieces{"PasteInPieces", paste_in_pieces(150), 150ms},
                // Nearer the half second after which a paste is over than
                // the quarter it would be were it halved.
                KeyInPieces{"PasteInPiecesAThirdOfASecondApart", paste_in_pieces(150), 330ms},
                KeyInPieces{"BracketedPasteInPieces",
                            {"\x1b[200~echo one\r", "echo two\r", "\x1b[201~"},
                            300ms}),
        CaseName());

// Once a key is over, what is typed after a pause is the shell's: a plain key
// is over at once, a lone ESC after half a second. Each pause is counted from
// when the program has read the key, and is far from the figure it is
// weighed against (the figures themselves are the key grammar's table's).
struct KeyThenMore {
	const char* name;
	std::string key;
	std::chrono::milliseconds pause;
	std::string more;
	const char* not_under_wine = nullptr;
	std::optional<std::string> left = std::nullopt;  // what the shell gets; `more` if not said
	std::string second = "";  // typed as soon as the key is read, before the pause
	JobStart start = {};
};

class KeyEnd : public testing::TestWithParam<KeyThenMore> {};

TEST_P(KeyEnd, LeavesWhatFollowsAPauseForTheShell)
{
	if (series_is_for_windows && GetParam().not_under_wine)
		GTEST_SKIP() << GetParam().not_under_wine;
	if (GetParam().start.group == Group::started_by_its_first) {
		if (const std::string why = why_no_next_parent(); !why.empty())
			GTEST_SKIP() << why;
	}
	TerminalSession session("", GetParam().start);
	ASSERT_TRUE(answer_at_the_prompts(session));
	ASSERT_TRUE(session.type_and_wait_until_read(GetParam().key));
	if (!GetParam().second.empty()) {
		ASSERT_TRUE(session.type_and_wait_until_read(GetParam().second));
	}
	std::this_thread::sleep_for(GetParam().pause);
	session.type(GetParam().more);
	ASSERT_TRUE(exited_with_zero(session.status()));
	EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
	EXPECT_EQ(session.left_on_terminal(), GetParam().left.value_or(GetParam().more));
}

INSTANTIATE_TEST_SUITE_P(
        Keys, KeyEnd,
        testing::Values(KeyThenMore{"PlainKey", "k", 500ms, "ls"},
                        // Well after a key's quiet, well before a paste's.
                        KeyThenMore{"PlainKeyThenACommandAfter250ms", "k", 250ms, "ls"},
                        KeyThenMore{"ArrowThenACommandAfter250ms", "\x1b[A", 250ms, "ls"},
                        // Two keys at once are a paste.
                        KeyThenMore{"TwoKeysThenMoreAfter150ms", "kl", 150ms, "ls", nullptr, ""},
                        // Faster than anyone types: the same burst.
                        KeyThenMore{"PlainKeyThenAnotherAtOnce", "k", 0ms, "l", nullptr, ""},
                        // Two keys one after the other are typing, not a paste.
                        KeyThenMore{"TwoKeysTypedThenACommandAfter250ms", "k", 250ms, "ls",
                                    console_keeps_its_pace, std::nullopt, "l"},
                        // A control key, Ctrl-A, is a key of its own.
                        KeyThenMore{"CtrlAThenACommandAfter250ms", "\x01", 250ms, "ls"},
                        // Four bytes, read at once: one key, not a paste.
                        KeyThenMore{"EmojiThenACommandAfter300ms", "\xf0\x9f\x98\x80", 300ms, "ls",
                                    "wine's console hands a character beyond the Basic "
                                    "Multilingual Plane to the program as two codes, which "
                                    "the Windows wait takes for two keys, a paste"},
                        KeyThenMore{"Paste", "pasted\r", 900ms, "ls"},
                        KeyThenMore{"LoneEscape", "\x1b", 850ms, "ls",
                                    "wine's console takes what follows a lone "
                                    "escape as part of the same key"},
                        // As `sh -c 'series & wait'` starts it: after the moment,
                        // a key is over as soon as anywhere.
                        KeyThenMore{"InTheBackgroundOfAScriptPlainKeyThenACommandAfter80ms", "k",
                                    80ms, "ls", no_job_control, std::nullopt, "",
                                    ignoring({SIGINT, SIGQUIT},
                                             in_a_job(Group::started_by_its_first))}),
        CaseName());

struct Interruption {
	const char* name;
	int sig;
	std::string keys;          // typed to raise the signal; when empty, the signal is sent
	bool after_a_key = false;  // sent right after a key, while the wait ends
};

class InterruptedWait : public testing::TestWithParam<Interruption> {};

TEST_P(InterruptedWait, RestoresTheTerminalThenEndsByTheSignal)
{
	if (series_is_for_windows)
		GTEST_SKIP() << no_signals;
	if (series_is_emulated && GetParam().sig == SIGRTMAX)
		GTEST_SKIP() << "qemu-user keeps the last real-time signals for itself: SIGRTMAX "
		                "never reaches the program under it";
	TerminalSession session("4 1\n");
	ASSERT_TRUE(waits_for_a_key(session));
	// Asleep once the result is written, which the settings of the wait come
	// before: from then on it catches SIGPIPE too.
	ASSERT_TRUE(session.asleep());
	if (GetParam().after_a_key)
		session.type("k");
	if (GetParam().keys.empty())
		session.send(GetParam().sig);
	else
		session.type(GetParam().keys);
	const auto status = session.status();
	ASSERT_TRUE(status);
	EXPECT_TRUE(WIFSIGNALED(*status));
	EXPECT_EQ(WTERMSIG(*status), GetParam().sig);
	EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
}

INSTANTIATE_TEST_SUITE_P(
        Signals, InterruptedWait,
        testing::Values(Interruption{"Sigint", SIGINT, ""}, Interruption{"Sigterm", SIGTERM, ""},
                        Interruption{"SigintRightAfterTheKey", SIGINT, "", true},
                        Interruption{"Sighup", SIGHUP, ""}, Interruption{"Sigquit", SIGQUIT, ""},
                        Interruption{"CtrlC", SIGINT, "\x03"},
                        Interruption{"CtrlBackslash", SIGQUIT, "\x1c"},
                        Interruption{"Sigusr1", SIGUSR1, ""}, Interruption{"Sigusr2", SIGUSR2, ""},
                        Interruption{"Sigalrm", SIGALRM, ""},
                        Interruption{"Sigvtalrm", SIGVTALRM, ""},
                        Interruption{"Sigprof", SIGPROF, ""}, Interruption{"Sigxcpu", SIGXCPU, ""},
                        Interruption{"Sigxfsz", SIGXFSZ, ""}, Interruption{"Sigio", SIGIO, ""},
                        Interruption{"Sigabrt", SIGABRT, ""},
                        // The dialogue ignores it for its own writes, up to the
                        // result's, but not the wait.
                        Interruption{"Sigpipe", SIGPIPE, ""},
                        Interruption{"Sigrtmin", SIGRTMIN, ""},
                        Interruption{"Sigrtmax", SIGRTMAX, ""}),
        CaseName());

// Stopped during the wait, by Ctrl-Z, which gives the settings back before
// the program stops, or by SIGSTOP, which it cannot see, after which a shell
// puts its own back: continued, it takes its settings again and waits on.
struct Stopping {
	const char* name;
	bool by_ctrl_z;
	JobStart start = {};
};

class StoppedWait : public testing::TestWithParam<Stopping> {};

TEST_P(StoppedWait, TakesItsSettingsBackWhenContinuedAndWaitsOn)
{
	if (series_is_for_windows)
		GTEST_SKIP() << no_job_control;
	TerminalSession session("4 1\n", GetParam().start);
	ASSERT_TRUE(waits_for_a_key(session));
	if (GetParam().by_ctrl_z) {
		session.type("\x1a");
		ASSERT_TRUE(session.stopped());
		EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
	} else {
		session.send(SIGSTOP);
		ASSERT_TRUE(session.stopped());
		session.set_mode(session.initial_mode());
	}
	session.send(SIGCONT);
	ASSERT_TRUE(session.reaches(takes_single_keys));
	EXPECT_FALSE(session.status_within(300ms)) << "the wait ended without a key";
	expect_a_key_to_end_the_wait(session);
}

INSTANTIATE_TEST_SUITE_P(
        Stops, StoppedWait,
        testing::Values(Stopping{"ByCtrlZ", true}, Stopping{"BySigstop", false},
                        // It continues the program all the same.
                        Stopping{"ByCtrlZWithSigcontBlocked", true, blocking({SIGCONT})},
                        Stopping{"BySigstopWithSigcontBlocked", false, blocking({SIGCONT})},
                        // Ignored, the wait still catches it, to know that the
                        // shell may have put its own settings back meanwhile.
                        Stopping{"BySigstopWithSigcontIgnored", false, ignoring({SIGCONT})}),
        CaseName());

// What may happen while the program waits, or before: whatever it is, the
// program either goes on waiting until a key or ends by itself, with status 0,
// and the terminal as it was.
struct Situation {
	const char* name;
	JobStart start;
	void (*happens)(TerminalSession&);
	bool waits_on;  // for a key; or the program ends by itself
};

JobStart ignoring(std::vector<int> signals, JobStart start)
{
	start.ignored = std::move(signals);
	return start;
}

JobStart blocking(std::vector<int> signals)
{
	JobStart start;
	start.blocked = std::move(signals);
	return start;
}

JobStart orphaned_in_the_foreground()
{
	JobStart start;
	start.orphaned = true;
	return start;
}

JobStart in_the_background(bool orphaned)
{
	JobStart start = piped("4 1\n");
	start.group = Group::background;
	start.orphaned = orphaned;
	return start;
}

class Situations : public testing::TestWithParam<Situation> {};

TEST_P(Situations, EndAsTheyShould)
{
	if (series_is_for_windows)
		GTEST_SKIP() << "each is made of POSIX signals, process groups or the terminal's "
		                "foreground group, which a Windows program does not have";
	const Situation& situation = GetParam();
	TerminalSession session("4 1\n", situation.start);
	ASSERT_TRUE(waits_for_a_key(session));
	situation.happens(session);
	if (situation.waits_on) {
		expect_one_new_key_to_end_the_wait(session, "z = 4.0000");
		return;
	}
	EXPECT_TRUE(exited_with_zero(session.status()));
	EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
	EXPECT_EQ(session.left_on_terminal(), "");
}

INSTANTIATE_TEST_SUITE_P(
        Waits, Situations,
        testing::Values(Situation{"IgnoredInterruptStaysIgnored", ignoring({SIGINT}),
                                  [](TerminalSession& session) { session.type("\x03"); }, true},
                        Situation{"BlockedTerminationStaysBlocked", blocking({SIGTERM}),
                                  [](TerminalSession& session) { session.send(SIGTERM); }, true},
                        Situation{"IgnoredBrokenPipeStaysIgnored", ignoring({SIGPIPE}),
                                  [](TerminalSession& session) { session.send(SIGPIPE); }, true},
                        Situation{"ContinuedWithoutAStop",
                                  {},
                                  [](TerminalSession& session) { session.send(SIGCONT); },
                                  true},
                        // The first process of a terminal window, whose group nobody
                        // can stop: the wait goes on as it was.
                        Situation{"CtrlZWhereNothingCanStop", orphaned_in_the_foreground(),
                                  [](TerminalSession& session) { session.type("\x1a"); }, true},
                        Situation{"SessionEndsWithHangUpIgnored", ignoring({SIGHUP}),
                                  [](TerminalSession& session) { session.end_session(); }, false},
                        Situation{"OrphanedAfterAStopWithHangUpIgnored", ignoring({SIGHUP}),
                                  [](TerminalSession& session) {
	                                  session.type("\x1a");
	                                  ASSERT_TRUE(session.stopped());
	                                  ASSERT_TRUE(session.take_terminal_back());
	                                  session.orphan();
	                                  // As the kernel does when a shell that
	                                  // exits leaves a stopped group orphaned.
	                                  session.send(SIGHUP);
	                                  session.send(SIGCONT);
                                  },
                                  false},
                        // As `sh -c 'series & sleep 1'` run from an interactive shell.
                        Situation{"OrphanedWhenTheShellTakesTheTerminal",
                                  {},
                                  [](TerminalSession& session) {
	                                  session.orphan();
	                                  ASSERT_TRUE(session.take_terminal_back());
                                  },
                                  false},
                        Situation{"SignalsBetweenTheBytesOfAnArrow",
                                  {},
                                  [](TerminalSession& session) {
	                                  ASSERT_TRUE(session.type_and_wait_until_read("\x1b"));
	                                  session.send(SIGWINCH);
	                                  session.send(SIGCONT);
	                                  ASSERT_TRUE(session.took_its_signals());
	                                  session.type("[A");
                                  },
                                  false}),
        CaseName());

// Another process changes the terminal's settings during the wait, as
// `stty -F` from another terminal does: whatever it changed stays as it left
// it, and the rest is given back, ICANON and ECHO at least. A SIGCONT that
// stopped nothing, before or after, changes nothing; nor does a SIGURG, the
// signal the kernel sends at the parent's end, from anyone while the parent
// lives.
enum class StraySigcont { none, after_the_change, before_the_change };

struct OutsideChange {
	const char* name;
	void (*change)(termios&);
	StraySigcont sigcont = StraySigcont::none;
	std::string key = "k";  // a line, where the change is to canonical input
	int stray = SIGCONT;    // the signal sent where `sigcont` says
};

class ChangedByAnother : public testing::TestWithParam<OutsideChange> {};

TEST_P(ChangedByAnother, StaysAsTheOtherLeftIt)
{
	if (series_is_for_windows)
		GTEST_SKIP() << "wine's console keeps its own settings on the terminal";
	const OutsideChange& each = GetParam();
	TerminalSession session("4 1\n");
	ASSERT_TRUE(waits_for_a_key(session));
	const auto continue_it = [&] {
		const std::string before = describe(session.mode());
		session.send(each.stray);
		// Its handler and the look after it are over once it sleeps again.
		EXPECT_TRUE(session.took_its_signals());
		EXPECT_TRUE(session.asleep());
		EXPECT_FALSE(session.status_within(300ms)) << "the wait ended without a key";
		EXPECT_EQ(describe(session.mode()), before);
	};
	if (each.sigcont == StraySigcont::before_the_change)
		continue_it();
	termios changed = session.mode();
	each.change(changed);
	session.set_mode(changed);
	if (each.sigcont == StraySigcont::after_the_change)
		continue_it();
	session.type(each.key);
	ASSERT_TRUE(exited_with_zero(session.status()));
	termios expected = session.initial_mode();
	each.change(expected);
	EXPECT_EQ(describe(session.mode()), describe(expected));
}

INSTANTIATE_TEST_SUITE_P(
        Settings, ChangedByAnother,
        testing::Values(
                OutsideChange{"NoFlowControl", no_flow_control},
                OutsideChange{"InterruptKey", [](termios& mode) { mode.c_cc[VINTR] = 0x18; }},
                // One of the wait's own: it stays as the other set it.
                OutsideChange{"EchoOn", echo_on},
                OutsideChange{"NoFlowControlThenContinued", no_flow_control,
                              StraySigcont::after_the_change},
                OutsideChange{"MinZeroThenContinued", min_0, StraySigcont::after_the_change},
                OutsideChange{"TimeThenContinued", time_5, StraySigcont::after_the_change},
                OutsideChange{"EchoOnThenContinued", echo_on, StraySigcont::after_the_change},
                OutsideChange{"CanonicalThenContinued", canonical, StraySigcont::after_the_change,
                              "k\r"},
                // At the start of a line, the end of input, which ends the wait.
                OutsideChange{"CanonicalThenContinuedThenCtrlD", canonical,
                              StraySigcont::after_the_change, "\x04"},
                OutsideChange{"EchoOnAfterAStraySigcont", echo_on, StraySigcont::before_the_change},
                // Given back and taken again, it would have ECHO off once more.
                OutsideChange{"EchoOnThenAStraySigurg", echo_on, StraySigcont::after_the_change,
                              "k", SIGURG},
                // One key still ends the wait, whatever a read would wait for.
                OutsideChange{"MinFive", min_5}),
        CaseName());

// Where another program sets VMIN above 1 with VTIME 0, the terminal tells of
// input only once VMIN bytes have come: one key still ends the wait, what is
// typed well after it is the shell's, and the wait wakes no more often than
// in any other mode, a look every tenth of a second, about 10 times in a
// second (a look for input every 10 ms would be about 100).
struct ReadMinimum {
	const char* name;
	cc_t vmin;
};

class MinimumAboveOne : public testing::TestWithParam<ReadMinimum> {};

TEST_P(MinimumAboveOne, OneKeyEndsTheWaitWhichSleeps)
{
	if (series_is_for_windows)
		GTEST_SKIP() << "wine's console keeps its own settings on the terminal";
	TerminalSession session("4 1\n");
	ASSERT_TRUE(waits_for_a_key(session));
	termios changed = session.mode();
	changed.c_cc[VMIN] = GetParam().vmin;
	session.set_mode(changed);
	const auto before = session.schedule();
	std::this_thread::sleep_for(1s);
	const auto after = session.schedule();
	ASSERT_TRUE(before && after) << "/proc does not show how often the program sleeps";
	const std::uint64_t woken = after->sleeps - before->sleeps;
	ASSERT_TRUE(session.type_and_wait_until_read("k"));
	std::this_thread::sleep_for(250ms);
	session.type("ls");
	ASSERT_TRUE(exited_with_zero(session.status()));
	termios expected = session.initial_mode();
	expected.c_cc[VMIN] = GetParam().vmin;
	EXPECT_EQ(describe(session.mode()), describe(expected));
	EXPECT_EQ(session.left_on_terminal(), "ls");
	EXPECT_LE(woken, 25U) << "woken " << woken << " times in a second of the wait";
}

INSTANTIATE_TEST_SUITE_P(Settings, MinimumAboveOne,
                         testing::Values(ReadMinimum{"Two", 2}, ReadMinimum{"Five", 5}),
                         CaseName());

// When a shell takes the terminal back during the wait, the wait sees it at
// its next look, a tenth of a second at most after the last, and stops with
// the settings given back; so too while it has read half a key, whose rest
// it awaits for a second. The terminal is taken 20 ms after a look, which a
// SIGCONT that stops nothing, or the half key, has the wait make at once: the
// program stops 80 ms later, 180 ms or more were the looks twice as far
// apart. A busy machine can only make a stop later, so the least of three
// runs is held to that.
struct TakenBackWhile {
	const char* name;
	std::string typed;  // half a key; none: a SIGCONT
};

class LeftTheForeground : public testing::TestWithParam<TakenBackWhile> {};

TEST_P(LeftTheForeground, GivesTheSettingsBackWithinATenthOfASecond)
{
	if (series_is_for_windows)
		GTEST_SKIP() << no_job_control;
	const TakenBackWhile& each = GetParam();
	std::vector<Clock::duration> stopped_after;
	for (int run = 0; run < 3; ++run) {
		TerminalSession session("4 1\n");
		ASSERT_TRUE(waits_for_a_key(session));
		if (each.typed.empty())
			session.send(SIGCONT);
		else
			session.type(each.typed);
		std::this_thread::sleep_for(20ms);
		const auto taken = Clock::now();
		ASSERT_TRUE(session.take_terminal_back());
		ASSERT_TRUE(session.stopped());
		stopped_after.push_back(Clock::now() - taken);
		EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
		if (!each.typed.empty()) {
			session.end_job();
			EXPECT_TRUE(ended_by(session.status(), SIGTERM));
			continue;
		}
		ASSERT_TRUE(session.bring_to_foreground());
		session.send(SIGCONT);
		ASSERT_TRUE(session.reaches(takes_single_keys));
		expect_a_key_to_end_the_wait(session);
	}
	std::string each_run;
	for (const auto took : stopped_after)
		each_run += " " + std::to_string(took / 1ms) + " ms";
	EXPECT_LT(*std::min_element(stopped_after.begin(), stopped_after.end()), 170ms)
	        << "stopped after" << each_run;
}

INSTANTIATE_TEST_SUITE_P(Looks, LeftTheForeground,
                         testing::Values(TakenBackWhile{"Waiting", ""},
                                         TakenBackWhile{"WithAKeyHalfRead", "\x1b["}),
                         CaseName());

// Another program puts all four of the wait's settings back as they were: the
// wait leaves them so, and a line ends it. After a SIGCONT, as when a shell
// has put its own back while the program was stopped, it puts its own on
// again.
struct PutBack {
	const char* name;
	bool then_continued;
	bool after_a_stray_sigcont = false;  // that stopped nothing, which is over
};

class AllFourPutBackByAnother : public testing::TestWithParam<PutBack> {};

TEST_P(AllFourPutBackByAnother, StayUnlessTheProgramIsContinued)
{
	if (series_is_for_windows)
		GTEST_SKIP() << "wine's console keeps its own settings on the terminal";
	TerminalSession session("4 1\n");
	ASSERT_TRUE(waits_for_a_key(session));
	if (GetParam().after_a_stray_sigcont) {
		session.send(SIGCONT);
		EXPECT_FALSE(session.status_within(300ms));
	}
	session.set_mode(session.initial_mode());
	if (GetParam().then_continued) {
		session.send(SIGCONT);
		ASSERT_TRUE(session.reaches(takes_single_keys));
		session.type("k");
	} else {
		EXPECT_FALSE(session.status_within(300ms));
		EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()))
		        << "the wait took the terminal again";
		session.type("k\r");
	}
	ASSERT_TRUE(exited_with_zero(session.status()));
	EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
	EXPECT_EQ(session.left_on_terminal(), "");
}

INSTANTIATE_TEST_SUITE_P(Settings, AllFourPutBackByAnother,
                         testing::Values(PutBack{"WhileItWaits", false},
                                         PutBack{"WhileItWaitsAfterAStraySigcont", false, true},
                                         PutBack{"ThenContinued", true}),
                         CaseName());

// SIGCONT again and again, as a supervisor or a debugger may send it, while a
// key is typed: the key still ends the wait.
TEST(ContinuedAgainAndAgain, StillTakesTheKey)
{
	if (series_is_for_windows)
		GTEST_SKIP() << no_signals;
	TerminalSession session("4 1\n");
	ASSERT_TRUE(waits_for_a_key(session));
	std::atomic<bool> storming = true;
	std::thread storm([&] {
		while (storming)
			session.send(SIGCONT);
	});
	std::this_thread::sleep_for(100ms);
	session.type("k");
	// Over before the wait can end (a key is over 50 ms after its last byte),
	// as a storm while the program exits would only try the system's patience.
	std::this_thread::sleep_for(20ms);
	storming = false;
	storm.join();
	EXPECT_TRUE(exited_with_zero(session.status()));
	EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
	EXPECT_EQ(session.left_on_terminal(), "");
}

// The terminal goes away during the wait (its window closed, the line
// dropped), with SIGHUP ignored, as under nohup: the program sees it at once,
// and ends. (A terminal that has hung up has no settings left to give back:
// every call to it fails.)
TEST(HungUpTerminal, EndsTheWait)
{
	if (series_is_for_windows)
		GTEST_SKIP() << "wine's console does not tell a Windows program that the terminal "
		                "has hung up";
	TerminalSession session("4 1\n", ignoring({SIGHUP}));
	ASSERT_TRUE(waits_for_a_key(session));
	ASSERT_TRUE(session.hang_up());
	// Far sooner than a hang's patience, however busy the machine, and even
	// under the sanitizers, whose check for leaks as the program ends took
	// over 2 s on 2 busy cores.
	EXPECT_TRUE(exited_with_zero(session.status_within(patience / 3)));
}

// Started in the background, the wait touches nothing until the program has
// the terminal: it stops, as a read would, and can be ended while stopped,
// or brought to the foreground, where it waits, and SIGPIPE is caught, as the
// result is written at once from the background. Where nobody could continue
// it, a stop would be for ever: it ends at once.
struct BackgroundStart {
	const char* name;
	JobStart start;
	bool stops;
	void (*then)(TerminalSession&);  // once the result shows and the program has stopped
	int ended_by = 0;                // the signal; 0: it exits with 0
};

void bring_to_the_foreground(TerminalSession& session)
{
	ASSERT_TRUE(session.bring_to_foreground());
	session.send(SIGCONT);
	ASSERT_TRUE(session.reaches(takes_single_keys));
}

class BackgroundWait : public testing::TestWithParam<BackgroundStart> {};

TEST_P(BackgroundWait, TouchesNothingUntilInTheForeground)
{
	if (series_is_for_windows)
		GTEST_SKIP() << no_job_control;
	const BackgroundStart& each = GetParam();
	TerminalSession session("", each.start);
	ASSERT_TRUE(session.screen_shows("z = 4.0000"));
	if (each.stops) {
		ASSERT_TRUE(session.stopped());
		EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
	}
	each.then(session);
	if (each.ended_by == 0)
		EXPECT_TRUE(exited_with_zero(session.status()));
	else
		EXPECT_TRUE(ended_by(session.status(), each.ended_by));
	EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
	EXPECT_EQ(session.left_on_terminal(), "");
}

INSTANTIATE_TEST_SUITE_P(
        Starts, BackgroundWait,
        testing::Values(
                BackgroundStart{"StopsUntilBroughtToTheForeground", in_the_background(false), true,
                                [](TerminalSession& session) {
	                                bring_to_the_foreground(session);
	                                session.type("k");
                                }},
                BackgroundStart{"EndsBySigpipeOnceInTheForeground", in_the_background(false), true,
                                [](TerminalSession& session) {
	                                bring_to_the_foreground(session);
	                                ASSERT_TRUE(session.asleep());
	                                session.send(SIGPIPE);
                                },
                                SIGPIPE},
                BackgroundStart{"EndsWhenTheStoppedJobIsKilled", in_the_background(false), true,
                                [](TerminalSession& session) { session.end_job(); }, SIGTERM},
                BackgroundStart{"EndsAtOnceWithSigttinIgnored",
                                ignoring({SIGTTIN}, in_the_background(false)), false,
                                [](TerminalSession&) {}},
                BackgroundStart{"EndsAtOnceOrphaned", ignoring({SIGHUP}, in_the_background(true)),
                                false, [](TerminalSession&) {}}),
        CaseName());

// How the job comes to be stopped at the wait: by Ctrl-Z, the shell taking
// the terminal back after the program stops; with the shell already holding
// the terminal when the program gets its SIGTSTP, as when a wrapper shell
// stopped first; by SIGSTOP, which it cannot catch; or by itself, when a shell
// without job control ends and the interactive shell takes the terminal back
// from under it: with its own settings, with its line editor's (ICANON and
// ECHO off, as the wait has them, but not to the letter the wait's), without
// changing any, or while the wait has read half a key, whose rest is
// awaited for a second after its first bytes, a stop included.
enum class HowStopped {
	ctrl_z,
	after_shell_took_the_terminal,
	sigstop,
	terminal_taken,
	terminal_taken_by_a_line_editor,
	terminal_taken_as_it_is,
	terminal_taken_with_a_key_half_read
};

// What the shell does next; or a SIGINT comes as the wait goes on after `fg`.
// With a key half read, `fg` comes within the second the rest is awaited,
// which the rest then completes; or after it, when the wait is over at once.
enum class Next { fg, fg_then_interrupt, bg, kill, fg_once_the_key_is_over };

// What the terminal has once the shell has taken it back.
termios shell_mode(const TerminalSession& session, HowStopped stop)
{
	termios mode = session.initial_mode();
	if (stop == HowStopped::terminal_taken_as_it_is)
		return mode;
	mode.c_lflag ^= ECHOCTL;
	if (stop == HowStopped::terminal_taken_by_a_line_editor)
		line_editor(mode);
	return mode;
}

class StoppedJob : public testing::TestWithParam<std::tuple<HowStopped, Next>> {};

TEST_P(StoppedJob, IsNeverLeftStuckNorTouchesTheShellsSettings)
{
	if (series_is_for_windows)
		GTEST_SKIP() << no_job_control;
	const auto [stop, next] = GetParam();
	TerminalSession session("4 1\n");
	ASSERT_TRUE(waits_for_a_key(session));
	// A command typed for the shell as it takes the terminal stays its own.
	// The shell takes the terminal, then puts its own settings on: where the
	// program still runs, it is held stopped meanwhile, as a give-back from
	// the background that read the terminal before the shell's settings came
	// and wrote after them would undo them, a race no call closes (none
	// compares and sets); this row holds the rule that it gives back only
	// what still has its settings to the letter.
	const std::string command = "ls";
	const auto shell_takes_the_terminal = [&, stop = stop] {
		const bool running = stop != HowStopped::ctrl_z && stop != HowStopped::sigstop;
		if (running) {
			session.send(SIGSTOP);
			ASSERT_TRUE(session.stopped());
		}
		ASSERT_TRUE(session.take_terminal_back());
		if (stop != HowStopped::terminal_taken_as_it_is)
			session.set_mode(shell_mode(session, stop));
		session.type(command);
		if (running)
			session.send(SIGCONT);
	};
	Clock::time_point key_begun{};
	switch (stop) {
	case HowStopped::ctrl_z:
		session.type("\x1a");
		ASSERT_TRUE(session.stopped());
		EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
		shell_takes_the_terminal();
		break;
	case HowStopped::after_shell_took_the_terminal:
		shell_takes_the_terminal();
		session.send(SIGTSTP);
		ASSERT_TRUE(session.stopped());
		break;
	case HowStopped::sigstop:
		session.send(SIGSTOP);
		ASSERT_TRUE(session.stopped());
		shell_takes_the_terminal();
		break;
	case HowStopped::terminal_taken_with_a_key_half_read:
		key_begun = Clock::now();
		ASSERT_TRUE(session.type_and_wait_until_read("\x1b["));
		[[fallthrough]];
	case HowStopped::terminal_taken:
	case HowStopped::terminal_taken_by_a_line_editor:
	case HowStopped::terminal_taken_as_it_is:
		shell_takes_the_terminal();
		ASSERT_TRUE(session.stopped());
		break;
	}
	const std::string shells = describe(shell_mode(session, stop));
	EXPECT_EQ(describe(session.mode()), shells);
	EXPECT_EQ(session.left_on_terminal(), command);

	switch (next) {
	case Next::fg:
		// Stopped for a while, the rest then comes well within the second.
		if (stop == HowStopped::terminal_taken_with_a_key_half_read)
			std::this_thread::sleep_until(key_begun + 300ms);
		ASSERT_TRUE(session.bring_to_foreground());
		session.send(SIGCONT);
		ASSERT_TRUE(session.reaches(takes_single_keys));
		EXPECT_FALSE(session.status_within(300ms)) << "the wait ended without a key";
		// It gives back the settings it found when it was continued: the shell's.
		session.type("k");
		EXPECT_TRUE(exited_with_zero(session.status()));
		EXPECT_EQ(session.left_on_terminal(), "");
		break;
	case Next::fg_once_the_key_is_over:
		std::this_thread::sleep_until(key_begun + key::rest_of_key + 500ms);
		ASSERT_TRUE(session.bring_to_foreground());
		session.send(SIGCONT);
		// With no key typed: what is typed next is the shell's.
		EXPECT_TRUE(exited_with_zero(session.status()));
		break;
	case Next::fg_then_interrupt:
		ASSERT_TRUE(session.bring_to_foreground());
		session.send(SIGCONT);
		session.send(SIGINT);
		EXPECT_TRUE(ended_by(session.status(), SIGINT));
		break;
	case Next::bg:
		session.send(SIGCONT);
		// Still in the background: it stops again, leaving the shell's settings.
		EXPECT_FALSE(session.status_within(300ms));
		ASSERT_TRUE(session.stopped());
		EXPECT_EQ(describe(session.mode()), shells);
		[[fallthrough]];
	case Next::kill:
		session.end_job();
		ASSERT_TRUE(ended_by(session.status(), SIGTERM));
		break;
	}
	EXPECT_EQ(describe(session.mode()), shells);
}

struct StoppedJobName {
	std::string
	operator()(const testing::TestParamInfo<std::tuple<HowStopped, Next>>& each) const
	{
		const char* const stops[] = {"CtrlZ",
		                             "AfterShellTookTheTerminal",
		                             "Sigstop",
		                             "TerminalTaken",
		                             "TerminalTakenByALineEditor",
		                             "TerminalTakenAsItIs",
		                             "TerminalTakenWithAKeyHalfRead"};
		const char* const nexts[] = {"ThenFg", "ThenFgAndSigint", "ThenBg", "ThenKill",
		                             "ThenFgOnceTheKeyIsOver"};
		return std::string(stops[static_cast<int>(std::get<0>(each.param))]) +
		       nexts[static_cast<int>(std::get<1>(each.param))];
	}
};

std::vector<std::tuple<HowStopped, Next>> stopped_jobs()
{
	std::vector<std::tuple<HowStopped, Next>> jobs;
	for (const HowStopped stop :
	     {HowStopped::ctrl_z, HowStopped::after_shell_took_the_terminal, HowStopped::sigstop,
	      HowStopped::terminal_taken, HowStopped::terminal_taken_by_a_line_editor,
	      HowStopped::terminal_taken_as_it_is})
		for (const Next next : {Next::fg, Next::fg_then_interrupt, Next::bg, Next::kill})
			jobs.emplace_back(stop, next);
	for (const Next next : {Next::fg, Next::fg_once_the_key_is_over, Next::bg, Next::kill})
		jobs.emplace_back(HowStopped::terminal_taken_with_a_key_half_read, next);
	return jobs;
}

INSTANTIATE_TEST_SUITE_P(Shells, StoppedJob, testing::ValuesIn(stopped_jobs()), StoppedJobName());

// Started by a parent that set the program's parent-death signal for it, as a
// sandbox does to end what it started with it: the program keeps that
// signal, and ends by it when that parent ends, with the terminal given back.
TEST(ParentDeathSignalSetByItsParent, EndsTheProgramWhenTheParentEnds)
{
	if (const std::string why = why_no_next_parent(); !why.empty())
		GTEST_SKIP() << why;
	JobStart start = in_a_job(Group::started_by_its_first);
	start.parent_death_signal = SIGTERM;
	TerminalSession session("", start);
	ASSERT_TRUE(answer_at_the_prompts(session));
	session.end_the_jobs_first();
	EXPECT_TRUE(ended_by(session.status(), SIGTERM)) << session.screen();
	EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
}

// A shell takes the terminal back between the wait's look, which found it
// the program's, and the change or the discard the wait then makes: the
// kernel refuses it from the background and stops the program, so the
// shell's terminal keeps ICANON and ECHO, and every command typed for the
// shell is left to it, those still on their way too: more than the terminal
// holds for a reader (4 KiB on Linux), so that the rest waits in the kernel,
// where a flush from the background (TCIFLUSH, refused) throws it away
// before it checks; brought back by `fg`, the wait puts its settings on and
// waits for its key. gdb holds the program as it makes the call, while the
// shell takes the terminal: the discard's read is the first after the take,
// as the numbers are read too.
struct HeldChange {
	const char* name;
	std::vector<std::string> calls;  // held at whichever it makes first
	const char* after;
	JobStart start = {};
	// The shell puts its line editor's settings on as it takes the terminal,
	// not to the letter the wait's.
	bool shells_own_settings = false;
};

// Why gdb cannot hold the program here; empty where it can.
std::string why_no_hold()
{
	if (series_is_for_windows)
		return no_job_control;
	if (series_is_emulated)
		return "gdb would hold the emulator, not the program";
	if (std::system("command -v gdb >/dev/null 2>&1") != 0)
		return "gdb is not installed here, which holds the program";
	return "";
}

class ShellTakesTheTerminalBeforeTheChange : public testing::TestWithParam<HeldChange> {};

TEST_P(ShellTakesTheTerminalBeforeTheChange, StopsTheProgramThenItWaitsAfterFg)
{
	if (const std::string why = why_no_hold(); !why.empty())
		GTEST_SKIP() << why;
	TerminalSession session("", GetParam().start);
	ASSERT_TRUE(session.screen_shows("vvedite x"));
	HeldCall change(session.program(), GetParam().calls, GetParam().after);
	ASSERT_TRUE(change.attached()) << change.said();
	session.type("4 1\r");
	ASSERT_TRUE(change.reached()) << change.said();
	ASSERT_TRUE(session.take_terminal_back());
	const termios shells =
	        GetParam().shells_own_settings
	                ? shell_mode(session, HowStopped::terminal_taken_by_a_line_editor)
	                : session.initial_mode();
	if (GetParam().shells_own_settings)
		session.set_mode(shells);
	std::string commands;
	for (int line = 0; commands.size() < 6000; ++line)
		commands += "echo command " + std::to_string(line) + " for the shell\r";
	session.type(commands);
	change.release();
	ASSERT_TRUE(session.stopped()) << session.screen();
	EXPECT_EQ(describe(session.mode()), describe(shells));
	// What is still on its way is read as it reaches the line discipline,
	// after left_on_terminal() has turned ICRNL off.
	std::string left;
	EXPECT_TRUE(comes_true([&] {
		left += session.left_on_terminal();
		return left.size() >= commands.size();
	}));
	std::replace(left.begin(), left.end(), '\n', '\r');
	EXPECT_EQ(left.size(), commands.size());
	EXPECT_TRUE(left == commands);
	ASSERT_TRUE(session.bring_to_foreground());
	session.send(SIGCONT);
	ASSERT_TRUE(waits_for_a_key(session)) << session.screen();
	EXPECT_FALSE(session.status_within(300ms)) << "the wait ended without a key";
	session.type("k");
	EXPECT_TRUE(exited_with_zero(session.status()));
	EXPECT_EQ(describe(session.mode()), describe(shells));
}

INSTANTIATE_TEST_SUITE_P(
        Changes, ShellTakesTheTerminalBeforeTheChange,
        testing::Values(HeldChange{"TheDiscard", {"read"}, "tcsetattr"},
                        HeldChange{"TheSettings", {"tcsetattr"}, ""},
                        // Made with SIGTTOU held off, the change would put the
                        // wait's settings over the shell's, then give back the
                        // terminal's before them.
                        HeldChange{"TheSettingsOverTheShellsOwn", {"tcsetattr"}, "", {}, true},
                        // Started with SIGTTOU blocked, the kernel lets every
                        // change through: the wait's look at the foreground
                        // after it read the terminal's settings, and before it
                        // changes them, is all that leaves the shell its own.
                        HeldChange{"TheLookBeforeTheSettingsWithSigttouBlocked",
                                   {"tcgetpgrp", "tcsetattr"},
                                   "tcgetattr",
                                   blocking({SIGTTOU}),
                                   true}),
        CaseName());

// The shell takes the terminal back during the wait, which sees it at its
// next look and stops, as a read from the background does, by a read of
// nothing; gdb holds it there while `fg` brings it back and a key is typed at
// once: the stop's read takes nothing, and the key ends the wait.
TEST(BroughtBackAsItStops, TheKeyTypedAtOnceEndsTheWait)
{
	if (const std::string why = why_no_hold(); !why.empty())
		GTEST_SKIP() << why;
	TerminalSession session("4 1\n");
	ASSERT_TRUE(waits_for_a_key(session));
	HeldCall stop(session.program(), "read");
	ASSERT_TRUE(stop.attached()) << stop.said();
	ASSERT_TRUE(session.take_terminal_back());
	ASSERT_TRUE(stop.reached()) << stop.said();
	ASSERT_TRUE(session.bring_to_foreground());
	session.send(SIGCONT);
	ASSERT_TRUE(session.type_and_wait_until_held("k"));
	stop.release();
	EXPECT_TRUE(exited_with_zero(session.status()));
	EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
	const std::string screen = session.screen();
	EXPECT_EQ(screen.substr(screen.find("z = 4.0000") + 10), "") << "the key was echoed";
	EXPECT_EQ(session.left_on_terminal(), "");
}

// Stopped by Ctrl-Z, which gives the settings back, and brought back by `fg`:
// the wait takes the terminal again, and a SIGPIPE that comes just after its
// change, before it has noted its settings on, is held off until it has, so
// that its handler gives them back before the program ends by it. gdb holds
// the program just after the change (gdb, attached to the stopped program,
// lets it go on), and fg's SIGCONT comes while it is held.
TEST(BrokenPipeAsTheTerminalIsTakenAgain, EndsTheProgramWithTheSettingsGivenBack)
{
	if (const std::string why = why_no_hold(); !why.empty())
		GTEST_SKIP() << why;
	TerminalSession session("4 1\n");
	ASSERT_TRUE(waits_for_a_key(session));
	// Asleep once the result is written: from then on it catches SIGPIPE.
	ASSERT_TRUE(session.asleep());
	session.type("\x1a");
	ASSERT_TRUE(session.stopped());
	ASSERT_TRUE(session.bring_to_foreground());
	HeldCall after_the_change(session.program(), "sigprocmask", "tcsetattr");
	ASSERT_TRUE(after_the_change.attached()) << after_the_change.said();
	ASSERT_TRUE(after_the_change.reached()) << after_the_change.said();
	EXPECT_TRUE(takes_single_keys(session.mode())) << describe(session.mode());
	session.send(SIGCONT);
	session.send(SIGPIPE);
	after_the_change.release();
	EXPECT_TRUE(ended_by(session.status(), SIGPIPE));
	EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
}

// A launcher ends while gdb holds the wait, its moment over, as it takes the
// terminal: the wait's next look finds its job over, and it touches nothing
// more, so a command typed meanwhile for the shell, which is about to take the
// terminal back, stays the shell's.
TEST(LauncherEndsAsTheTerminalIsTaken, LeavesTheShellItsCommand)
{
	if (const std::string why = why_no_hold(); !why.empty())
		GTEST_SKIP() << why;
	if (const std::string why = why_no_next_parent(); !why.empty())
		GTEST_SKIP() << why;
	TerminalSession session("", in_a_job(Group::started_by_its_first));
	ASSERT_TRUE(session.screen_shows("vvedite x"));
	HeldCall take(session.program(), "tcsetattr");
	ASSERT_TRUE(take.attached()) << take.said();
	session.type("4 1\r");
	ASSERT_TRUE(take.reached()) << take.said();
	session.end_the_jobs_first();
	ASSERT_TRUE(session.type_and_wait_until_held("ls\r"));
	take.release();
	EXPECT_TRUE(exited_with_zero(session.status()));
	EXPECT_EQ(describe(session.mode()), describe(session.initial_mode()));
	EXPECT_EQ(session.left_on_terminal(), "ls\n");
}

// Where its job may be about to end, the wait lets it for a moment first,
// touching nothing: so where a shell without job control started it in the
// background, with SIGINT and SIGQUIT both ignored, or both blocked as fish
// does, and where a launcher still runs; not where only one of them is kept
// away, nor in a job of its own. gdb holds the program at its first sleep,
// which is the moment's, or else comes once the terminal is taken.
struct FirstSleep {
	const char* name;
	JobStart start;
	bool a_moment;
};

JobStart in_an_ended_job(JobStart start)
{
	start.group = Group::in_an_ended_job;
	return start;
}

class MomentForTheJob : public testing::TestWithParam<FirstSleep> {};

TEST_P(MomentForTheJob, ComesBeforeTheTerminalIsTaken)
{
	if (const std::string why = why_no_hold(); !why.empty())
		GTEST_SKIP() << why;
	if (GetParam().start.group == Group::started_by_its_first) {
		if (const std::string why = why_no_next_parent(); !why.empty())
			GTEST_SKIP() << why;
	}
	TerminalSession session("", GetParam().start);
	ASSERT_TRUE(session.screen_shows("vvedite x"));
	HeldCall sleep(session.program(), "pselect");
	ASSERT_TRUE(sleep.attached()) << sleep.said();
	session.type("4 1\r");
	ASSERT_TRUE(sleep.reached()) << sleep.said();
	EXPECT_EQ(takes_single_keys(session.mode()), !GetParam().a_moment)
	        << describe(session.mode());
	sleep.release();
	ASSERT_TRUE(waits_for_a_key(session)) << session.screen();
	expect_a_key_to_end_the_wait(session);
}

INSTANTIATE_TEST_SUITE_P(
        Starts, MomentForTheJob,
        testing::Values(
                FirstSleep{"InterruptsIgnored", in_an_ended_job(ignoring({SIGINT, SIGQUIT})), true},
                FirstSleep{"InterruptsBlocked", in_an_ended_job(blocking({SIGINT, SIGQUIT})), true},
                FirstSleep{"SigintAloneIgnored", in_an_ended_job(ignoring({SIGINT})), false},
                FirstSleep{"SigquitAloneBlocked", in_an_ended_job(blocking({SIGQUIT})), false},
                FirstSleep{"UnderALauncher", in_a_job(Group::started_by_its_first), true},
                FirstSleep{"AJobOfItsOwn", {}, false}),
        CaseName());

}  // namespace

// Put in the background after the numbers, where the terminal stops output
// from the background (TOSTOP): the result is written as any write is, so
// the kernel stops the program by SIGTTOU before it shows, rather than let
// the wait write it over the shell's prompt; brought back by `fg`, it shows,
// and the wait takes its key. gdb holds the program as it opens the terminal
// for the wait, while the shell takes the terminal and sets TOSTOP.
TEST(ResultWrittenFromTheBackground, StopsWhereTheTerminalStopsItsOutput)
{
	if (const std::string why = why_no_hold(); !why.empty())
		GTEST_SKIP() << why;
	TerminalSession session("");
	ASSERT_TRUE(session.screen_shows("vvedite x"));
	HeldCall open_the_terminal(session.program(), std::vector<std::string>{"open", "open64"});
	ASSERT_TRUE(open_the_terminal.attached()) << open_the_terminal.said();
	session.type("4 1\r");
	ASSERT_TRUE(open_the_terminal.reached()) << open_the_terminal.said();
	ASSERT_TRUE(session.take_terminal_back());
	termios stops_output = session.initial_mode();
	stops_output.c_lflag |= TOSTOP;
	session.set_mode(stops_output);
	open_the_terminal.release();
	ASSERT_TRUE(session.stopped()) << session.screen();
	EXPECT_EQ(session.screen().find("z = "), std::string::npos)
	        << "the result was written from the background";
	ASSERT_TRUE(session.bring_to_foreground());
	session.send(SIGCONT);
	ASSERT_TRUE(waits_for_a_key(session)) << session.screen();
	session.type("k");
	EXPECT_TRUE(exited_with_zero(session.status()));
	EXPECT_EQ(describe(session.mode()), describe(stops_output));
}
