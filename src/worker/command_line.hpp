// The scan worker's reading of its command line and the texts of its reports:
// pure functions over the protocol of protocol/result_protocol.hpp. None of them
// fails or exits; the worker's main decides what an unusable value means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::worker {

// Every ","-separated field, as it stands; an empty text gives one empty field.
std::vector<std::string> SplitFields(std::string_view text);

// The leading-number rule: leading spaces skipped, then the longest leading part
// that reads as a decimal number (sign, digits, fraction, exponent); 0 when the
// text does not begin with a number. "A(7)" reads as 0, "2.5x" as 2.5.
double LeadingNumberAfterBlanks(std::string_view text);

// Yield rounds of one pause for field 8: one for every whole number from 0 up to
// the value, so 0 gives 1, 2.5 gives 3, a negative value none; at most
// protocol::MaxPauseRounds (32,767), however large the value.
uint64_t PauseRoundCount(std::string_view field);

// Field 1 read as the receiving window's handle: decimal digits, blanks around
// them allowed, at most 4294967295; nullopt for anything else.
std::optional<uint32_t> ParseHandle(std::string_view field);

// Whether the command line selects name-only mode (field 2 is "0").
bool NameOnlyMode(const std::vector<std::string>& fields);

// Whether slot 0 (A), 1 (B) or 2 (C) is present: its address field is not empty.
// Needs the eight fields of a scan-mode line.
bool SlotPresent(const std::vector<std::string>& fields, int slot);

// The command line of the follow-on worker that a worker starts when the address
// of the slot answers: the slots after it move up, the rest is empty, and field 8
// is "A(7)". Needs the eight fields; slot is 0 or 1.
std::string FollowOnArguments(const std::vector<std::string>& fields, int slot);

// "7,Dead"
std::string DeadReport(std::string_view index);
// "7,12,128,PC1,00-0C-29-3A-4B-5C"; always five fields.
std::string AnswerReport(std::string_view index, std::string_view roundTrip, int ttl, std::string_view hostName,
                         std::string_view hardwareAddress);
// "7,No echo,,PC1,00-0C-29-3A-4B-5C": present on the local link without an echo
// reply; the TTL is empty. Always five fields.
std::string NoEchoReport(std::string_view index, std::string_view hostName, std::string_view hardwareAddress);
// "7,mDNS,peer1.local,_workstation._tcp _ssh._tcp,Box 3": the names report of
// protocol::NamesKind. Commas and control bytes of the name and the services, and
// control bytes of the model, become "_".
std::string NamesReport(std::string_view index, std::string_view source, std::string_view name,
                        const std::vector<std::string>& services, std::string_view model);
// "7,1,59": the timing report of protocol::TimingKind, the round trip in microseconds;
// empty (none is sent) when a long index would not leave it whole in 254 bytes.
std::string TimingReport(std::string_view index, int64_t roundTripUs);
// "7,1,00-0C-29-3A-4B-5C": the link report of protocol::LinkKind, the hardware
// address from the neighbour entry that the worker's probe confirmed; empty (none
// is sent) without an address or when a long index would not leave it whole.
std::string LinkReport(std::string_view index, std::string_view hardwareAddress);
// The first 254 bytes of a longer text, so that it and its NUL fit the receiver.
std::string CutReport(std::string text);

} // namespace vorlan::worker
