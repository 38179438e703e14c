// What the dialogue needs of the platform beyond the standard streams; each
// platform has one implementation of it.
#pragma once

// Sets up the console for the dialogue, before anything else: a write to a
// pipe that nobody reads fails like any other write, by marking the stream
// failed, instead of ending the program; what is written without a flush,
// the result, stays buffered until the key wait writes it, so that keys typed
// before it can be told from those typed after; and who started the program
// is noted, so that the wait can tell whether its job is over.
void prepare_console();

// Flushes standard output, so the result is on the screen, then waits for one
// key press on the console itself, never on standard input, without echo and
// without waiting for a line end. Keys typed before the wait do not end it.
// Returns at once where there is no console to wait on.
void wait_for_key();
