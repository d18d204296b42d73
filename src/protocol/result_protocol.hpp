// The protocol between the scan worker and the windows that receive its reports:
// the worker's command-line fields and the result message. Both programs include
// this header, so no field position, kind value, limit or word is typed twice.
// docs/worker-protocol.md describes the same protocol for readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorlan::protocol {

// The worker's program file name: the file the window program puts on disk, the
// name a worker is started under, and the alias of its embedded copy. The build
// names the worker's target the same (src/worker/CMakeLists.txt).
inline constexpr std::string_view WorkerProgramName = "Quellix306";

// ---- Worker command line: one text, split at every FieldSeparator, fields kept
// as they stand (no trimming, quoting or escaping). Positions are 0-based here;
// the manual numbers them from 1.
inline constexpr char FieldSeparator = ',';
inline constexpr size_t FieldHandle = 0;   // receiving window's handle, decimal
inline constexpr size_t FieldAddressA = 1; // slot A address; NameOnlyMark selects name-only mode
inline constexpr size_t FieldIndexA = 2;   // slot A index, sent back as it stands
inline constexpr size_t FieldAddressB = 3;
inline constexpr size_t FieldIndexB = 4;
inline constexpr size_t FieldAddressC = 5;
inline constexpr size_t FieldIndexC = 6;
inline constexpr size_t FieldPauseRounds = 7;   // leading-number rule
inline constexpr size_t ScanFieldCount = 8;     // fewer: the worker ends silently
inline constexpr size_t NameOnlyFieldCount = 3; // name-only mode needs fields 1 to 3
inline constexpr size_t SlotCount = 3;

// The address and index fields of slot 0 (A), 1 (B) or 2 (C).
constexpr size_t SlotAddressField(size_t slot) { return FieldAddressA + 2 * slot; }
constexpr size_t SlotIndexField(size_t slot) { return FieldIndexA + 2 * slot; }
static_assert(SlotAddressField(1) == FieldAddressB && SlotIndexField(2) == FieldIndexC);
static_assert(SlotIndexField(SlotCount - 1) + 1 == FieldPauseRounds);

// The most yield rounds one pause takes, whatever field 8 says, so that no command
// line keeps a worker alive for long; the largest value a 16-bit thread rate can
// hold (the scanner's options keep theirs at 1000 or less).
inline constexpr uint64_t MaxPauseRounds = 32767;

// Field 2 of a name-only command line; field 3 is then the address to name.
inline constexpr std::string_view NameOnlyMark = "0";
// PauseRounds of a driver that needs no pause (vorlan-scan): a negative value makes
// every pause of the worker empty.
inline constexpr int NoPauseRounds = -1;
// PauseRounds given to a follow-on worker; reads as 0, i.e. one yield per pause.
inline constexpr std::string_view FollowOnPauseRounds = "A(7)";

// ---- Result message: sent with kind ResultKind; the payload is the report text
// followed by one NUL byte, at most MaxPayloadBytes in all.
inline constexpr uint32_t ResultKind = 3;
inline constexpr size_t MaxPayloadBytes = 255;                // receive buffer
inline constexpr size_t MaxReportBytes = MaxPayloadBytes - 1; // text without its NUL

inline constexpr size_t ResultIndex = 0;
inline constexpr size_t ResultPing = 1; // round-trip ms, NoEchoWord, or DeadWord
inline constexpr size_t ResultTtl = 2;
inline constexpr size_t ResultHostName = 3;
inline constexpr size_t ResultMacAddress = 4;
inline constexpr size_t AnswerFieldCount = 5; // an answering or present address
inline constexpr size_t DeadFieldCount = 2;   // an address that did not answer
// From this many fields on, the intake files TTL, name and hardware address.
inline constexpr size_t MinAnswerFieldCount = 4;

inline constexpr std::string_view DeadWord = "Dead";
// The Ping of a host on the local link that answered ARP (or a UDP datagram with
// ICMP port unreachable) but no echo request: present, with an empty TTL.
inline constexpr std::string_view NoEchoWord = "No echo";
inline constexpr char MacSeparator = '-';

