// When the key wait is over, from the bytes it reads: where a key ends, how
// long the rest of a key is awaited, and how long the wait goes on after a
// key typed alone and after a paste.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.hpp"
#include "key.hpp"

namespace {

using key::milliseconds;
using namespace std::chrono_literals;

struct KeyThenNext {
	const char* name;
	std::string key;
	std::string next = "x";
	// Whether the key is complete at its own last byte; a key cut short
	// is complete only once the next byte is known not to belong to it.
	bool complete_alone = true;
};

class Keys : public testing::TestWithParam<KeyThenNext> {};

TEST_P(Keys, EndWhereTheyEndAndAwaitTheirRest)
{
	const KeyThenNext& each = GetParam();
	key::Key key;
	for (std::size_t k = 0; k < each.key.size(); ++k) {
		ASSERT_FALSE(key.complete()) << "complete after " << k << " bytes";
		ASSERT_TRUE(key.add(static_cast<unsigned char>(each.key[k]))) << "byte " << k;
		const bool last = k + 1 == each.key.size();
		if (last && each.complete_alone)
			break;
		ASSERT_FALSE(key.complete()) << "complete after " << k + 1 << " bytes";
		EXPECT_EQ(key.rest_awaited(),
		          k == 0 && each.key[0] == '\x1b' ? key::lone_escape : key::rest_of_key)
		        << "after " << k + 1 << " bytes";
	}
	EXPECT_FALSE(key.add(static_cast<unsigned char>(each.next[0])))
	        << "the next key taken as part of this one";
	EXPECT_TRUE(key.complete());
}

INSTANTIATE_TEST_SUITE_P(
        Grammar, Keys,
        testing::Values(
                KeyThenNext{"Letter", "a"}, KeyThenNext{"Enter", "\r"},
                KeyThenNext{"Delete", "\x7f"}, KeyThenNext{"ArrowUp", "\x1b[A"},
                KeyThenNext{"ArrowThenArrow", "\x1b[B", "\x1b"},
                KeyThenNext{"ControlArrow", "\x1b[1;5A"}, KeyThenNext{"F5", "\x1b[15~"},
                KeyThenNext{"PrivateParameter", "\x1b[?1~"}, KeyThenNext{"Intermediate", "\x1b[ q"},
                KeyThenNext{"RxvtKey", "\x1b[11@"}, KeyThenNext{"LinuxConsoleF1", "\x1b[[A"},
                KeyThenNext{"LinuxConsoleF5", "\x1b[[E"}, KeyThenNext{"Ss3F1", "\x1bOP"},
                KeyThenNext{"Ss3ThenLetter", "\x1bOQ", "O"}, KeyThenNext{"AltLetter", "\x1bx"},
                KeyThenNext{"AltBracket", "\x1b]", "["},
                KeyThenNext{"AltUtf8Letter", "\x1b\xc3\xa9"},
                KeyThenNext{"EscapeThenEscape", "\x1b\x1b", "["},
                KeyThenNext{"TwoByteLetter", "\xc3\xa9"}, KeyThenNext{"DegreeSign", "\xc2\xb0"},
                KeyThenNext{"LeadDF", "\xdf\xbf"}, KeyThenNext{"ContinuationOf80", "\xe2\x80\x90"},
                KeyThenNext{"LeadE0", "\xe0\xa4\x85"}, KeyThenNext{"LeadEF", "\xef\xbc\x81"},
                KeyThenNext{"FourByteLetter", "\xf0\x9d\x90\x80"},
                KeyThenNext{"LeadF4", "\xf4\x8f\xbf\xbf"},
                // An emoji, as a phone's or a desktop's picker types it.
                KeyThenNext{"Emoji", "\xf0\x9f\x98\x80"},
                KeyThenNext{"Utf8ThenContinuation", "\xc3\xa9", "\xa9"},
                KeyThenNext{"LoneContinuation", "\x80", "\x80"},
                KeyThenNext{"OverlongLeadC0", "\xc0", "\x80"},
                KeyThenNext{"OverlongLeadC1", "\xc1", "\xbf"},
                KeyThenNext{"NoLeadF5", "\xf5", "\x80"}, KeyThenNext{"NoLeadFF", "\xff", "\x80"},
                KeyThenNext{"Utf8CutShort", "\xe2\x82", "a", false},
                // Just below and just above the continuation bytes, 80 to BF.
                KeyThenNext{"Utf8CutByDelete", "\xc3", "\x7f", false},
                KeyThenNext{"Utf8CutByC0", "\xc3", "\xc0", false},
                KeyThenNext{"ControlSequenceCutShort", "\x1b[1;", "\r", false},
                KeyThenNext{"ControlSequenceCutByDelete", "\x1b[1", "\x7f", false}),
        CaseName());

// What the wait has read, read by read, and how long it then goes on after
// the last byte, in the figures the manual page gives.
struct Reads {
	const char* name;
	std::vector<std::string> reads;
	milliseconds patience;
};

class Bursts : public testing::TestWithParam<Reads> {};

TEST_P(Bursts, GoOnAsLongAsTheyShould)
{
	key::Burst burst;
	EXPECT_FALSE(burst.begun());
	for (const std::string& read : GetParam().reads)
		burst.add(reinterpret_cast<const unsigned char*>(read.data()), read.size());
	EXPECT_TRUE(burst.begun());
	EXPECT_EQ(burst.patience().count(), GetParam().patience.count());
}

INSTANTIATE_TEST_SUITE_P(
        Reads, Bursts,
        testing::Values(
                // Typing: one key a read.
                Reads{"OneKey", {"k"}, 50ms}, Reads{"ArrowWhole", {"\x1b[A"}, 50ms},
                Reads{"ArrowInPieces", {"\x1b", "[", "A"}, 50ms},
                Reads{"KeysOneAtATime", {"k", "l", "\x1b[A", "\xc3\xa9"}, 50ms},
                Reads{"LoneEscape", {"\x1b"}, 500ms}, Reads{"EscapeAndBracket", {"\x1b["}, 1000ms},
                Reads{"EscapeAndO", {"\x1bO"}, 1000ms},
                Reads{"HalfACharacter", {"k", "\xe2\x82"}, 1000ms},
                // A paste: more than one key in a read, at any point.
                Reads{"PasteAtOnce", {"echo hello\r"}, 500ms},
                Reads{"KeyThenPaste", {"k", "echo hello\r"}, 500ms},
                Reads{"PasteThenKey", {"echo", "\r"}, 500ms},
                Reads{"RestOfArrowAndAKey", {"\x1b", "[Ak"}, 500ms},
                Reads{"TwoArrows", {"\x1b[A\x1b[B"}, 500ms},
                Reads{"HalfACharacterInAPaste", {"ab\xe2\x82"}, 1000ms},
                // Bracketed: a paste from its start marker to its end marker,
                // which is awaited however slowly the paste comes.
                Reads{"BracketedPasteBegun", {"\x1b[200~"}, 5000ms},
                Reads{"BracketedPasteKeyByKey", {"\x1b[200~", "e", "c"}, 5000ms},
                Reads{"BracketedPasteWithHalfACharacter", {"\x1b[200~echo \xe2\x82"}, 5000ms},
                Reads{"EndMarkerBegun", {"\x1b[200~echo\r", "\x1b"}, 5000ms},
                Reads{"BracketedPasteOver", {"\x1b[200~", "echo hello\r", "\x1b[201~"}, 50ms},
                Reads{"BracketedPasteInOneRead", {"\x1b[200~echo\r\x1b[201~"}, 50ms},
                Reads{"MoreAfterTheEndMarker", {"\x1b[200~echo\r\x1b[201~ls"}, 500ms}),
        CaseName());

}  // namespace
