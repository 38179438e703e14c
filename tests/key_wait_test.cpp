// The key wait as a machine, fed directly: for each way a wait goes, what the
// console sees at each look and what each step returned, and the step the
// machine asks for next, until it ends and says why.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "case_name.hpp"
#include "key_wait.hpp"

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using terminal::Change;
using terminal::Do;
using terminal::End;
using terminal::Input;
using terminal::Look;
using terminal::Owner;
using terminal::Stop;

// The wait's figures: a look every tenth of a second, and the moment it
// gives a job that may be about to end.
constexpr nanoseconds a_look = terminal::between_looks;
constexpr nanoseconds the_moment = terminal::moment_for_the_job;

// The console at a look: in the foreground with the wait's settings on,
// unless a change below says otherwise.
Look at(nanoseconds now)
{
	return {Owner::this_program, false, true, false, false, now};
}

Look settings_off(Look look)
{
	look.settings_on = false;
	return look;
}

Look in_the_background(Look look)
{
	look.owner = Owner::another_group;
	look.settings_on = false;
	return look;
}

Look hung_up(Look look)
{
	look.owner = Owner::nobody;
	return look;
}

Look left_behind(Look look)
{
	look.left_behind = true;
	return look;
}

// Continued, with none or some of the wait's changes left on the terminal.
Look continued(Look look, bool none_left)
{
	look.continued = true;
	look.none_left = none_left;
	return look;
}

// What a step returned, handed to the machine before the next look.
struct Outcome {
	enum class Kind { none, change, discard, stop, read } kind = Kind::none;
	Change change = Change::made;
	Stop stop = Stop::continued;
	Input input = Input::nothing;
	std::string bytes;
	nanoseconds at{};
};

Outcome changed(Change change)
{
	Outcome outcome;
	outcome.kind = Outcome::Kind::change;
	outcome.change = change;
	return outcome;
}

Outcome discarded(Change discard)
{
	Outcome outcome = changed(discard);
	outcome.kind = Outcome::Kind::discard;
	return outcome;
}

Outcome stopped(Stop stop)
{
	Outcome outcome;
	outcome.kind = Outcome::Kind::stop;
	outcome.stop = stop;
	return outcome;
}

Outcome got(Input input, std::string bytes = "", nanoseconds at = {})
{
	Outcome outcome;
	outcome.kind = Outcome::Kind::read;
	outcome.input = input;
	outcome.bytes = std::move(bytes);
	outcome.at = at;
	return outcome;
}

Outcome read_at(nanoseconds at, std::string bytes)
{
	return got(Input::bytes, std::move(bytes), at);
}

// One look, the step it must bring, and what that step returns.
struct Turn {
	Look look;
	Do step;
	Outcome outcome = {};
	nanoseconds limit = -1ns;  // of a sleep or a read, where it matters
	End why = End::key;        // of an end
};

Turn ends(Look look, End why)
{
	return {look, Do::end, {}, -1ns, why};
}

Turn reads(Look look, nanoseconds limit, Outcome outcome = got(Input::nothing))
{
	return {look, Do::read, std::move(outcome), limit};
}

struct JobSeen {
	bool leads_its_group;
	bool leader_ended;
	bool parent_ended;
};

// Where the wait begins, and whether SIGINT and SIGQUIT were both ignored
// when the program started, as a shell without job control starts `command &`.
enum class Begins { in_the_foreground, in_the_background };
enum class Interrupts { as_usual, ignored };

struct Wait {
	const char* name;
	Begins begins;
	Interrupts interrupts;
	JobSeen job;
	std::vector<Turn> turns;
};

constexpr JobSeen a_job_of_its_own{true, false, false};
constexpr JobSeen in_another_job{false, false, false};  // whose first, its parent, runs
constexpr JobSeen end_of_a_pipeline{false, true, false};
constexpr JobSeen left{false, true, true};

// How a wait that begins in the foreground, its own job, gets to reading.
std::vector<Turn> taken_at_once(std::vector<Turn> then)
{
	std::vector<Turn> turns = {
	        {settings_off(at(0ms)), Do::take_the_terminal, changed(Change::made)},
	        {at(0ms), Do::discard_typed_ahead, discarded(Change::made)},
	        {at(0ms), Do::write_result}};
	turns.insert(turns.end(), then.begin(), then.end());
	return turns;
}

