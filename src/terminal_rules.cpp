/*
 * Turns the results of system calls into the answers that KeyWait decides by, and works out which
 * terminal settings to put on and give back. Nothing here makes those calls: results, error
 * numbers and termios values come in as arguments. KeySettings carries state from call to call:
 * put_on() notes what to restore and builds the mode to set, are_now() records the mode that took
 * effect, given_back() builds the mode to restore, and released() makes the terminal's present
 * values the new baseline.
 */
#include "terminal_rules.hpp"

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace terminal {

namespace {

// The four settings, each a bit of a mask: a flag of c_lflag, or a
// character of c_cc.
struct Setting {
	tcflag_t flag;
	int character;
};
// The index is the bit in every mask here: ICANON 1, ECHO 2, VMIN 4, VTIME 8, so all_four is 15. A
// character of -1 marks an entry as a flag.
constexpr Setting the_four[] = {{ICANON, -1}, {ECHO, -1}, {0, VMIN}, {0, VTIME}};
constexpr unsigned all_four = (1U << std::size(the_four)) - 1;
constexpr tcflag_t key_flags = ICANON | ECHO;

bool same(const Setting& setting, const termios& a, const termios& b)
{
	return setting.character < 0 ? ((a.c_lflag ^ b.c_lflag) & setting.flag) == 0
	                             : a.c_cc[setting.character] == b.c_cc[setting.character];
}

// Those of the four that differ between a and b.
unsigned differing(const termios& a, const termios& b)
{
	unsigned mask = 0;
	for (unsigned k = 0; k < std::size(the_four); ++k)
		if (!same(the_four[k], a, b))
			mask |= 1U << k;
	return mask;
}

// Copies those of the four in `which` from `from` into `to`.
void copy(unsigned which, const termios& from, termios& to)
{
	for (unsigned k = 0; k < std::size(the_four); ++k) {
		if ((which & (1U << k)) == 0)
			continue;
		const Setting& setting = the_four[k];
		if (setting.character < 0)
			to.c_lflag = (to.c_lflag & ~setting.flag) | (from.c_lflag & setting.flag);
		else
			to.c_cc[setting.character] = from.c_cc[setting.character];
	}
}

}  // namespace

Owner owner(pid_t terminal_group, pid_t own_group)
{
	if (terminal_group < 0)
		return Owner::nobody;
	if (terminal_group == 0 || own_group == 0)
		return Owner::unknown;
	return terminal_group == own_group ? Owner::this_program : Owner::another_group;
}

Change change_came_to(bool tried, Answer change)
{
	if (!tried)
		return Change::refused;
	if (change.result == 0)
		return Change::made;
	// These two errors can come from being in the background, so KeyWait takes the terminal again
	// later; a failed take can end its wait.
	return change.error == EINTR || change.error == EIO ? Change::refused : Change::failed;
}

std::optional<Change> discard_came_to(Answer read)
{
	// Bytes were dropped but more may be there, so there is no outcome yet: only EAGAIN shows that
	// the input is empty.
	if (read.result > 0)
		return std::nullopt;
	if (read.result < 0 && read.error == EAGAIN)
		return Change::made;
	return read.result < 0 && (read.error == EINTR || read.error == EIO) ? Change::refused
	                                                                     : Change::failed;
}

bool passed_the_check(Answer read)
{
	return read.result == 0 || (read.result < 0 && read.error == EAGAIN);
}

Stop stop_came_to(Answer read, bool continued)
{
	if (passed_the_check(read) || continued)
		return Stop::continued;
	return read.error == EINTR ? Stop::cannot_stop : Stop::never;
}

bool something_to_read(Answer ready, std::size_t pending, Input& input)
{
	if (ready.result > 0 || (ready.result == 0 && pending > 0))
		return true;
	// `input` is set only when false is returned.
	input = ready.result < 0 && ready.error != EINTR ? Input::failed : Input::nothing;
	return false;
}

Input read_came_to(Answer read)
{
	if (read.result > 0)
		return Input::bytes;
	if (read.result < 0 && (read.error == EAGAIN || read.error == EINTR))
		return Input::nothing;
	return Input::gone;
}

Leader leader_as_seen(Answer kill, char state)
{
	// Any error but ESRCH, such as EPERM, still shows that the process exists. A zombie accepts
	// the signal too, so only its state tells that it has ended.
	if (kill.result != 0)
		return kill.error == ESRCH ? Leader::ended : Leader::alive;
	return state == 'Z' ? Leader::ended : Leader::alive;
}

Job job_of(const JobAsSeen& seen)
{
	const bool parent_has_ended = seen.parent != seen.parent_at_start ||
	                              seen.parent_in_another_session || seen.forebear_handed_over;
	const bool parent_led_the_group =
	        seen.parent_at_start > 0 && seen.own_group == seen.parent_at_start;
	return {seen.own_pid, seen.own_group,
	        seen.leader != Leader::alive || (parent_has_ended && parent_led_the_group),
	        parent_has_ended};
}

bool leads_its_group(const Job& job)
{
	return job.own_group == job.own_pid;
}

bool left_behind(const Job& job)
{
	return !leads_its_group(job) && job.group_leader_has_ended && job.parent_has_ended;
}

bool leaders_end_may_end_the_job(pid_t parent, pid_t parent_at_start, pid_t parent_group,
                                 pid_t own_group)
{
	return parent <= 0 || parent != parent_at_start || parent_group == own_group;
}

bool is_stop(int sig)
{
	return std::find(std::begin(stop_signals), std::end(stop_signals), sig) !=
	       std::end(stop_signals);
}

void SignalsCome::came(int sig)
{
	// SIGCONT cancels the stops noted before it and is not noted itself, so take() never returns
	// it.
	if (sig == SIGCONT) {
		for (const int stop : stop_signals)
			came_[stop] = 0;
	} else if (sig > 0 && sig < NSIG) {
		came_[sig] = 1;
	}
}

int SignalsCome::take()
{
	for (int sig = 1; sig < NSIG; ++sig) {
		if (came_[sig] != 0) {
			came_[sig] = 0;
			return sig;
		}
	}
	return 0;
}

bool kept_away(const struct sigaction& action_at_start, const sigset_t& mask_at_start, int sig)
{
	return action_at_start.sa_handler == SIG_IGN || sigismember(&mask_at_start, sig) == 1;
}

bool tells_of_each_byte(const termios& mode)
{
	// With VMIN above 1 and VTIME 0, input may not be reported until VMIN bytes are there.
	return mode.c_cc[VMIN] <= 1 || mode.c_cc[VTIME] != 0;
}

ProcessStat process_stat(std::string_view stat)
{
	// The name may itself hold blanks and parentheses, so the last ')' ends it: "7 (a) b) S 5 7"
	// gives state S, parent 5, group 7.
	const auto name_end = stat.rfind(')');
	if (name_end == std::string_view::npos || name_end + 2 >= stat.size() ||
	    stat[name_end + 1] != ' ')
		return {0, 0, 0};
	ProcessStat seen{stat[name_end + 2], 0, 0};
	// The state, then the parent and the group, each after one blank.
	std::string_view rest = stat.substr(name_end + 3);
	for (pid_t* field : {&seen.parent, &seen.group}) {
		if (rest.empty() || rest.front() != ' ')
			return {seen.state, 0, 0};
		rest.remove_prefix(1);
		pid_t value = 0;
		std::size_t digits = 0;
		for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits)
			value = value * 10 + (rest[digits] - '0');
		if (digits == 0)
			return {seen.state, 0, 0};
		*field = value;
		rest.remove_prefix(digits);
	}
	return seen;
}