// ---- Names report: sent with kind NamesKind after the result message of an
// address on the local link for which reverse DNS found no name and the worker's
// own mDNS or LLMNR queries found something. Its text, without quoting:
//   index "," source "," name "," services "," model
// source is MdnsWord or LlmnrWord (empty when only services or a model came),
// services are service types joined by ServiceSeparator, and the model is the rest
// of the text, commas included. Commas and control bytes of the name and the
// services, and control bytes of the model, are sent as NamesReplacement.
inline constexpr uint32_t NamesKind = 4;
inline constexpr size_t NamesIndex = 0;
inline constexpr size_t NamesSource = 1;
inline constexpr size_t NamesName = 2;
inline constexpr size_t NamesServices = 3;
inline constexpr size_t NamesModel = 4;
inline constexpr size_t NamesFieldCount = 5;
inline constexpr char ServiceSeparator = ' ';
inline constexpr char NamesReplacement = '_';
inline constexpr std::string_view MdnsWord = "mDNS";
inline constexpr std::string_view LlmnrWord = "LLMNR";
// The source a scanner gives a host name of the result message itself.
inline constexpr std::string_view DnsWord = "DNS";

// ---- Timing report: sent with kind TimingKind after the result message (and the
// names report) of an address that answered an echo. Its text, without quoting:
//   index "," version "," microseconds
// version is TimingVersion; microseconds are the round trip in decimal digits, whose
// whole milliseconds (truncated) are the result message's round trip. A receiver
// takes only a text of exactly TimingFieldCount fields of its version, with at most
// MaxTimingDigits digits.
inline constexpr uint32_t TimingKind = 5;
inline constexpr size_t TimingIndex = 0;
inline constexpr size_t TimingVersionField = 1;
inline constexpr size_t TimingMicroseconds = 2;
inline constexpr size_t TimingFieldCount = 3;
inline constexpr std::string_view TimingVersion = "1";
inline constexpr size_t MaxTimingDigits = 12;

// ---- Many-address mode, for the command-line program only: the worker's argv is
//   ManyMark handle (index address)...
// with at most MaxManyAddresses pairs, each probed on a thread of its own, at once.
// A dead address's result message is its entry's only one. Every other entry's
// reports end with an entry-end message of kind EntryEndKind, so the receiver can
// print an entry before the whole group is done: its text is the entry's index
// alone, or, for an address that answered an echo, the text of its timing report,
// which is then sent in its place. The window's command
// line never starts with ManyMark (its first field is a handle), so no line of
// scan or name-only mode reads as this one.
inline constexpr std::string_view ManyMark = "--many";
inline constexpr size_t MaxManyAddresses = 64;
inline constexpr uint32_t EntryEndKind = 8;

// ---- Link report: sent with kind LinkKind after the other reports of an address
// on the local link that answered or is present, when the neighbour entry that the
// worker's own probe confirmed holds a hardware address. Its text, without quoting:
//   index "," version "," hardware address
// version is LinkVersion; the hardware address is written as in the result message
// (six pairs of upper-case hexadecimal digits joined by MacSeparator). A receiver
// takes only a text of exactly LinkFieldCount fields of its version.
inline constexpr uint32_t LinkKind = 6;
inline constexpr std::string_view LinkVersion = "1";
// Its fields stand where the timing report's stand, the address in the third.
inline constexpr size_t LinkIndex = TimingIndex, LinkVersionField = TimingVersionField,
                        LinkHardware = TimingMicroseconds, LinkFieldCount = TimingFieldCount;

// ---- Endpoint frame (one SOCK_SEQPACKET packet per message, little-endian):
//   uint32 kind, uint32 byte count, then the payload bytes;
// answered by one packet holding a little-endian int32 result (0).
inline constexpr size_t FrameHeaderBytes = 8;
inline constexpr size_t AnswerBytes = 4;

} // namespace vorlan::protocol