// How a wait that lets its job end first begins: it touches nothing and
// writes nothing for the moment, `within` it, then begins as in its own job.
std::vector<Turn> after_the_moment(std::vector<Turn> within, std::vector<Turn> then)
{
	std::vector<Turn> turns = {{settings_off(at(0ms)), Do::sleep, {}, the_moment}};
	turns.insert(turns.end(), within.begin(), within.end());
	turns.insert(turns.end(),
	             {{settings_off(at(the_moment)), Do::take_the_terminal, changed(Change::made)},
	              {at(the_moment), Do::discard_typed_ahead, discarded(Change::made)},
	              {at(the_moment), Do::write_result}});
	turns.insert(turns.end(), then.begin(), then.end());
	return turns;
}

class KeyWaits : public testing::TestWithParam<Wait> {};

TEST_P(KeyWaits, TakeTheirStepsInTurn)
{
	const Wait& each = GetParam();
	terminal::Job job{11, 10, each.job.leader_ended, each.job.parent_ended};
	if (each.job.leads_its_group)
		job.own_pid = job.own_group;
	terminal::KeyWait wait({each.begins == Begins::in_the_foreground,
	                        each.interrupts == Interrupts::ignored, job});
	int number = 0;
	for (const Turn& turn : each.turns) {
		SCOPED_TRACE("turn " + std::to_string(++number));
		const terminal::Step step = wait.next(turn.look);
		ASSERT_EQ(step.what, turn.step);
		if (turn.limit >= 0ns) {
			EXPECT_EQ(step.limit.count(), turn.limit.count());
		}
		if (step.what == Do::end) {
			EXPECT_EQ(step.why, turn.why);
			return;
		}
		const Outcome& outcome = turn.outcome;
		switch (outcome.kind) {
		case Outcome::Kind::none:
			break;
		case Outcome::Kind::change:
			wait.changed(outcome.change);
			break;
		case Outcome::Kind::discard:
			wait.discarded(outcome.change);
			break;
		case Outcome::Kind::stop:
			wait.stopped(outcome.stop);
			break;
		case Outcome::Kind::read:
			wait.read(outcome.input,
			          reinterpret_cast<const unsigned char*>(outcome.bytes.data()),
			          outcome.bytes.size(), outcome.at);
			break;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(
        Waits, KeyWaits,
        testing::Values(
                // A key alone: the wait ends once it has been quiet for 50 ms.
                Wait{"KeyAtOnce", Begins::in_the_foreground, Interrupts::as_usual, a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look, read_at(10ms, "k")),
                                    reads(at(10ms), 50ms), reads(at(40ms), 20ms),
                                    ends(at(60ms), End::key)})},
                // Nothing comes: a look every tenth of a second.
                Wait{"LooksBetweenReads", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look), reads(at(a_look), a_look),
                                    reads(at(200ms), a_look, read_at(250ms, "k")),
                                    ends(at(300ms), End::key)})},
                // More than one key in a read is a paste: half a second.
                Wait{"Paste", Begins::in_the_foreground, Interrupts::as_usual, a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look, read_at(0ms, "ls\r")),
                                    reads(at(0ms), a_look), reads(at(450ms), 50ms),
                                    ends(at(500ms), End::key)})},
                // Half a key: its rest is awaited for a second.
                Wait{"HalfAKey", Begins::in_the_foreground, Interrupts::as_usual, a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look, read_at(0ms, "\x1b[")),
                                    reads(at(950ms), 50ms), ends(at(1000ms), End::key)})},
                // The discard refused by the kernel, the program stopped
                // (its settings given back) and continued by `fg` (back in
                // the foreground at the next look): the terminal is taken
                // again, and the discard made again with ICANON off.
                Wait{"DiscardRefusedThenMadeAgain",
                     Begins::in_the_foreground,
                     Interrupts::as_usual,
                     a_job_of_its_own,
                     {{settings_off(at(0ms)), Do::take_the_terminal, changed(Change::made)},
                      {at(0ms), Do::discard_typed_ahead, discarded(Change::refused)},
                      {settings_off(at(5ms)), Do::take_the_terminal, changed(Change::made)},
                      {at(5ms), Do::discard_typed_ahead, discarded(Change::made)},
                      {at(5ms), Do::write_result},
                      reads(at(5ms), a_look)}},
                // Refused, and another group has the terminal at the next
                // look (`bg`): the result is written as from the background,
                // and the wait stops; brought back, it takes the terminal,
                // but what has come since the result is no longer discarded.
                Wait{"DiscardRefusedThenInTheBackground",
                     Begins::in_the_foreground,
                     Interrupts::as_usual,
                     a_job_of_its_own,
                     {{settings_off(at(0ms)), Do::take_the_terminal, changed(Change::made)},
                      {at(0ms), Do::discard_typed_ahead, discarded(Change::refused)},
                      {in_the_background(at(5ms)), Do::write_result},
                      {in_the_background(at(5ms)), Do::stop, stopped(Stop::continued)},
                      {settings_off(at(9ms)), Do::take_the_terminal, changed(Change::made)},
                      reads(at(9ms), a_look)}},
                // A discard that fails cannot be helped: the result follows.
                Wait{"DiscardFailed",
                     Begins::in_the_foreground,
                     Interrupts::as_usual,
                     a_job_of_its_own,
                     {{settings_off(at(0ms)), Do::take_the_terminal, changed(Change::made)},
                      {at(0ms), Do::discard_typed_ahead, discarded(Change::failed)},
                      {at(0ms), Do::write_result},
                      reads(at(0ms), a_look)}},
                // A take refused by the kernel: taken again, not given up,
                // before the result in the foreground, and after it where
                // the program is in the background meanwhile.
                Wait{"TakeRefusedThenTakenAgain",
                     Begins::in_the_foreground,
                     Interrupts::as_usual,
                     a_job_of_its_own,
                     {{settings_off(at(0ms)), Do::take_the_terminal, changed(Change::refused)},
                      {settings_off(at(5ms)), Do::take_the_terminal, changed(Change::refused)},
                      {settings_off(at(9ms)), Do::take_the_terminal, changed(Change::made)},
                      {at(9ms), Do::discard_typed_ahead, discarded(Change::made)},
                      {at(9ms), Do::write_result},
                      reads(at(9ms), a_look)}},
                Wait{"TakeRefusedThenInTheBackground",
                     Begins::in_the_foreground,
                     Interrupts::as_usual,
                     a_job_of_its_own,
                     {{settings_off(at(0ms)), Do::take_the_terminal, changed(Change::refused)},
                      {in_the_background(at(5ms)), Do::write_result},
                      {in_the_background(at(5ms)), Do::stop, stopped(Stop::continued)},
                      {settings_off(at(9ms)), Do::take_the_terminal, changed(Change::made)},
                      reads(at(9ms), a_look)}},
                // A change that fails in the foreground cannot be helped.
                Wait{"TakeFailed",
                     Begins::in_the_foreground,
                     Interrupts::as_usual,
                     a_job_of_its_own,
                     {{settings_off(at(0ms)), Do::take_the_terminal, changed(Change::failed)},
                      {settings_off(at(0ms)), Do::discard_typed_ahead, discarded(Change::made)},
                      {settings_off(at(0ms)), Do::write_result},
                      ends(settings_off(at(0ms)), End::settings_cannot_be_put_on)}},
                // Started in the background: the result is already written;
                // it stops until brought to the foreground, then takes the
                // terminal.
                Wait{"FromTheBackground",
                     Begins::in_the_background,
                     Interrupts::as_usual,
                     a_job_of_its_own,
                     {{in_the_background(at(0ms)), Do::stop, stopped(Stop::continued)},
                      {in_the_background(at(1ms)), Do::stop, stopped(Stop::continued)},
                      {settings_off(at(2ms)), Do::take_the_terminal, changed(Change::made)},
                      reads(at(2ms), a_look)}},
                Wait{"BroughtToTheForegroundBeforeTheStop",
                     Begins::in_the_background,
                     Interrupts::as_usual,
                     a_job_of_its_own,
                     {{in_the_background(at(0ms)), Do::stop, stopped(Stop::continued)},
                      {settings_off(at(0ms)), Do::take_the_terminal}}},
                // Where the kernel sends nothing (SIGTTIN ignored or held
                // off, an orphaned group), nothing can continue it.
                Wait{"NeverToBeInTheForeground",
                     Begins::in_the_background,
                     Interrupts::as_usual,
                     a_job_of_its_own,
                     {{in_the_background(at(0ms)), Do::stop, stopped(Stop::never)},
                      ends(in_the_background(at(0ms)), End::never_in_the_foreground)}},
                // The first process of a pid namespace cannot stop: it looks
                // again a tenth of a second later.
                Wait{"CannotStop",
                     Begins::in_the_background,
                     Interrupts::as_usual,
                     a_job_of_its_own,
                     {{in_the_background(at(0ms)), Do::stop, stopped(Stop::cannot_stop)},
                      {in_the_background(at(0ms)), Do::sleep, {}, a_look},
                      {in_the_background(at(a_look)), Do::stop, stopped(Stop::cannot_stop)},
                      {in_the_background(at(a_look)), Do::sleep, {}, a_look},
                      {settings_off(at(200ms)), Do::take_the_terminal}}},
                // A shell takes the terminal back during the wait: the
                // settings are given back by the handler, and the program
                // stops; continued in the foreground, it takes them again.
                Wait{"LeftTheForeground", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look),
                                    {in_the_background(at(a_look)), Do::stop,
                                     stopped(Stop::continued)},
                                    {continued(settings_off(at(900ms)), false),
                                     Do::take_the_terminal, changed(Change::made)},
                                    reads(at(900ms), a_look)})},
                // Continued with none of its changes left, as after SIGSTOP
                // when a shell put its own back, it puts them on again; with
                // some left, as after a SIGCONT that stopped nothing, it
                // changes nothing.
                Wait{"ContinuedWithNoneLeft", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     taken_at_once({{continued(at(0ms), true), Do::take_the_terminal,
                                     changed(Change::made)},
                                    reads(at(0ms), a_look)})},
                Wait{"ContinuedWithSomeLeft", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own, taken_at_once({reads(continued(at(0ms), false), a_look)})},
                // Left behind by a job that is over: the result is written,
                // and nothing else is done; a job that ends during the
                // background's stop is over too.
                Wait{"LeftBehindAtTheStart",
                     Begins::in_the_foreground,
                     Interrupts::ignored,
                     left,
                     {{at(0ms), Do::write_result}, ends(at(0ms), End::left_behind)}},
                Wait{"LeftBehindInTheBackground",
                     Begins::in_the_background,
                     Interrupts::as_usual,
                     left,
                     {ends(in_the_background(at(0ms)), End::left_behind)}},
                Wait{"LeftBehindDuringTheWait", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look),
                                    ends(left_behind(at(a_look)), End::left_behind)})},
                // Even with a key half read, and even stopped.
                Wait{"LeftBehindWithAKeyHalfRead", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look, read_at(0ms, "\x1b")),
                                    ends(left_behind(at(10ms)), End::left_behind)})},
                Wait{"LeftBehindWhileInTheBackground",
                     Begins::in_the_background,
                     Interrupts::as_usual,
                     a_job_of_its_own,
                     {{in_the_background(at(0ms)), Do::stop, stopped(Stop::cannot_stop)},
                      ends(left_behind(in_the_background(at(0ms))), End::left_behind)}},
                // Started by a shell without job control that may take the
                // terminal back: nothing is touched or written for the
                // moment, however often the sleep is cut short; then the
                // terminal is taken, what was typed ahead discarded and the
                // result written.
                Wait{"AfterAMoment", Begins::in_the_foreground, Interrupts::ignored, in_another_job,
                     after_the_moment({{settings_off(at(30ms)), Do::sleep, {}, 45ms}},
                                      {reads(at(the_moment), a_look, read_at(90ms, "k")),
                                       reads(at(90ms), 50ms), ends(at(140ms), End::key)})},
                // The shell ends within the moment, leaving the program
                // behind: it writes the result and touches nothing.
                Wait{"LeftBehindWithinTheMoment",
                     Begins::in_the_foreground,
                     Interrupts::ignored,
                     in_another_job,
                     {{settings_off(at(0ms)), Do::sleep, {}, the_moment},
                      {left_behind(settings_off(at(1ms))), Do::write_result},
                      ends(left_behind(settings_off(at(1ms))), End::left_behind)}},
                // Another group has the terminal once the moment is over:
                // the result is written, and the wait stops.
                Wait{"MomentOverInTheBackground",
                     Begins::in_the_foreground,
                     Interrupts::ignored,
                     in_another_job,
                     {{settings_off(at(0ms)), Do::sleep, {}, the_moment},
                      {in_the_background(at(the_moment)), Do::write_result},
                      {in_the_background(at(the_moment)), Do::stop, stopped(Stop::continued)},
                      {settings_off(at(80ms)), Do::take_the_terminal, changed(Change::made)},
                      reads(at(80ms), a_look)}},
                // With SIGINT and SIGQUIT ignored but its own job, or not
                // ignored in another's job, the terminal is taken at once.
                Wait{"LeadsItsGroupWithInterruptsIgnored", Begins::in_the_foreground,
                     Interrupts::ignored, a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look)})},
                Wait{"EndOfAPipeline", Begins::in_the_foreground, Interrupts::as_usual,
                     end_of_a_pipeline, taken_at_once({reads(at(0ms), a_look)})},
                // Under a first process that runs, which may be a launcher
                // that ends at once: what was typed ahead may be the shell's,
                // and the terminal's settings are what the shell keeps, so
                // the job is given the moment too.
                Wait{"UnderALauncher", Begins::in_the_foreground, Interrupts::as_usual,
                     in_another_job,
                     after_the_moment({}, {reads(at(the_moment), a_look, read_at(76ms, "k")),
                                           reads(at(76ms), 50ms)})},
                Wait{"LeftBehindByALauncherWithinTheMoment",
                     Begins::in_the_foreground,
                     Interrupts::as_usual,
                     in_another_job,
                     {{settings_off(at(0ms)), Do::sleep, {}, the_moment},
                      {left_behind(settings_off(at(2ms))), Do::write_result},
                      ends(left_behind(settings_off(at(2ms))), End::left_behind)}},
                // The terminal goes away.
                Wait{"HungUp", Begins::in_the_foreground, Interrupts::as_usual, a_job_of_its_own,
                     taken_at_once({ends(hung_up(at(0ms)), End::hung_up)})},
                Wait{"InputGoneInTheForeground", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look, got(Input::gone)),
                                    ends(at(0ms), End::hung_up)})},
                // From the background a read just fails.
                Wait{"InputGoneInTheBackground", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     taken_at_once(
                             {reads(at(0ms), a_look, got(Input::gone)),
                              {in_the_background(at(0ms)), Do::stop, stopped(Stop::continued)},
                              {settings_off(at(5ms)), Do::take_the_terminal, changed(Change::made)},
                              reads(at(5ms), a_look)})},
                Wait{"WaitingFailed", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look, got(Input::failed)),
                                    ends(at(0ms), End::waiting_failed)})}),
        CaseName());

