// How many times each pause of the window code yields (yield.hpp). The counts are
// part of the behaviour: they decide how much of the waiting work (painting, clicks,
// timer ticks, result messages, commands entered again) runs inside a command.
#pragma once

namespace vorlan {

// Monitor activation, after the address field took the focus: lets the centred
// window paint before the scanner window loads.
inline constexpr int ActivationYields = 30001;
// Ping command, after the reply list turned dark: lets it repaint before the
// statistics fields follow.
inline constexpr int ReplyListRepaintYields = 5001;
// Ping command: lets "Checking IP address, Please wait ..." show before the look-up
// of the target blocks the window.
inline constexpr int CheckingNoticeYields = 501;
// After each echo, before its line is drawn: lets Stop, menu commands and clicks
// run between two echoes.
inline constexpr int BetweenEchoesYields = 101;
// Address book changes, around reading the list file and before reloading the list:
// lets other commands (another change among them) run meanwhile.
inline constexpr int ListChangeYields = 20001;
// After a file was deleted to be made anew (an overwritten ping log); the list
// file's rewrite, which replaces the file in one step, keeps this pause too.
inline constexpr int FileDeletedYields = 3001;
// After a file was created (a new ping log); the list file's rewrite keeps it too.
inline constexpr int FileCreatedYields = 301;

// Scan start, after the table and its scroll bar were reset: lets them repaint.
inline constexpr int ScanResetYields = 1;
// Scan dispatch, after each entry's pause: lets the refresh timer, Stop, scrolling,
// menu commands and the workers' reports run, then once more after the entry is
// counted, so that a refresh in between sees the count.
inline constexpr int DispatchEntryYields = 51;
inline constexpr int DispatchCountedYields = 1;
// Scan table refresh, after the scroll bar moved to the newest entry.
inline constexpr int FollowScrollYields = 1;

// Console runner, after each piece of output was handed on, before and again after
// the stop check: lets Stop, Quit, another run and the window's painting reach the
// reading between two pieces.
inline constexpr int ConsolePieceReadYields = 101;
// Console panel, after a piece was appended and again after the caret moved: lets
// the output box repaint before the next read.
inline constexpr int ConsolePieceShownYields = 101;

} // namespace vorlan
