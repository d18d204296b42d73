// The scan history on disk: one SQLite database per user
// ($XDG_DATA_HOME/vorlan/history.sqlite, ~/.local/share/vorlan/ when that is unset),
// in WAL mode with a busy timeout, so that two copies of the program may store
// scans at the same time. Each finished scan is stored, and compared with the
// earlier ones, in one transaction; every statement binds its values. A file
// that cannot be opened or read is reported, and left as it is.
#pragma once

#include "history/host_changes.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace vorlan {

// How long a store waits for another copy's transaction before it gives up.
inline constexpr int HistoryBusyTimeoutMs = 5000;

// The folder of the history and its setting: the data folder (DataFolder().path,
// $XDG_DATA_HOME/vorlan); empty when there is none.
std::string HistoryFolder();
std::string HistoryPath(); // HistoryFolder() + "/history.sqlite"; empty without a folder

// The setting's file is a line or two; one far longer is not read.
inline constexpr size_t MaxHistorySettingBytes = 4096;

// Whether finished scans are stored: the file HistoryFolder()/history.conf, one
// line "keep=yes" or "keep=no" (blanks, a CR and the case do not matter); yes
// while the file is missing, is no regular file, is longer than
// MaxHistorySettingBytes, stands in a folder that another user owns or may write
// (ForeignFolderCause; opening the store there fails) or says anything else. No
// without a folder.
bool ReadKeepHistory(const std::string& folder);
// Writes the setting (making the folder); false when the file cannot be written,
// or is no regular file.
bool WriteKeepHistory(const std::string& folder, bool keep);

// The hardware address the history at `path` stored last for `address` (its
// latest row that has one), read without making or changing anything. Nothing
// when there is no file at `path` or no row of the address has one; nothing with
// the reason in `error` when the file cannot be read. A wait for another copy's
// transaction ends after the busy timeout, or at once when *giveUp is true.
std::optional<HardwareAddress> KnownHardwareIn(const std::string& path, const IpAddress& address, std::string& error,
                                               const std::atomic<bool>* giveUp = nullptr);
// Every device's name in the history at `path`, read as KnownHardwareIn reads:
// nothing made or changed (a history from before devices had names holds none).
std::map<HardwareAddress, std::string> LabelsIn(const std::string& path, std::string& error);
// Whether the scanner window's cells and exports show the names and hardware
// addresses that hosts give on the local link (ShownDetails::WithLink): the file
// HistoryFolder()/link.conf beside history.conf, one line "show=yes" or "show=no",
// read and written by the same rules as that setting.
bool ReadShowLinkDetails(const std::string& folder);
bool WriteShowLinkDetails(const std::string& folder, bool show);

class HistoryStore {
public:
    HistoryStore() = default;
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens or makes the database at `path` (and its folder): WAL, the busy
    // timeout, the tables. False with the reason in `error` when the file cannot
    // be opened, is no regular file, is no database, is damaged or was made by a
    // later version, when the folder belongs to another user or others may write
    // it, and when `path` is empty (no data folder); the file stays as it is.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return db_ != nullptr; }
    void close();

    // Before open: a wait for another copy's transaction also ends, as after the
    // busy timeout, once *giveUp is true (another thread sets it when it cannot
    // wait any longer). `giveUp` outlives the store.
    void setGiveUp(const std::atomic<bool>* giveUp) { giveUp_ = giveUp; }

    // Stores the scan and returns the change of every address it covered, in its
    // rows' order, compared with the earlier scans (in the same transaction).
    // Nothing, with the reason in `error`, when the transaction fails. A caller
    // that has its changes already (from pastOf) passes compare = false: the scan
    // is only stored, and no change comes back. `stillReachable` holds the
    // addresses whose neighbour entry still said REACHABLE when the scan ended (any
    // order): a dead row among them that was present the time before keeps its
    // last row, stored again for this scan, and is not gone (KeepsLastRow).
    std::optional<std::vector<HostChange>> record(const FinishedScan& scan, std::string& error, bool compare = true,
                                                  const std::vector<IpAddress>& stillReachable = {});

    // What the history knows of each address now, as record would compare it
    // (the command line prints the changes as its records go out, before the scan
    // is stored). Nothing, with the reason in `error`, on failure.
    std::optional<std::vector<AddressPast>> pastOf(const std::vector<IpAddress>& addresses, std::string& error) const;

    // Removes every stored scan and gives the space back. False with the reason
    // in `error` on failure.
    bool clear(std::string& error);

    // The name the user gave the device with this hardware address, or "" for none
    // (and when the history is not open or cannot be read).
    std::string labelOf(const HardwareAddress& hardware) const;
    // Every named device; `error` says why when they cannot be read.
    std::map<HardwareAddress, std::string> labels(std::string& error) const;
    // Names the device (a label as TrimmedDeviceLabel gives it and
    // DeviceLabelError allows); "" removes its name. False with the reason in
    // `error` on failure. Clearing the scans keeps the names.
    bool setLabel(const HardwareAddress& hardware, const std::string& label, std::string& error);

    // The number of stored scans, and their rows (for tests and the benchmark).
    int64_t scanCount() const;
    int64_t rowCount() const;

private:
    std::optional<std::vector<AddressPast>> readPast(const std::vector<IpAddress>& addresses, std::string& error) const;
    // What the earlier scans say of a scan's rows: the changes (with `compare`), and
    // for each dead row whose address is still reachable the last row it keeps.
    struct Weighed {
        std::vector<HostChange> changes;
        std::vector<std::optional<HostRow>> kept; // one per row
    };
    std::optional<Weighed> weighPasts(const FinishedScan& scan, bool compare,
                                      const std::vector<IpAddress>& stillReachable, std::string& error) const;
    // The scan and its rows (a kept row in place of its dead one); false on failure.
    bool insertScan(const FinishedScan& scan, const std::vector<std::optional<HostRow>>& kept) const;

    sqlite3* db_ = nullptr;
    const std::atomic<bool>* giveUp_ = nullptr;
};

} // namespace vorlan
