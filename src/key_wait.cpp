#include "key_wait.hpp"

#include <algorithm>

namespace terminal {

KeyWait::KeyWait(const Start& start, bool result_written)
    : begin_(how_the_wait_begins(start)), result_written_(result_written)
{
}

Step KeyWait::next(const Look& look)
{
	switch (phase_) {
	case Phase::beginning:
		return begin(look);
	case Phase::moment:
		return moment(look);
	case Phase::waiting:
		break;
	}
	return wait(look);
}

// Where the program has the terminal, what was typed ahead goes before the
// result is written, and the wait's settings go on, so that a key sent the
// moment the result shows is taken unechoed. Where its job may be over in a
// moment, nothing is read until that moment is over: only how much input is
// pending is noted, to be skipped if the terminal is then still the
// program's. Where a shell may be about to take the terminal back, the
// settings too wait for the end of the moment.
Step KeyWait::begin(const Look& look)
{
	switch (begin_) {
	case Begin::left_behind:
		if (!result_written_)
			return write_result();
		return {Do::end, {}, End::left_behind};
	case Begin::at_once:
		if (!discard_asked_) {
			discard_asked_ = true;
			return {Do::discard_typed_ahead};
		}
		if (!take_asked_ && last_change_ == Change::made)
			return take();
		break;
	case Begin::taken_for_a_moment:
		if (!take_asked_)
			return take();
		[[fallthrough]];
	case Begin::after_a_moment:
		if (!count_asked_) {
			count_asked_ = true;
			return {Do::count_typed_ahead};
		}
		if (!result_written_)
			return write_result();
		phase_ = Phase::moment;
		moment_over_ = look.now + moment_for_the_job;
		return moment(look);
	case Begin::from_the_background:
		break;
	}
	if (!result_written_)
		return write_result();
	phase_ = Phase::waiting;
	return wait(look);
}

// The moment: over early where the job has ended and left the program
// behind; then the wait goes on as always, its settings put on where they
// are not.
Step KeyWait::moment(const Look& look)
{
	if (look.left_behind)
		return {Do::end, {}, End::left_behind};
	if (look.now < moment_over_)
		return {Do::sleep, moment_over_ - look.now};
	phase_ = Phase::waiting;
	return wait(look);
}

// Between two looks: the wait ends where its job is over or its terminal
// gone; where another group has the terminal, it stops until it is in the
// foreground again (a handler gives the settings back); it puts its settings
// on where they are not, or are gone; then it reads, until the burst of the
// key is over.
Step KeyWait::wait(const Look& look)
{
	if (look.left_behind)
		return {Do::end, {}, End::left_behind};
	if (waiting_failed_)
		return {Do::end, {}, End::waiting_failed};
	const bool in_the_foreground = look.owner == Owner::this_program;
	if (look.owner == Owner::nobody || (input_gone_ && in_the_foreground))
		return {Do::end, {}, End::hung_up};
	input_gone_ = false;
	if (!in_the_foreground) {
		if (stop_asked_) {
			stop_asked_ = false;
			if (last_stop_ == Stop::never)
				return {Do::end, {}, End::never_in_the_foreground};
			if (last_stop_ == Stop::cannot_stop)
				return {Do::sleep, between_looks};
		}
		stop_asked_ = true;
		return {Do::stop};
	}
	stop_asked_ = false;
	// Gone where a handler gave them back (on leaving the foreground, or for
	// a stop that did not happen), or where, continued, none of what the wait
	// changed is left (a shell put its own back while the program was
	// stopped).
	if (!look.settings_on || (look.continued && look.none_left)) {
		if (take_asked_ && last_change_ == Change::failed)
			return {Do::end, {}, End::settings_cannot_be_put_on};
		// Refused, the program was in the background then: it takes the
		// terminal again now that it is in the foreground.
		return take();
	}
	take_asked_ = false;
	nanoseconds limit = between_looks;
	if (burst_.begun()) {
		const nanoseconds left = burst_.patience() - (look.now - last_byte_);
		if (left <= nanoseconds::zero())
			return {Do::end, {}, End::key};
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

void KeyWait::read(Input input, const unsigned char* bytes, std::size_t count, nanoseconds now)
{
	switch (input) {
	case Input::bytes: {
		const std::size_t skipped = std::min(count, typed_ahead_);
		typed_ahead_ -= skipped;
		if (skipped < count) {
			burst_.add(bytes + skipped, count - skipped);
			last_byte_ = now;
		}
		break;
	}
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