// What each call came to, in the machine's words, from its result and errno.
struct ChangeMade {
	const char* name;
	bool tried;
	int result;
	int error;
	Change change;
};

class Changes : public testing::TestWithParam<ChangeMade> {};

TEST_P(Changes, AreMadeRefusedOrFailed)
{
	const ChangeMade& each = GetParam();
	EXPECT_EQ(terminal::change_came_to(each.tried, {each.result, each.error}), each.change);
}

INSTANTIATE_TEST_SUITE_P(
        Calls, Changes,
        testing::Values(ChangeMade{"Made", true, 0, 0, Change::made},
                        // errno is left from an earlier call.
                        ChangeMade{"MadeWithAStaleErrno", true, 0, EIO, Change::made},
                        // Stopped by SIGTTOU, then continued.
                        ChangeMade{"StoppedFromTheBackground", true, -1, EINTR, Change::refused},
                        // An orphaned group, or SIGTTOU ignored by the kernel.
                        ChangeMade{"RefusedFromTheBackground", true, -1, EIO, Change::refused},
                        // A look found the program in the background.
                        ChangeMade{"NotTried", false, 0, 0, Change::refused},
                        ChangeMade{"NotATerminal", true, -1, ENOTTY, Change::failed},
                        ChangeMade{"BadSettings", true, -1, EINVAL, Change::failed}),
        CaseName());

