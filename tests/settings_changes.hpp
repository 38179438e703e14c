// Changes another program makes to a terminal's settings, as `stty -F` from
// another terminal does, or a shell's line editor as it takes the terminal;
// and the settings as text that a failed test can show.
#pragma once

#include <termios.h>

#include <sstream>
#include <string>

inline std::string describe(const termios& mode)
{
	std::ostringstream text;
	text << std::hex << "iflag " << mode.c_iflag << " oflag " << mode.c_oflag << " cflag "
	     << mode.c_cflag << " lflag " << mode.c_lflag << " cc";
	for (const cc_t c : mode.c_cc)
		text << ' ' << static_cast<unsigned>(c);
	return text.str();
}

inline void no_flow_control(termios& mode)
{
	mode.c_iflag &= ~tcflag_t{IXON};
}

inline void echo_on(termios& mode)
{
	mode.c_lflag |= tcflag_t{ECHO};
}

inline void echo_off(termios& mode)
{
	mode.c_lflag &= ~tcflag_t{ECHO};
}

inline void canonical(termios& mode)
{
	mode.c_lflag |= tcflag_t{ICANON};
}

inline void min_0(termios& mode)
{
	mode.c_cc[VMIN] = 0;
}

inline void min_5(termios& mode)
{
	mode.c_cc[VMIN] = 5;
}

inline void time_5(termios& mode)
{
	mode.c_cc[VTIME] = 5;
}

// As readline puts it on for its prompt: single keys, without echo, the rest
// as it was.
inline void line_editor(termios& mode)
{
	mode.c_lflag &= ~tcflag_t{ICANON | ECHO};
	mode.c_cc[VMIN] = 1;
	mode.c_cc[VTIME] = 0;
}
