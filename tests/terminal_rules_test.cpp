// The key wait's rules for the terminal, fed directly: what each call came
// to, whose the terminal is, whether the job is over, and what the wait gives
// back of the four settings it changes, whatever other programs did to the
// terminal meanwhile.

#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "case_name.hpp"
#include "settings_changes.hpp"
#include "terminal_rules.hpp"

namespace {

using terminal::Input;
using terminal::Owner;
using terminal::Stop;

struct Groups {
	const char* name;
	pid_t terminal_group;  // as tcgetpgrp() returns it
	pid_t own_group;       // as getpgrp() does
	Owner owner;
};

class Owners : public testing::TestWithParam<Groups> {};

TEST_P(Owners, AreToldFromTheGroups)
{
	EXPECT_EQ(terminal::owner(GetParam().terminal_group, GetParam().own_group),
	          GetParam().owner);
}

INSTANTIATE_TEST_SUITE_P(
        Groups, Owners,
        testing::Values(Groups{"SameGroup", 400, 400, Owner::this_program},
                        Groups{"AnotherGroup", 300, 400, Owner::another_group},
                        Groups{"HungUp", -1, 400, Owner::nobody},
                        Groups{"HungUpInAPidNamespace", -1, 0, Owner::nobody},
                        // A group outside the program's pid namespace has no number.
                        Groups{"TerminalsGroupOutsideTheNamespace", 0, 400, Owner::unknown},
                        Groups{"OwnGroupOutsideTheNamespace", 7, 0, Owner::unknown},
                        Groups{"BothOutside", 0, 0, Owner::unknown}),
        CaseName());

// What each call came to, from its result and errno.
struct ChangeMade {
	const char* name;
	bool tried;
	int result;
	int error;
	terminal::Change change;
};

class Changes : public testing::TestWithParam<ChangeMade> {};

TEST_P(Changes, AreMadeRefusedOrFailed)
{
	const ChangeMade& each = GetParam();
	EXPECT_EQ(terminal::change_came_to(each.tried, {each.result, each.error}), each.change);
}

INSTANTIATE_TEST_SUITE_P(
        Calls, Changes,
        testing::Values(
                ChangeMade{"Made", true, 0, 0, terminal::Change::made},
                // errno is left from an earlier call.
                ChangeMade{"MadeWithAStaleErrno", true, 0, EIO, terminal::Change::made},
                // Stopped by SIGTTOU, then continued.
                ChangeMade{"StoppedFromTheBackground", true, -1, EINTR, terminal::Change::refused},
                // An orphaned group, or SIGTTOU ignored by the kernel.
                ChangeMade{"RefusedFromTheBackground", true, -1, EIO, terminal::Change::refused},
                // A look found the program in the background.
                ChangeMade{"NotTried", false, 0, 0, terminal::Change::refused},
                ChangeMade{"NotATerminal", true, -1, ENOTTY, terminal::Change::failed},
                ChangeMade{"BadSettings", true, -1, EINVAL, terminal::Change::failed}),
        CaseName());

// Each read of a discard of what was typed ahead, of 256 bytes at most.
struct DiscardRead {
	const char* name;
	long got;
	int error;
	std::optional<terminal::Change> discard;  // none where it reads on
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
                        DiscardRead{"NothingLeft", -1, EAGAIN, terminal::Change::made},
                        // Stopped by SIGTTIN, then continued.
                        DiscardRead{"StoppedFromTheBackground", -1, EINTR,
                                    terminal::Change::refused},
                        // SIGTTIN kept away, or an orphaned group.
                        DiscardRead{"RefusedFromTheBackground", -1, EIO, terminal::Change::refused},
                        // A hang-up.
                        DiscardRead{"EndOfInput", 0, 0, terminal::Change::failed},
                        DiscardRead{"NotATerminal", -1, EBADF, terminal::Change::failed}),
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

// The job as the console sees it, at the look: the program's pid, 401 where
// it does not lead its group, 400; the leader as kill() and /proc show it;
// the parent now, and when the program started, 300 unless said; whether the
// parent is in another session; whether a forebear in its group was handed
// over.
struct SeenJob {
	const char* name;
	terminal::JobAsSeen seen;
	bool leader_ended;
	bool parent_ended;
};

class SeenJobs : public testing::TestWithParam<SeenJob> {};

TEST_P(SeenJobs, TellWhatHasEnded)
{
	const SeenJob& each = GetParam();
	const terminal::Job job = terminal::job_of(each.seen);
	EXPECT_EQ(job.own_pid, each.seen.own_pid);
	EXPECT_EQ(job.own_group, each.seen.own_group);
	EXPECT_EQ(job.group_leader_has_ended, each.leader_ended);
	EXPECT_EQ(job.parent_has_ended, each.parent_ended);
}

constexpr auto alive = terminal::Leader::alive;
constexpr auto ended = terminal::Leader::ended;

INSTANTIATE_TEST_SUITE_P(
        Jobs, SeenJobs,
        testing::Values(
                SeenJob{"AllAlive", {401, 400, alive, 300, 300, false, false}, false, false},
                SeenJob{"LeaderAZombie", {401, 400, ended, 300, 300, false, false}, true, false},
                SeenJob{"LeaderGone", {401, 400, ended, 300, 300, false, false}, true, false},
                // Handed to another parent since it started.
                SeenJob{"ParentEnded", {401, 400, alive, 1, 300, false, false}, false, true},
                // Handed over before the wait began, to one outside its
                // session, as a launcher that ended during the dialogue.
                SeenJob{"ParentInAnotherSession",
                        {401, 400, alive, 1, 1, true, false},
                        false,
                        true},
                // A parent that led the group has ended with it, even while
                // /proc still shows it alive, or it cannot be seen.
                SeenJob{"ParentThatLedTheGroupEnded",
                        {401, 400, alive, 1, 400, false, false},
                        true,
                        true},
                SeenJob{"ParentThatLedTheGroupAlive",
                        {401, 400, alive, 400, 400, false, false},
                        false,
                        false},
                // A parent that did not lead the group tells nothing of the leader.
                SeenJob{"ParentEndedLeaderAlive",
                        {401, 400, alive, 1, 300, false, false},
                        false,
                        true},
                // The job's first has ended, and with it the subshell
                // between it and the program was handed over, as in
                // `sh -c '(series <in; true) & sleep 1'`.
                SeenJob{"ForebearHandedOver", {401, 400, ended, 402, 402, false, true}, true, true},
                // The first of a pipeline that goes on, `echo | (series; true)`:
                // the subshell is still the shell's.
                SeenJob{"FirstOfAPipelineEnded",
                        {401, 400, ended, 402, 402, false, false},
                        true,
                        false},
                // The first process of a pid namespace: its parent, outside,
                // has no number, now as at the start.
                SeenJob{"FirstOfAPidNamespace", {1, 0, alive, 0, 0, false, false}, false, false}),
        CaseName());

// The end of the group's leader, 400, told at once, for a program 401 whose
// parent was 300 as it started.
struct LeadersEnd {
	const char* name;
	pid_t parent;
	pid_t parent_group;
	bool may_end_the_job;
};

class LeadersEnds : public testing::TestWithParam<LeadersEnd> {};

TEST_P(LeadersEnds, GiveTheSettingsBackWhereTheJobMayBeOver)
{
	const LeadersEnd& each = GetParam();
	EXPECT_EQ(terminal::leaders_end_may_end_the_job(each.parent, 300, each.parent_group, 400),
	          each.may_end_the_job);
}

INSTANTIATE_TEST_SUITE_P(Jobs, LeadersEnds,
                         testing::Values(
                                 // `echo 4 1 | series`: the shell waits on for the program.
                                 LeadersEnd{"PipelineOfTheShell", 300, 300, false},
                                 // `sh -c '(series <in; true) & sleep 1'`: a subshell of the job.
                                 LeadersEnd{"ParentInTheGroup", 300, 400, true},
                                 // Handed over: the parent that started it has ended.
                                 LeadersEnd{"ParentEnded", 1, 1, true},
                                 // In a pid namespace whose parent is outside.
                                 LeadersEnd{"ParentOutside", 0, 0, true}),
                         CaseName());

struct LeaderSeen {
	const char* name;
	int kill_result;
	int kill_error;
	char state;
	terminal::Leader leader;
};

class LeadersSeen : public testing::TestWithParam<LeaderSeen> {};

TEST_P(LeadersSeen, AreToldFromKillAndProc)
{
	const LeaderSeen& each = GetParam();
	EXPECT_EQ(terminal::leader_as_seen({each.kill_result, each.kill_error}, each.state),
	          each.leader);
}

INSTANTIATE_TEST_SUITE_P(Leaders, LeadersSeen,
                         testing::Values(LeaderSeen{"Running", 0, 0, 'R', alive},
                                         LeaderSeen{"Sleeping", 0, 0, 'S', alive},
                                         LeaderSeen{"Stopped", 0, 0, 'T', alive},
                                         LeaderSeen{"AZombie", 0, 0, 'Z', ended},
                                         // /proc could not be read: nothing says it ended.
                                         LeaderSeen{"StateUnread", 0, 0, 0, alive},
                                         LeaderSeen{"NoSuchProcess", -1, ESRCH, 0, ended},
                                         // Another user's: it exists.
                                         LeaderSeen{"NotPermitted", -1, EPERM, 0, alive}),
                         CaseName());

// What the handlers note, taken by the wait in between: each signal once, the
// lowest first, and a SIGCONT dropping the stops noted before it.
struct Noted {
	const char* name;
	std::vector<int> events;  // a signal that came, or 0 where the wait takes one
	std::vector<int> taken;   // what each take gave, 0 where nothing was left
};

class SignalsNoted : public testing::TestWithParam<Noted> {};

TEST_P(SignalsNoted, AreTakenAsTheKernelWouldDeliverThem)
{
	terminal::SignalsCome come;
	std::vector<int> taken;
	for (const int event : GetParam().events) {
		if (event == 0)
			taken.push_back(come.take());
		else
			come.came(event);
	}
	EXPECT_EQ(taken, GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(
        Signals, SignalsNoted,
        testing::Values(Noted{"One", {SIGTERM, 0, 0}, {SIGTERM, 0}},
                        Noted{"EachOnce", {SIGINT, SIGINT, 0, 0}, {SIGINT, 0}},
                        Noted{"LowestFirst",
                              {SIGTTIN, SIGTSTP, SIGTERM, 0, 0, 0, 0},
                              {SIGTERM, SIGTSTP, SIGTTIN, 0}},
                        // Ctrl-Z came just before the read that brought
                        // SIGTTIN; `fg` continues the program from the first
                        // stop, and the second is gone.
                        Noted{"SigcontDropsTheStopsBeforeIt",
                              {SIGTSTP, SIGTTIN, 0, SIGCONT, 0},
                              {SIGTSTP, 0}},
                        Noted{"SigcontKeepsTheOthers",
                              {SIGTERM, SIGTTOU, SIGURG, SIGCONT, 0, 0, 0},
                              {SIGTERM, SIGURG, 0}},
                        Noted{"StopAfterASigcont", {SIGCONT, SIGTSTP, 0}, {SIGTSTP}},
                        // Counted apart, and nothing to act on.
                        Noted{"SigcontItself", {SIGCONT, 0}, {0}}),
        CaseName());

// Ignored or blocked, each alone or both; the handler a program was given
// does not keep a signal away.
struct SignalAtStart {
	const char* name;
	void (*handler)(int);
	bool blocked;
	bool kept_away;
};

void some_handler(int /*sig*/) {}

class SignalsAtStart : public testing::TestWithParam<SignalAtStart> {};

TEST_P(SignalsAtStart, AreKeptAwayIgnoredOrBlocked)
{
	const SignalAtStart& each = GetParam();
	struct sigaction action {};
	action.sa_handler = each.handler;
	sigset_t mask;
	sigemptyset(&mask);
	sigaddset(&mask, SIGQUIT);
	if (each.blocked)
		sigaddset(&mask, SIGINT);
	EXPECT_EQ(terminal::kept_away(action, mask, SIGINT), each.kept_away);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalsAtStart,
                         testing::Values(SignalAtStart{"Default", SIG_DFL, false, false},
                                         SignalAtStart{"Ignored", SIG_IGN, false, true},
                                         SignalAtStart{"Blocked", SIG_DFL, true, true},
                                         SignalAtStart{"IgnoredAndBlocked", SIG_IGN, true, true},
                                         SignalAtStart{"Handled", some_handler, false, false},
                                         SignalAtStart{"HandledAndBlocked", some_handler, true,
                                                       true}),
                         CaseName());

// With VTIME 0 the terminal tells of input only once VMIN bytes have come.
struct ReadSettings {
	const char* name;
	cc_t vmin;
	cc_t vtime;
	bool each_byte;
};

class ReadsSet : public testing::TestWithParam<ReadSettings> {};

TEST_P(ReadsSet, TellOfEachByteOrOnlyOfVmin)
{
	termios mode{};
	mode.c_cc[VMIN] = GetParam().vmin;
	mode.c_cc[VTIME] = GetParam().vtime;
	EXPECT_EQ(terminal::tells_of_each_byte(mode), GetParam().each_byte);
}

INSTANTIATE_TEST_SUITE_P(Settings, ReadsSet,
                         testing::Values(ReadSettings{"TheWaits", 1, 0, true},
                                         ReadSettings{"NoMinimum", 0, 0, true},
                                         ReadSettings{"NoMinimumATimer", 0, 5, true},
                                         ReadSettings{"MinTwo", 2, 0, false},
                                         ReadSettings{"MinFive", 5, 0, false},
                                         ReadSettings{"MinFiveATimer", 5, 1, true},
                                         ReadSettings{"MinMost", 255, 0, false}),
                         CaseName());

// The state letter of a /proc/PID/stat line follows the last parenthesis,
// then the parent and the group: a command's name may hold parentheses and
// blanks of its own.
struct StatLine {
	const char* name;
	std::string line;
	char state;
	pid_t parent;
	pid_t group;
};

class ProcessStats : public testing::TestWithParam<StatLine> {};

TEST_P(ProcessStats, AreReadAfterTheName)
{
	const terminal::ProcessStat seen = terminal::process_stat(GetParam().line);
	EXPECT_EQ(seen.state, GetParam().state);
	EXPECT_EQ(seen.parent, GetParam().parent);
	EXPECT_EQ(seen.group, GetParam().group);
}

INSTANTIATE_TEST_SUITE_P(
        Lines, ProcessStats,
        testing::Values(
                StatLine{"Zombie", "4242 (bash) Z 1 4242 4242 34816 -1", 'Z', 1, 4242},
                StatLine{"Sleeping", "4242 (bash) S 300 400 4242 34816 -1", 'S', 300, 400},
                StatLine{"NameWithAParenthesisAndAState", "4242 (x) S y) Z 1 4242", 'Z', 1, 4242},
                StatLine{"NameThatLooksLikeAZombie", "4242 (a) Z (b) R 1 4242", 'R', 1, 4242},
                StatLine{"NameOfParentheses", "4242 ()) Z 1 7 8", 'Z', 1, 7},
                // Outside the pid namespace: no number.
                StatLine{"ParentOutside", "1 (init) S 0 0 0", 'S', 0, 0},
                StatLine{"CutAfterTheParent", "4242 (bash) S 1", 'S', 0, 0},
                StatLine{"CutAfterTheState", "4242 (bash) S", 'S', 0, 0},
                StatLine{"NoDigits", "4242 (bash) S x 4242", 'S', 0, 0},
                StatLine{"CutAfterTheName", "4242 (bash)", 0, 0, 0},
                StatLine{"CutAfterTheBlank", "4242 (bash) ", 0, 0, 0},
                StatLine{"Empty", "", 0, 0, 0}),
        CaseName());

// A terminal as a shell leaves it for a program.
termios cooked()
{
	termios mode{};
	mode.c_iflag = ICRNL | IXON;
	mode.c_oflag = OPOST | ONLCR;
	mode.c_cflag = CS8 | CREAD;
	mode.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | IEXTEN;
	mode.c_cc[VINTR] = 3;
	mode.c_cc[VMIN] = 1;
	mode.c_cc[VTIME] = 0;
	cfsetispeed(&mode, B38400);
	cfsetospeed(&mode, B38400);
	return mode;
}

using Change = void (*)(termios&);

// Settings are the same only where every field is: a difference in any one
// field, its flags, one control character or a speed, makes them differ.
struct Difference {
	const char* name;
	Change change;  // none: the same settings
};

class SameSettings : public testing::TestWithParam<Difference> {};

TEST_P(SameSettings, DifferInAnyField)
{
	termios changed = cooked();
	if (GetParam().change)
		GetParam().change(changed);
	EXPECT_EQ(terminal::same_settings(cooked(), changed), GetParam().change == nullptr);
	EXPECT_EQ(terminal::same_settings(changed, cooked()), GetParam().change == nullptr);
}

INSTANTIATE_TEST_SUITE_P(
        Fields, SameSettings,
        testing::Values(
                Difference{"None", nullptr}, Difference{"InputFlag", no_flow_control},
                Difference{"OutputFlag", [](termios& mode) { mode.c_oflag &= ~tcflag_t{ONLCR}; }},
                Difference{"ControlFlag", [](termios& mode) { mode.c_cflag |= tcflag_t{PARENB}; }},
                Difference{"LocalFlag", [](termios& mode) { mode.c_lflag &= ~tcflag_t{ECHOCTL}; }},
                Difference{"EndOfFileCharacter", [](termios& mode) { mode.c_cc[VEOF] = 4; }},
                Difference{"InputSpeed", [](termios& mode) { cfsetispeed(&mode, B9600); }},
                Difference{"OutputSpeed", [](termios& mode) { cfsetospeed(&mode, B9600); }}),
        CaseName());

// What happens to the terminal, in turn.
struct Event {
	enum Kind {
		taken,    // the wait puts its four on
		changed,  // another program changes the terminal
		given,    // the wait gives back, as on a stop
		lost,     // a shell has the terminal with settings not to the letter the wait's
	} kind;
	Change change = nullptr;
};

const Event take{Event::taken};
const Event give_back{Event::given};
const Event lose{Event::lost};

Event change(Change how)
{
	return Event{Event::changed, how};
}

struct History {
	const char* name;
	std::vector<Event> events;
	Change expected;  // applied to the cooked terminal the wait began with
};

class Histories : public testing::TestWithParam<History> {};

// The wait gives back at the end of every history, and the terminal is then
// as expected.
TEST_P(Histories, LeaveTheTerminalAsTheRuleSays)
{
	termios terminal = cooked();
	terminal::KeySettings settings;
	const auto give = [&] {
		terminal = settings.given_back(terminal);
		settings.released(terminal);
	};
	for (const Event& event : GetParam().events) {
		switch (event.kind) {
		case Event::taken:
			terminal = settings.put_on(terminal);
			EXPECT_EQ(terminal.c_lflag & (ICANON | ECHO), 0U);
			EXPECT_EQ(terminal.c_cc[VMIN], 1);
			EXPECT_EQ(terminal.c_cc[VTIME], 0);
			settings.are_now(terminal);
			break;
		case Event::changed:
			event.change(terminal);
			break;
		case Event::given:
			give();
			break;
		case Event::lost:
			settings.released(terminal);
			break;
		}
	}
	give();
	termios expected = cooked();
	if (GetParam().expected)
		GetParam().expected(expected);
	EXPECT_EQ(describe(terminal), describe(expected));
}

INSTANTIATE_TEST_SUITE_P(
        Settings, Histories,
        testing::Values(
                History{"Untouched", {take}, nullptr},
                History{"OtherFlagChanged", {take, change(no_flow_control)}, no_flow_control},
                // Another program changes one of the four: that one stays.
                History{"MinChanged", {take, change(min_0)}, min_0},
                History{"TimeChanged", {take, change(time_5)}, time_5},
                History{"CanonicalOn", {take, change(canonical)}, nullptr},
                History{"EchoOn", {take, change(echo_on)}, nullptr},
                // ... and the wait puts its own on again, after a stop it could
                // not see: the other's value is still the one given back.
                History{"MinChangedThenTakenAgain", {take, change(min_0), take}, min_0},
                History{"TimeChangedThenTakenAgain", {take, change(time_5), take}, time_5},
                History{"EchoOnThenTakenAgain", {take, change(echo_on), take}, nullptr},
                History{"EchoBackOffAsTheWaitHadIt",
                        {take, change(echo_on), change(echo_off)},
                        nullptr},
                // Stopped: given back, then a shell sets its own, then taken again.
                History{"StoppedThenTakenAgain", {take, give_back, take}, nullptr},
                History{"StoppedAndEchoTurnedOff",
                        {take, give_back, change(echo_off), take},
                        echo_off},
                History{"StoppedAndALineEditorOn",
                        {take, give_back, change(line_editor), take},
                        line_editor},
                History{"StoppedAndMinChanged",
                        {take, give_back, change(min_0), take, change(no_flow_control)},
                        [](termios& mode) {
	                        min_0(mode);
	                        no_flow_control(mode);
                        }},
                // A shell took the terminal with its line editor's settings,
                // whose ICANON and ECHO are the wait's: they are the shell's.
                History{"LostToALineEditor", {take, change(line_editor), lose}, line_editor},
                History{"LostToALineEditorThenTakenAgain",
                        {take, change(line_editor), lose, take},
                        line_editor},
                // Given back, the wait touches nothing more, whatever comes.
                History{"GivenBackThenEchoOff", {take, give_back, change(echo_off)}, echo_off}),
        CaseName());

// Continued while it has the terminal, the wait puts its own on again only
// where none of the settings it changed has its value any more.
struct Continued {
	const char* name;
	Change change;  // by another program, before SIGCONT
	bool none_left;
};

class AfterSigcont : public testing::TestWithParam<Continued> {};

TEST_P(AfterSigcont, TheWaitTellsWhetherItsSettingsAreGone)
{
	terminal::KeySettings settings;
	termios terminal = settings.put_on(cooked());
	settings.are_now(terminal);
	GetParam().change(terminal);
	EXPECT_EQ(settings.none_left(terminal), GetParam().none_left);
}

INSTANTIATE_TEST_SUITE_P(Changes, AfterSigcont,
                         testing::Values(Continued{"Nothing", [](termios&) {}, false},
                                         Continued{"MinChanged", min_0, false},
                                         Continued{"TimeChanged", time_5, false},
                                         Continued{"CanonicalOn", canonical, false},
                                         Continued{"EchoOn", echo_on, false},
                                         Continued{"ACookedTerminal",
                                                   [](termios& mode) { mode = cooked(); }, true},
                                         Continued{"CanonicalAndEchoOn",
                                                   [](termios& mode) {
	                                                   canonical(mode);
	                                                   echo_on(mode);
                                                   },
                                                   true}),
                         CaseName());

}  // namespace