// Each read of a discard of what was typed ahead, of 256 bytes at most.
struct DiscardRead {
	const char* name;
	long got;
	int error;
	std::optional<Change> discard;  // none where it reads on
};

class Discards : public testing::TestWithParam<DiscardRead> {};

TEST_P(Discards, ReadOnUntilAllIsRead)
{
	const DiscardRead& each = GetParam();
	EXPECT_EQ(terminal::discard_came_to({each.got, each.error}), each.discard);
}

INSTANTIATE_TEST_SUITE_P(
        Calls, Discards,
        testing::Values(DiscardRead{"AllItAsked", 256, 0, std::nullopt},
                        // Less than asked: the kernel may hold more back
                        // until there is room for it.
                        DiscardRead{"LessThanItAsked", 3, 0, std::nullopt},
                        DiscardRead{"NothingLeft", -1, EAGAIN, Change::made},
                        // Stopped by SIGTTIN, then continued.
                        DiscardRead{"StoppedFromTheBackground", -1, EINTR, Change::refused},
                        // SIGTTIN kept away, or an orphaned group.
                        DiscardRead{"RefusedFromTheBackground", -1, EIO, Change::refused},
                        // A hang-up.
                        DiscardRead{"EndOfInput", 0, 0, Change::failed},
                        DiscardRead{"NotATerminal", -1, EBADF, Change::failed}),
        CaseName());

