// The ping settings that a run reads: the interval, count and payload-size tables of
// the settings menus, the payload built from 16-byte blocks, the size text rule of
// the multi-size dialog and the multi-size cycle.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlan {

// "XXXXXXXXXXXXXXXX": every payload is built from this block.
inline constexpr std::string_view BufferBlock = "XXXXXXXXXXXXXXXX";

struct IntervalItem {
    const char* name;
    const char* caption;
    int milliseconds;
};
inline constexpr std::array<IntervalItem, 19> IntervalItems{{
    {"mnuPI01", "0.1  Second", 100}, {"mnuPI02", "0.2", 200},   {"mnuPI03", "0.3", 300},   {"mnuPI04", "0.4", 400},
    {"mnuPI05", "0.5", 500},         {"mnuPI06", "0.6", 600},   {"mnuPI07", "0.7", 700},   {"mnuPI08", "0.8", 800},
    {"mnuPI09", "0.9", 900},         {"mnuPI10", "1.0", 1000},  {"mnuPI15", "1.5", 1500},  {"mnuPI20", "2.0", 2000},
    {"mnuPI30", "3.0", 3000},        {"mnuPI40", "4.0", 4000},  {"mnuPI50", "5.0", 5000},  {"mnuPI100", "10", 10000},
    {"mnuPI200", "20", 20000},       {"mnuPI300", "30", 30000}, {"mnuPI600", "60", 60000},
}};
inline constexpr int StartInterval = 600;

struct CountItem {
    const char* name;
    const char* caption;
    int16_t count;
};
// Seven counts, then (after a separator) "Never Stop".
inline constexpr std::array<CountItem, 8> CountItems{{
    {"mnuTimes4", "4", 4},
    {"mnuTimes8", "8", 8},
    {"mnuTimes16", "16", 16},
    {"mnuTimes32", "32", 32},
    {"mnuTimes64", "64", 64},
    {"mnuTimes128", "128", 128},
    {"mnuTimes256", "256", 256},
    {"mnuTimes0", "Never Stop", 0},
}};

struct SizeItem {
    const char* name;
    const char* caption;
    int32_t bytes; // a multiple of the 16-byte block
};
inline constexpr std::array<SizeItem, 12> SizeItems{{
    {"mnub01", "16  Bytes", 16},
    {"mnub02", "32  Bytes", 32},
    {"mnub03", "64  Bytes", 64},
    {"mnub04", "128  Bytes", 128},
    {"mnub05", "256  Bytes", 256},
    {"mnub06", "512  Bytes", 512},
    {"mnub07", "1024  Bytes", 1024},
    {"mnub08", "2048  Bytes", 2048},
    {"mnub09", "4096  Bytes", 4096},
    {"mnub10", "8192  Bytes", 8192},
    {"mnub11", "16000  Bytes", 16000},
    {"mnub12", "32000  Bytes", 32000},
}};

using MultiSizes = std::array<int32_t, 4>;
inline constexpr MultiSizes StartMultiSizes{16, 32, 64, 1024};

// Blocks of 16 for one of the twelve sizes; 0 for any other size.
int BlocksForSize(int32_t bytes);
// BufferBlock repeated BlocksForSize(bytes) times.
std::string PayloadForSize(int32_t bytes);

// The size a dialog text gives: the number it begins with (blanks skipped, also
// between digits), rounded to an integer with halves to even; 32 when the text does
// not begin with a number, when that gives 0, or when it lies outside 32 bits.
int32_t SizeFromText(std::string_view text);

// "16/32/64/1024  Bytes".
std::string MultiSizeCaption(const MultiSizes& sizes);

// Which payload the multi-size mode sends. A run started in the mode sends payload 1
// for echoes 1-4, payload 2 for 5-8, 3 for 9-12, 4 for 13-16, then payload 1 again.
struct MultiSizeCycle {
    int16_t tickCounter = 0;  // ticks since the last change
    int16_t payloadIndex = 0; // which payload the next change takes
    int16_t firstStep = 0;    // added to the index at the run's first change

    // Every Ping command; startsInMode when the multi-size item is chosen.
    void pingCommand(bool startsInMode);
    // One tick in the mode, before its echo: the index of the payload to switch to,
    // or nothing when the payload stays.
    std::optional<int> tick();
};

// "           Pinging  with -- 1024 bytes :".
std::string MultiSizeHeader(size_t payloadLength);

} // namespace vorlan
