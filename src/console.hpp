// What the dialogue needs of the platform beyond the standard streams; each
// platform has one implementation of it.
#pragma once

// Makes a write to a pipe that nobody reads fail like any other write, by
// marking the stream failed, instead of ending the program.
void ignore_broken_pipe();

// Flushes standard output, so the result is on the screen, then waits for one
// key press on the console itself, never on standard input, without echo and
// without waiting for a line end. Keys typed before the wait do not end it.
// Returns at once where there is no console to wait on.
void wait_for_key();