// A read of nothing, with SIGTTIN let through, as a stop.
struct StopMade {
	const char* name;
	long got;
	int error;
	bool continued;
	bool passed_the_check;
	Stop stop;
};

class Stops : public testing::TestWithParam<StopMade> {};

TEST_P(Stops, AreToldByTheKernelsCheckOfARead)
{
	const StopMade& each = GetParam();
	EXPECT_EQ(terminal::stop_came_to({each.got, each.error}, each.continued), each.stop);
	EXPECT_EQ(terminal::passed_the_check({each.got, each.error}), each.passed_the_check);
}

INSTANTIATE_TEST_SUITE_P(
        Calls, Stops,
        testing::Values(StopMade{"InTheForeground", 0, 0, false, true, Stop::continued},
                        // In the foreground while another process reads the
                        // terminal: a non-blocking read cannot have its turn.
                        StopMade{"AnotherReads", -1, EAGAIN, false, true, Stop::continued},
                        StopMade{"StoppedAndContinued", -1, EINTR, true, false, Stop::continued},
                        // The first process of a pid namespace: SIGTTIN came,
                        // and did not stop it.
                        StopMade{"CannotStop", -1, EINTR, false, false, Stop::cannot_stop},
                        // SIGTTIN kept away, or an orphaned group: the kernel
                        // sent nothing.
                        StopMade{"Never", -1, EIO, false, false, Stop::never},
                        StopMade{"NeverThoughASigcontCame", -1, EIO, true, false, Stop::continued}),
        CaseName());

