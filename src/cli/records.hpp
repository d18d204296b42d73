// The records vorlan-scan prints: one per scanned address, one per echo of a ping
// run, in the three output formats, written by the output seam's writers
// (output/writers.hpp): text columns, CSV, JSON lines. Pure text work.
#pragma once

#include "cli/arguments.hpp"
#include "host/host_record.hpp"
#include "output/fields.hpp"
#include "services/service_reply.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::cli {

// The header row, with its line end; nothing for jsonl. With the label field
// (once the user has named a device) its column after the vendor's and kind's;
// with the change field its column, then with the services field its column, last.
std::string AddressHeader(OutputFormat format, bool withChange = false, bool withLabel = false,
                          bool withServices = false);
// One record (AddressFields) as one line, with its line end; `vendor` is the label
// of its hardware address (VendorLookup), or empty; `label`, when given, the name
// the user gave its device ("" for none); `services`, when given, its services field.
std::string AddressLine(const HostRecord& record, std::string_view vendor, OutputFormat format,
                        std::optional<std::string_view> label = std::nullopt, const Field* services = nullptr);
// With --changes and --change-field: the line with what changed since the scans
// before (ChangeWord, "" for no change) as its last field, or before `services`.
std::string AddressLineWithChange(const HostRecord& record, std::string_view vendor, const std::string& change,
                                  OutputFormat format, std::optional<std::string_view> label = std::nullopt,
                                  const Field* services = nullptr);

// With --services: the services field of a record, last. A list of the open
// ports, each with the fields port, name, banner, title, server and certificate
// (absent where the server told none); its text ServicesText's. Absent for a
// host that was not probed (null).
Field ServicesField(const std::vector<FoundService>* open);

struct EchoRecord {
    int64_t sequence = 0;
    std::string time;    // "MM/DD hh:mm:ss"
    std::string address; // the run's target
    bool replied = false;
    std::string status;      // the monitor's status text
    int64_t roundTripUs = 0; // as the engine measured it
    int ttl = 0;
    std::string line; // the monitor's reply line
};
std::string EchoHeader(OutputFormat format);
// text: the monitor's reply line without its trailing blanks; csv and jsonl: the
// fields sequence, time, address, status, rtt_ms and ttl (replies only), rtt_ms in
// milliseconds with three decimals ("0.059").
std::string EchoLine(const EchoRecord& record, OutputFormat format);

} // namespace vorlan::cli
