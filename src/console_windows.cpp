// The console on Windows.
//
// The key is read with _getch, which takes it from the console's own input,
// whatever standard input is, without echo and without waiting for Enter; the
// C runtime puts the console's input mode back itself. Keys typed before the
// wait are read off first, so that only a new key press ends it. Arrows and
// function keys come as two codes, a prefix and the key: both are taken.

#include "console.hpp"

#include <conio.h>
#include <windows.h>

#include <iostream>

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

}  // namespace

// Windows raises no signal for a broken pipe: the write just fails.
void ignore_broken_pipe() {}

void wait_for_key()
{
	std::cout.flush();
	if (!has_console_input())
		return;
	while (_kbhit() != 0)
		take_one_key();
	take_one_key();
}