// The wait for input, then the read where there is something to read.
struct Waited {
	const char* name;
	int ready;
	int error;
	std::size_t pending;
	bool to_read;
	Input input;  // where there is nothing to read
};

class Waits : public testing::TestWithParam<Waited> {};

TEST_P(Waits, CallForAReadOrSayWhatCame)
{
	const Waited& each = GetParam();
	Input input = Input::bytes;
	EXPECT_EQ(terminal::something_to_read({each.ready, each.error}, each.pending, input),
	          each.to_read);
	if (!each.to_read) {
		EXPECT_EQ(input, each.input);
	}
}

INSTANTIATE_TEST_SUITE_P(
        Calls, Waits,
        testing::Values(Waited{"Readable", 1, 0, 0, true, Input::bytes},
                        Waited{"NothingWithinTheLimit", 0, 0, 0, false, Input::nothing},
                        // Fewer bytes than VMIN, which the terminal does not tell of.
                        Waited{"PendingUntold", 0, 0, 3, true, Input::bytes},
                        Waited{"ASignal", -1, EINTR, 0, false, Input::nothing},
                        Waited{"WaitingFailed", -1, EBADF, 0, false, Input::failed}),
        CaseName());

struct ReadMade {
	const char* name;
	long got;
	int error;
	Input input;
};

class Reads : public testing::TestWithParam<ReadMade> {};

TEST_P(Reads, MeanOneThingEach)
{
	EXPECT_EQ(terminal::read_came_to({GetParam().got, GetParam().error}), GetParam().input);
}

INSTANTIATE_TEST_SUITE_P(Calls, Reads,
                         testing::Values(ReadMade{"Bytes", 3, 0, Input::bytes},
                                         // Another process read them first.
                                         ReadMade{"NothingLeft", -1, EAGAIN, Input::nothing},
                                         ReadMade{"ASignal", -1, EINTR, Input::nothing},
                                         // Ctrl-D where another program set ICANON, or a hang-up.
                                         ReadMade{"EndOfInput", 0, 0, Input::gone},
                                         // From the background with SIGTTIN held off, or gone.
                                         ReadMade{"RefusedOrGone", -1, EIO, Input::gone}),
                         CaseName());

}  // namespace
