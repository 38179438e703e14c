// The key wait as a machine, fed directly: how it begins, and for each way a
// wait goes, what the console sees at each look and what each step returned,
// and the step the machine asks for next, until it ends and says why.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "case_name.hpp"
#include "key_wait.hpp"

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using terminal::Begin;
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

struct Started {
	const char* name;
	terminal::Start start;
	Begin begin;
};

class Starts : public testing::TestWithParam<Started> {};

TEST_P(Starts, BeginTheWaitAsTheyShould)
{
	const Started& each = GetParam();
	EXPECT_EQ(terminal::how_the_wait_begins(each.start), each.begin);
	if (each.start.has_a_terminal) {
		EXPECT_EQ(terminal::left_behind(each.start.job), each.begin == Begin::left_behind);
	}
}

// With a terminal or not; in the foreground or not; SIGINT and SIGQUIT
// ignored or not; the program's
// pid, 401 where it does not lead its group, 400; whether the group's leader
// and the program's parent have ended.
INSTANTIATE_TEST_SUITE_P(Starts, Starts,
                         testing::Values(

                                 // A job of an interactive shell, a terminal's first process,
                                 // expect, tmux.
                                 Started{"LeadingItsGroup",
                                         {true, true, false, {400, 400, false, false}},
                                         Begin::at_once},
                                 // Under timeout or a script's shell, which waits for
                                 // it or tells it when it ends, or a launcher that ends at once,
                                 // leaving what was typed ahead to the shell.
                                 Started{"InAGroupWhoseLeaderIsItsParent",
                                         {true, true, false, {401, 400, false, false}},
                                         Begin::after_a_moment},
                                 // Whose group's leader is outside it, and alive.
                                 Started{"InAPidNamespace",
                                         {true, true, false, {1, 0, false, false}},
                                         Begin::after_a_moment},
                                 // echo 4 1 | series: the job's first process has ended, and the
                                 // shell, the parent, waits for the program.
                                 Started{"AtTheEndOfAPipeline",
                                         {true, true, false, {401, 400, true, false}},
                                         Begin::at_once},
                                 // bash -c 'series <in & sleep 0.01': a shell without job control
                                 // that may end at once.
                                 Started{"InTheBackgroundOfAScript",
                                         {true, true, true, {401, 400, false, false}},
                                         Begin::after_a_moment},
                                 Started{"InTheBackgroundOfAScriptInAPidNamespace",
                                         {true, true, true, {2, 0, false, false}},
                                         Begin::after_a_moment},
                                 // (echo 4 1 | series) & in a script: its shell may end whether
                                 // or not the pipeline's first has.
                                 Started{"AtTheEndOfAPipelineInTheBackgroundOfAScript",
                                         {true, true, true, {401, 400, true, false}},
                                         Begin::after_a_moment},
                                 // (printf '4\n1\n' | series &), and a launcher or sh -c once they
                                 // have ended: the shell is done with the job, whether or not it
                                 // has taken the terminal back yet.
                                 Started{"LeftBehind",
                                         {true, true, true, {401, 400, true, true}},
                                         Begin::left_behind},
                                 Started{"LeftBehindByALauncher",
                                         {true, true, false, {401, 400, true, true}},
                                         Begin::left_behind},
                                 Started{"LeftBehindInTheBackground",
                                         {true, false, true, {401, 400, true, true}},
                                         Begin::left_behind},
                                 // A parent gone in a job whose first process is alive, as in
                                 // `cat | sh -c 'series <in &'`: the shell still waits for cat.
                                 Started{"ParentEndedInAJobStillRunning",
                                         {true, true, true, {401, 400, false, true}},
                                         Begin::at_once},
                                 // A job of its own is never left behind, whoever its parent is.
                                 Started{"LeadingItsGroupWithInterruptsIgnored",
                                         {true, true, true, {400, 400, false, false}},
                                         Begin::at_once},
                                 Started{"LeadingItsGroupWithItsParentEnded",
                                         {true, true, false, {400, 400, false, true}},
                                         Begin::at_once},
                                 Started{"InTheBackground",
                                         {true, false, false, {400, 400, false, false}},
                                         Begin::from_the_background},
                                 Started{"InTheBackgroundOfAScriptThatRuns",
                                         {true, false, true, {401, 400, false, false}},
                                         Begin::from_the_background},
                                 // No controlling terminal: a service, a sandbox without one.
                                 Started{"WithoutATerminal",
                                         {false, false, false, {401, 400, true, true}},
                                         Begin::without_a_terminal}),
                         CaseName());

