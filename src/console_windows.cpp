// The console on Windows.
//
// The key is read with _getch, which takes it from the console's own input,
// whatever standard input is, without echo and without waiting for Enter; the
// C runtime puts the console's input mode back itself. Keys typed before the
// result is written are read off first, so that only a new key press ends the
// wait, and one sent the moment the result shows does. Arrows and
// function keys come as two codes, a prefix and the key: both are taken.
// Whatever comes in the same burst as the key, the rest of a paste, is taken
// with it by the rule of key.hpp, as on POSIX terminals: left in the console,
// it would be typed lines for the console's next reader, the cmd.exe the
// program was started from.

#include "console.hpp"

#include <conio.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "key.hpp"

namespace {

// A service or a program started without a console has no keyboard to wait on.
bool has_console_input()
{
	HANDLE input =
	        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
	                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
	if (input == INVALID_HANDLE_VALUE)
		return false;
	CloseHandle(input);
	return true;
}

bool is_key_prefix(int code)
{
	return code == 0 || code == 0xE0;
}

void take_one_key()
{
	if (is_key_prefix(_getch()))
		_getch();
}

// Takes the keys that have come; how many there were.
int take_keys_that_came()
{
	int keys = 0;
	for (; _kbhit() != 0; ++keys)
		take_one_key();
	return keys;
}

// Whether a key comes within `limit`.
bool key_within(std::chrono::milliseconds limit)
{
	const auto deadline = std::chrono::steady_clock::now() + limit;
	while (_kbhit() == 0) {
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		Sleep(5);
	}
	return true;
}

}  // namespace

// Windows raises no signal for a broken pipe: the write just fails. The C
// runtime writes to a console at once, unbuffered: a buffer of its own keeps
// the result back until the wait, which flushes it. There is no job to watch.
void prepare_console()
{
	std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
}

void wait_for_key()
{
	if (!has_console_input()) {
		std::cout.flush();
		return;
	}
	take_keys_that_came();
	std::cout.flush();
	take_one_key();
	// Keys that came with the key make a paste.
	bool paste = take_keys_that_came() > 0;
	while (key_within(key::quiet_after(paste)))
		paste = take_keys_that_came() > 1 || paste;
}
