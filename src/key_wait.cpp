#include "key_wait.hpp"

#include <algorithm>
#include <iterator>

namespace terminal {

Begin how_the_wait_begins(const Start& start)
{
	const Job& job = start.job;
	if (!start.has_a_terminal)
		return Begin::without_a_terminal;
	if (left_behind(job))
		return Begin::left_behind;
	if (!start.in_the_foreground)
		return Begin::from_the_background;
	if (leads_its_group(job) || job.parent_has_ended)
		return Begin::at_once;
	// A shell without job control that started it in the background may end
	// whether or not the group's leader has; a launcher, only while it lives.
	return start.interrupts_ignored || !job.group_leader_has_ended ? Begin::after_a_moment
	                                                               : Begin::at_once;
}

namespace {

// What the wait does in the foreground before the result is written, each
// way it begins but from the background: its settings go on, so that a key
// sent the moment the result shows is taken unechoed, and what was typed
// ahead goes. Whatever the terminal holds then was typed ahead, and with
// ICANON off the wait reads it all, whole lines or not.
constexpr Do before_the_result[] = {Do::take_the_terminal, Do::discard_typed_ahead};

}  // namespace

KeyWait::KeyWait(const Start& start) : begin_(how_the_wait_begins(start)) {}

Step KeyWait::next(const Look& look)
{
	if (bytes_came_) {
		bytes_came_ = false;
		last_byte_ = look.now;
	}
	switch (phase_) {
	case Phase::first:
		return first();
	case Phase::moment:
		return moment(look);
	case Phase::beginning:
		return begin(look);
	case Phase::waiting:
		break;
	}
	return wait(look);
}

void KeyWait::changed(Change change)
{
	last_take_ = change;
	// Refused, the take is made again at the next look in the foreground.
	if (phase_ == Phase::beginning && change != Change::refused)
		++steps_made_;
}

void KeyWait::discarded(Change discard)
{
	// Refused, the discard is made again at the next look in the foreground,
	// after the take again, as the stop that refused it gave the settings back.
	steps_made_ = discard == Change::refused ? 0 : steps_made_ + 1;
}

// What comes before the wait catches a signal: from the background, the
// result, written as any write is, so that where the terminal stops output
// from the background (TOSTOP) the kernel stops the program as it would any
// other; without a terminal, or left behind by a job that is over, the
// result and the end, as nothing is to be waited for.
Step KeyWait::first()
{
	if (begin_ == Begin::without_a_terminal)
		return end(End::no_terminal);
	if (begin_ == Begin::left_behind)
		return end(End::left_behind);
	if (begin_ == Begin::from_the_background && !result_written_)
		return write_result();
	phase_ = begin_ == Begin::after_a_moment ? Phase::moment : Phase::beginning;
	return {Do::catch_signals};
}

// The moment: nothing is touched, and nothing written, until it is over,
// early where the job has ended and left the program behind.
Step KeyWait::moment(const Look& look)
{
	if (look.left_behind)
		return end(End::left_behind);
	if (moment_over_ == nanoseconds::min())
		moment_over_ = look.now + moment_for_the_job;
	if (look.now < moment_over_)
		return {Do::sleep, moment_over_ - look.now};
	phase_ = Phase::beginning;
	return begin(look);
}

// The steps before the result, each in the foreground; what is left of them
// where another group has the terminal is the wait's: it stops, then takes
// the terminal.
Step KeyWait::begin(const Look& look)
{
	if (look.left_behind)
		return end(End::left_behind);
	if (begin_ != Begin::from_the_background && look.owner == Owner::this_program &&
	    steps_made_ < std::size(before_the_result)) {
		const Do step = before_the_result[steps_made_];
		return step == Do::take_the_terminal ? take() : Step{step};
	}
	if (!result_written_)
		return write_result();
	phase_ = Phase::waiting;
	return wait(look);
}

// Between two looks: the wait ends where its job is over or its terminal
// gone; where another group has the terminal, it stops until it is in the
// foreground again (giving the settings back as it stops); it puts its
// settings on where they are not, or are gone; then it reads, until the
// burst of the key is over.
Step KeyWait::wait(const Look& look)
{
	if (look.left_behind)
		return end(End::left_behind);
	if (waiting_failed_)
		return end(End::waiting_failed);
	const bool in_the_foreground = look.owner == Owner::this_program;
	if (look.owner == Owner::nobody || (input_gone_ && in_the_foreground))
		return end(End::hung_up);
	input_gone_ = false;
	if (!in_the_foreground) {
		if (stop_asked_) {
			stop_asked_ = false;
			if (last_stop_ == Stop::never)
				return end(End::never_in_the_foreground);
			if (last_stop_ == Stop::cannot_stop)
				return {Do::sleep, between_looks};
		}
		stop_asked_ = true;
		return {Do::stop};
	}
	stop_asked_ = false;
	// Gone where the wait gave them back (on leaving the foreground, for a
	// stop that did not happen, or as the parent ended), or where a shell put
	// its own back while the program was stopped.
	if (!look.settings_on || look.put_back_while_stopped) {
		if (take_asked_ && last_take_ == Change::failed)
			return end(End::settings_cannot_be_put_on);
		// Refused, the program was in the background then: it takes the
		// terminal again now that it is in the foreground.
		return take();
	}
	take_asked_ = false;
	nanoseconds limit = between_looks;
	if (burst_.begun()) {
		const nanoseconds left = burst_.patience() - (look.now - last_byte_);
		if (left <= nanoseconds::zero())
			return end(End::key);
		limit = std::min(left, limit);
	}
	return {Do::read, limit};
}

Step KeyWait::take()
{
	take_asked_ = true;
	return {Do::take_the_terminal};
}

Step KeyWait::write_result()
{
	result_written_ = true;
	return {Do::write_result};
}

// Whichever way the wait ends, the result has been written.
Step KeyWait::end(End why)
{
	if (!result_written_)
		return write_result();
	return {Do::end, {}, why};
}

void KeyWait::read(Input input, const unsigned char* bytes, std::size_t count)
{
	switch (input) {
	case Input::bytes:
		burst_.add(bytes, count);
		bytes_came_ = true;
		break;
	case Input::nothing:
		break;
	case Input::gone:
		input_gone_ = true;
		break;
	case Input::failed:
		waiting_failed_ = true;
		break;
	}
}

}  // namespace terminal