bool same_settings(const termios& a, const termios& b)
{
	if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
	    a.c_lflag != b.c_lflag || cfgetispeed(&a) != cfgetispeed(&b) ||
	    cfgetospeed(&a) != cfgetospeed(&b))
		return false;
	for (int k = 0; k < NCCS; ++k)
		if (a.c_cc[k] != b.c_cc[k])
			return false;
	return true;
}

termios KeySettings::put_on(const termios& found)
{
	// What the wait left in each of the four: its own values while they are
	// on, else those it gives back, which the terminal then had. Where the
	// terminal has something else, another program set it.
	const termios& left = on_ ? set_ : to_give_back_;
	// Only what another program changed is noted. Copying all four while the wait's own are on
	// would make those the ones to give back.
	copy(differing(found, left), found, to_give_back_);
	termios mode = found;
	mode.c_lflag &= ~key_flags;
	mode.c_cc[VMIN] = 1;
	mode.c_cc[VTIME] = 0;
	return mode;
}

void KeySettings::are_now(const termios& set)
{
	set_ = set;
	on_ = true;
}

bool KeySettings::none_left(const termios& now) const
{
	const unsigned changed = differing(set_, to_give_back_);
	// True when every setting the wait changed has moved away from its value. With ICANON and ECHO
	// changed (3), a difference in ECHO alone (2) leaves 1: false.
	return (changed & ~differing(now, set_)) == 0;
}

termios KeySettings::given_back(const termios& now) const
{
	termios mode = now;
	// A setting that no longer has the wait's value was changed by another program and stays: if
	// ECHO differs, the mask is 15 & ~2 = 13.
	if (on_)
		copy(all_four & ~differing(now, set_), to_give_back_, mode);
	return mode;
}

void KeySettings::released(const termios& now)
{
	copy(all_four, now, to_give_back_);
	on_ = false;
}

}  // namespace terminal