// The console at a look: in the foreground with the wait's settings on,
// unless a change below says otherwise.
Look at(nanoseconds now)
{
	return {Owner::this_program, false, true, false, now};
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
	look.put_back_while_stopped = none_left;
	return look;
}

// What a step returned, handed to the machine before the next look.
struct Outcome {
	enum class Kind { none, change, discard, stop, read } kind = Kind::none;
	Change change = Change::made;
	Stop stop = Stop::continued;
	Input input = Input::nothing;
	std::string bytes;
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

Outcome got(Input input, std::string bytes = "")
{
	Outcome outcome;
	outcome.kind = Outcome::Kind::read;
	outcome.input = input;
	outcome.bytes = std::move(bytes);
	return outcome;
}

// Bytes read, which the machine takes to have come at the next look.
Outcome read_of(std::string bytes)
{
	return got(Input::bytes, std::move(bytes));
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
enum class Begins { in_the_foreground, in_the_background, without_a_terminal };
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

// How a wait begins in the foreground: it catches the signals first.
std::vector<Turn> caught_first(std::vector<Turn> then)
{
	std::vector<Turn> turns = {{settings_off(at(0ms)), Do::catch_signals}};
	turns.insert(turns.end(), then.begin(), then.end());
	return turns;
}

// How it begins from the background: the result is written as any write
// is, before the signals are caught.
std::vector<Turn> written_first(std::vector<Turn> then)
{
	std::vector<Turn> turns = {{in_the_background(at(0ms)), Do::write_result},
	                           {in_the_background(at(0ms)), Do::catch_signals}};
	turns.insert(turns.end(), then.begin(), then.end());
	return turns;
}

// How a wait that begins in the foreground, its own job, gets to reading.
std::vector<Turn> taken_at_once(std::vector<Turn> then)
{
	std::vector<Turn> turns = {
	        {settings_off(at(0ms)), Do::catch_signals},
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
	std::vector<Turn> turns = {{settings_off(at(0ms)), Do::catch_signals},
	                           {settings_off(at(0ms)), Do::sleep, {}, the_moment}};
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
	terminal::KeyWait wait({each.begins != Begins::without_a_terminal,
	                        each.begins == Begins::in_the_foreground,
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
			          outcome.bytes.size());
			break;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(
        Waits, KeyWaits,
        testing::Values(
                // A key alone: the wait ends once it has been quiet for 50 ms.
                Wait{"KeyAtOnce", Begins::in_the_foreground, Interrupts::as_usual, a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look, read_of("k")), reads(at(10ms), 50ms),
                                    reads(at(40ms), 20ms), ends(at(60ms), End::key)})},
                // Nothing comes: a look every tenth of a second.
                Wait{"LooksBetweenReads", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look), reads(at(a_look), a_look),
                                    reads(at(200ms), a_look, read_of("k")), reads(at(250ms), 50ms),
                                    ends(at(300ms), End::key)})},
                // More than one key in a read is a paste: half a second.
                Wait{"Paste", Begins::in_the_foreground, Interrupts::as_usual, a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look, read_of("ls\r")), reads(at(0ms), a_look),
                                    reads(at(450ms), 50ms), ends(at(500ms), End::key)})},
                // Half a key: its rest is awaited for a second.
                Wait{"HalfAKey", Begins::in_the_foreground, Interrupts::as_usual, a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look, read_of("\x1b[")),
                                    reads(at(0ms), a_look), reads(at(950ms), 50ms),
                                    ends(at(1000ms), End::key)})},
                // The discard refused by the kernel, the program stopped
                // (its settings given back) and continued by `fg` (back in
                // the foreground at the next look): the terminal is taken
                // again, and the discard made again with ICANON off.
                Wait{"DiscardRefusedThenMadeAgain", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     caught_first(
                             {{settings_off(at(0ms)), Do::take_the_terminal, changed(Change::made)},
                              {at(0ms), Do::discard_typed_ahead, discarded(Change::refused)},
                              {settings_off(at(5ms)), Do::take_the_terminal, changed(Change::made)},
                              {at(5ms), Do::discard_typed_ahead, discarded(Change::made)},
                              {at(5ms), Do::write_result},
                              reads(at(5ms), a_look)})},
                // Refused, and another group has the terminal at the next
                // look (`bg`): the result is written as from the background,
                // and the wait stops; brought back, it takes the terminal,
                // but what has come since the result is no longer discarded.
                Wait{"DiscardRefusedThenInTheBackground", Begins::in_the_foreground,
                     Interrupts::as_usual, a_job_of_its_own,
                     caught_first(
                             {{settings_off(at(0ms)), Do::take_the_terminal, changed(Change::made)},
                              {at(0ms), Do::discard_typed_ahead, discarded(Change::refused)},
                              {in_the_background(at(5ms)), Do::write_result},
                              {in_the_background(at(5ms)), Do::stop, stopped(Stop::continued)},
                              {settings_off(at(9ms)), Do::take_the_terminal, changed(Change::made)},
                              reads(at(9ms), a_look)})},
                // A discard that fails cannot be helped: the result follows.
                Wait{"DiscardFailed", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     caught_first({{settings_off(at(0ms)), Do::take_the_terminal,
                                    changed(Change::made)},
                                   {at(0ms), Do::discard_typed_ahead, discarded(Change::failed)},
                                   {at(0ms), Do::write_result},
                                   reads(at(0ms), a_look)})},
                // A take refused by the kernel: taken again, not given up,
                // before the result in the foreground, and after it where
                // the program is in the background meanwhile.
                Wait{"TakeRefusedThenTakenAgain", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     caught_first({{settings_off(at(0ms)), Do::take_the_terminal,
                                    changed(Change::refused)},
                                   {settings_off(at(5ms)), Do::take_the_terminal,
                                    changed(Change::refused)},
                                   {settings_off(at(9ms)), Do::take_the_terminal,
                                    changed(Change::made)},
                                   {at(9ms), Do::discard_typed_ahead, discarded(Change::made)},
                                   {at(9ms), Do::write_result},
                                   reads(at(9ms), a_look)})},
                Wait{"TakeRefusedThenInTheBackground", Begins::in_the_foreground,
                     Interrupts::as_usual, a_job_of_its_own,
                     caught_first({{settings_off(at(0ms)), Do::take_the_terminal,
                                    changed(Change::refused)},
                                   {in_the_background(at(5ms)), Do::write_result},
                                   {in_the_background(at(5ms)), Do::stop, stopped(Stop::continued)},
                                   {settings_off(at(9ms)), Do::take_the_terminal,
                                    changed(Change::made)},
                                   reads(at(9ms), a_look)})},
                // A change that fails in the foreground cannot be helped.
                Wait{"TakeFailed", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     caught_first({{settings_off(at(0ms)), Do::take_the_terminal,
                                    changed(Change::failed)},
                                   {settings_off(at(0ms)), Do::discard_typed_ahead,
                                    discarded(Change::made)},
                                   {settings_off(at(0ms)), Do::write_result},
                                   ends(settings_off(at(0ms)), End::settings_cannot_be_put_on)})},
                // Started in the background: the result is written first;
                // it stops until brought to the foreground, then takes the
                // terminal.
                Wait{"FromTheBackground", Begins::in_the_background, Interrupts::as_usual,
                     a_job_of_its_own,
                     written_first(
                             {{in_the_background(at(0ms)), Do::stop, stopped(Stop::continued)},
                              {in_the_background(at(1ms)), Do::stop, stopped(Stop::continued)},
                              {settings_off(at(2ms)), Do::take_the_terminal, changed(Change::made)},
                              reads(at(2ms), a_look)})},
                Wait{"BroughtToTheForegroundBeforeTheStop", Begins::in_the_background,
                     Interrupts::as_usual, a_job_of_its_own,
                     written_first({{in_the_background(at(0ms)), Do::stop,
                                     stopped(Stop::continued)},
                                    {settings_off(at(0ms)), Do::take_the_terminal}})},
                // Where the kernel sends nothing (SIGTTIN ignored or held
                // off, an orphaned group), nothing can continue it.
                Wait{"NeverToBeInTheForeground", Begins::in_the_background, Interrupts::as_usual,
                     a_job_of_its_own,
                     written_first({{in_the_background(at(0ms)), Do::stop, stopped(Stop::never)},
                                    ends(in_the_background(at(0ms)),
                                         End::never_in_the_foreground)})},
                // The first process of a pid namespace cannot stop: it looks
                // again a tenth of a second later.
                Wait{"CannotStop", Begins::in_the_background, Interrupts::as_usual,
                     a_job_of_its_own,
                     written_first(
                             {{in_the_background(at(0ms)), Do::stop, stopped(Stop::cannot_stop)},
                              {in_the_background(at(0ms)), Do::sleep, {}, a_look},
                              {in_the_background(at(a_look)), Do::stop, stopped(Stop::cannot_stop)},
                              {in_the_background(at(a_look)), Do::sleep, {}, a_look},
                              {settings_off(at(200ms)), Do::take_the_terminal}})},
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
                     {{in_the_background(at(0ms)), Do::write_result},
                      ends(in_the_background(at(0ms)), End::left_behind)}},
                Wait{"LeftBehindDuringTheWait", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look),
                                    ends(left_behind(at(a_look)), End::left_behind)})},
                // Even with a key half read, and even stopped.
                Wait{"LeftBehindWithAKeyHalfRead", Begins::in_the_foreground, Interrupts::as_usual,
                     a_job_of_its_own,
                     taken_at_once({reads(at(0ms), a_look, read_of("\x1b")),
                                    ends(left_behind(at(10ms)), End::left_behind)})},
                Wait{"LeftBehindWhileInTheBackground", Begins::in_the_background,
                     Interrupts::as_usual, a_job_of_its_own,
                     written_first(
                             {{in_the_background(at(0ms)), Do::stop, stopped(Stop::cannot_stop)},
                              ends(left_behind(in_the_background(at(0ms))), End::left_behind)})},
                // Started by a shell without job control that may take the
                // terminal back: nothing is touched or written for the
                // moment, however often the sleep is cut short; then the
                // terminal is taken, what was typed ahead discarded and the
                // result written.
                Wait{"AfterAMoment", Begins::in_the_foreground, Interrupts::ignored, in_another_job,
                     after_the_moment({{settings_off(at(30ms)), Do::sleep, {}, 45ms}},
                                      {reads(at(the_moment), a_look, read_of("k")),
                                       reads(at(90ms), 50ms), ends(at(140ms), End::key)})},
                // The shell ends within the moment, leaving the program
                // behind: it writes the result and touches nothing.
                Wait{"LeftBehindWithinTheMoment", Begins::in_the_foreground, Interrupts::ignored,
                     in_another_job,
                     caught_first({{settings_off(at(0ms)), Do::sleep, {}, the_moment},
                                   {left_behind(settings_off(at(1ms))), Do::write_result},
                                   ends(left_behind(settings_off(at(1ms))), End::left_behind)})},
                // Another group has the terminal once the moment is over:
                // the result is written, and the wait stops.
                Wait{"MomentOverInTheBackground", Begins::in_the_foreground, Interrupts::ignored,
                     in_another_job,
                     caught_first({{settings_off(at(0ms)), Do::sleep, {}, the_moment},
                                   {in_the_background(at(the_moment)), Do::write_result},
                                   {in_the_background(at(the_moment)), Do::stop,
                                    stopped(Stop::continued)},
                                   {settings_off(at(80ms)), Do::take_the_terminal,
                                    changed(Change::made)},
                                   reads(at(80ms), a_look)})},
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
                     after_the_moment({}, {reads(at(the_moment), a_look, read_of("k")),
                                           reads(at(76ms), 50ms)})},
                Wait{"LeftBehindByALauncherWithinTheMoment", Begins::in_the_foreground,
                     Interrupts::as_usual, in_another_job,
                     caught_first({{settings_off(at(0ms)), Do::sleep, {}, the_moment},
                                   {left_behind(settings_off(at(2ms))), Do::write_result},
                                   ends(left_behind(settings_off(at(2ms))), End::left_behind)})},
                // No terminal to wait on: the result, then the end.
                Wait{"WithoutATerminal",
                     Begins::without_a_terminal,
                     Interrupts::as_usual,
                     left,
                     {{hung_up(at(0ms)), Do::write_result},
                      ends(hung_up(at(0ms)), End::no_terminal)}},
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

}  // namespace
