#include "history/history_store.hpp"

#include "platform/data_folder.hpp"
#include "platform/file_io.hpp"
#include "platform/unique_fd.hpp"
#include "text/fields.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>

namespace vorlan {
namespace {

// Version 1: a scan per finished scan, a host row per answering address (and, for
// a scan that did not cover its whole box, per dead address too).
// Version 2: the names the user gives devices by hardware address, and an index
// that finds whether a hardware address was ever seen.
constexpr int SchemaVersion = 2;
constexpr const char* Schema = R"(
CREATE TABLE IF NOT EXISTS scan(
    id INTEGER PRIMARY KEY,
    started INTEGER NOT NULL,
    finished INTEGER NOT NULL,
    first INTEGER NOT NULL,
    last INTEGER NOT NULL,
    complete INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS host(
    address INTEGER NOT NULL,
    scan INTEGER NOT NULL REFERENCES scan(id),
    verdict INTEGER NOT NULL,
    round_trip INTEGER,
    ttl INTEGER,
    name TEXT NOT NULL,
    hardware TEXT NOT NULL,
    PRIMARY KEY(address, scan)) WITHOUT ROWID;
)";
// The step from version 1 to 2; the scans stay as they are.
constexpr const char* SchemaStep2 = R"(
CREATE TABLE IF NOT EXISTS device(
    hardware TEXT PRIMARY KEY,
    label TEXT NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS host_hardware ON host(hardware);
)";

// One prepared statement, finalised at the end of its scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { status_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return status_ == SQLITE_OK; }
    Statement& bind(int i, int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Statement& bind(int i, const std::optional<int32_t>& v) {
        if (v)
            sqlite3_bind_int64(s_, i, *v);
        else
            sqlite3_bind_null(s_, i);
        return *this;
    }
    Statement& bind(int i, const std::string& v) {
        sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return sqlite3_step(s_); }
    void reset() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    int64_t integer(int column) const { return sqlite3_column_int64(s_, column); }
    std::optional<int32_t> optionalInteger(int column) const {
        if (sqlite3_column_type(s_, column) == SQLITE_NULL) return std::nullopt;
        return int32_t(sqlite3_column_int64(s_, column));
    }
    std::string text(int column) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, column));
        return p ? std::string(p, size_t(sqlite3_column_bytes(s_, column))) : std::string();
    }

private:
    sqlite3_stmt* s_ = nullptr;
    int status_ = SQLITE_ERROR;
};

bool Execute(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// The database keeps an IPv4 address as its value in host byte order.
IpAddress StoredAddress(int64_t value) { return IpAddress::V4(uint32_t(value)); }
int64_t StoredValue(const IpAddress& address) { return int64_t(address.v4()); }
// And a hardware address as its text, "AA-BB-CC-DD-EE-FF", or "" for none.
std::string StoredText(const std::optional<HardwareAddress>& hardware) {
    return hardware ? hardware->text() : std::string();
}

struct EarlierScan {
    int64_t id = 0;
    AddressBox box;
    bool complete = false;
};

// An open transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) {}
    ~Transaction() {
        if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // BEGIN IMMEDIATE takes the write lock at once, so that the earlier scans read
    // for the comparison are the ones just before this one.
    bool begin(std::string& error) { return open_ = Execute(db_, "BEGIN IMMEDIATE", error); }
    bool commit(std::string& error) {
        if (!Execute(db_, "COMMIT", error)) return false;
        open_ = false;
        return true;
    }

private:
    sqlite3* db_;
    bool open_ = false;
};

// The busy handler of a store with a giving-up flag: waits in steps up to the busy
// timeout, as SQLite's own does, and stops at once when the flag is set.
int WaitUnlessGivenUp(void* giveUp, int count) {
    constexpr int StepMs = 10;
    if (static_cast<const std::atomic<bool>*>(giveUp)->load() || count * StepMs >= HistoryBusyTimeoutMs) return 0;
    sqlite3_sleep(StepMs);
    return 1;
}

// The folder and those above it; the last one private to the user. A folder
// another user owns or may write is refused.
bool MakeHistoryFolder(const std::string& folder, std::string& error) {
    if (folder.empty()) {
        error = DataFolder().problem;
        return false;
    }
    std::error_code ignored;
    const std::filesystem::path path(folder);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    error = ForeignFolderCause(folder);
    return error.empty();
}

// Brings a database made by an earlier version (0: a new file) up to this one, in
// one transaction, so that two copies opening it at once make each step once.
bool StepSchema(sqlite3* db, std::string& error) {
    Transaction step(db);
    if (!step.begin(error)) return false;
    int64_t madeAs = 0;
    {
        Statement version(db, "PRAGMA user_version");
        if (!version.ok() || version.step() != SQLITE_ROW) {
            error = sqlite3_errmsg(db);
            return false;
        }
        madeAs = version.integer(0);
    }
    return (madeAs >= 1 || Execute(db, Schema, error)) && (madeAs >= 2 || Execute(db, SchemaStep2, error)) &&
           Execute(db, ("PRAGMA user_version=" + std::to_string(SchemaVersion)).c_str(), error) && step.commit(error);
}

// A setting's line "key=no", read as a person would write it: blanks and a CR
// around it and around the '=', any case.
bool SaysNo(std::string_view line, std::string_view wanted) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    std::string key = TrimBlanks(line.substr(0, equals)), value = TrimBlanks(line.substr(equals + 1));
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    for (std::string* word : {&key, &value})
        for (char& c : *word) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return key == wanted && value == "no";
}

// A yes-or-no setting of `file` in the folder: yes unless a line says "key=no",
// and yes while the file is missing, is no regular file, is too long or stands in
// a folder another user may change; no without a folder.
bool ReadYesNoSetting(const std::string& folder, std::string_view file, std::string_view key) {
    // No data folder: nowhere to keep a setting. One another user could write
    // holds no setting of this user's: the default holds, and opening the
    // history there tells why it cannot be kept.
    if (folder.empty()) return false;
    if (!ForeignFolderCause(folder).empty()) return true;
    // A FIFO, device or folder at its place, or a file far longer than the
    // setting, is no setting: the default holds, and nothing waits on it.
    const std::optional<std::string> text = ReadRegularFile(folder + "/" + std::string(file), MaxHistorySettingBytes);
    if (!text) return true;
    for (const std::string& line : SplitText(*text, '\n'))
        if (SaysNo(line, key)) return false;
    return true;
}

bool WriteYesNoSetting(const std::string& folder, std::string_view file, std::string_view key, bool yes) {
    std::string error;
    if (!MakeHistoryFolder(folder, error)) return false;
    // Without blocking on a FIFO there, and only into a regular file.
    return WriteRegularFile(folder + "/" + std::string(file), std::string(key) + (yes ? "=yes\n" : "=no\n"));
}

} // namespace

std::string HistoryFolder() { return DataFolder().path; }
std::string HistoryPath() {
    const std::string folder = HistoryFolder();
    return folder.empty() ? std::string() : folder + "/history.sqlite";
}

bool ReadKeepHistory(const std::string& folder) { return ReadYesNoSetting(folder, "history.conf", "keep"); }

bool WriteKeepHistory(const std::string& folder, bool keep) {
    return WriteYesNoSetting(folder, "history.conf", "keep", keep);
}

bool ReadShowLinkDetails(const std::string& folder) { return ReadYesNoSetting(folder, "link.conf", "show"); }

bool WriteShowLinkDetails(const std::string& folder, bool show) {
    return WriteYesNoSetting(folder, "link.conf", "show", show);
}

namespace {

// The history at `path` as it is, for a read that makes and changes nothing: null
// when there is no file (no error) or it cannot be opened (the reason in `error`).
sqlite3* OpenExistingHistory(const std::string& path, std::string& error, const std::atomic<bool>* giveUp) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) error = FileReadFaultText(errno);
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        error = FileReadFaultText(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        return nullptr;
    }
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE: a file removed meanwhile is not made again.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return nullptr;
    }
    if (giveUp)
        sqlite3_busy_handler(db, WaitUnlessGivenUp, const_cast<std::atomic<bool>*>(giveUp));
    else
        sqlite3_busy_timeout(db, HistoryBusyTimeoutMs);
    return db;
}

// Every device's name in the open history.
std::map<HardwareAddress, std::string> ReadLabels(sqlite3* db, std::string& error) {
    std::map<HardwareAddress, std::string> labels;
    Statement s(db, "SELECT hardware, label FROM device");
    if (!s.ok()) {
        error = sqlite3_errmsg(db);
        return labels;
    }
    int status;
    while ((status = s.step()) == SQLITE_ROW)
        if (const auto hardware = HardwareAddress::FromText(s.text(0))) labels[*hardware] = s.text(1);
    if (status != SQLITE_DONE) error = sqlite3_errmsg(db);
    return labels;
}

} // namespace

std::map<HardwareAddress, std::string> LabelsIn(const std::string& path, std::string& error) {
    if (path.empty()) return {};
    sqlite3* db = OpenExistingHistory(path, error, nullptr);
    if (!db) return {};
    std::map<HardwareAddress, std::string> labels;
    {
        // A history from before devices had names holds none.
        Statement table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'device'");
        const int found = table.ok() ? table.step() : SQLITE_ERROR;
        if (found == SQLITE_ROW)
            labels = ReadLabels(db, error);
        else if (found != SQLITE_DONE)
            error = sqlite3_errmsg(db);
    }
    sqlite3_close_v2(db);
    return labels;
}

std::optional<HardwareAddress> KnownHardwareIn(const std::string& path, const IpAddress& address, std::string& error,
                                               const std::atomic<bool>* giveUp) {
    if (path.empty() || !address.isV4()) return std::nullopt;
    sqlite3* db = OpenExistingHistory(path, error, giveUp);
    if (!db) return std::nullopt;
    std::optional<HardwareAddress> known;
    {
        Statement s(db, "SELECT hardware FROM host WHERE address = ?1 AND hardware <> '' ORDER BY scan DESC LIMIT 1");
        int stepped = SQLITE_ERROR;
        if (s.ok()) {
            s.bind(1, StoredValue(address));
            if ((stepped = s.step()) == SQLITE_ROW) known = HardwareAddress::FromText(s.text(0));
        }
        if (stepped != SQLITE_ROW && stepped != SQLITE_DONE) error = sqlite3_errmsg(db);
    }
    sqlite3_close_v2(db);
    return known;
}

HistoryStore::~HistoryStore() { close(); }

void HistoryStore::close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool HistoryStore::open(const std::string& path, std::string& error) {
    close();
    if (path.empty()) return MakeHistoryFolder({}, error); // no data folder: its problem
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeHistoryFolder(path.substr(0, slash), error)) return false;
    // A FIFO, device or folder at the database's place is not opened at all.
    if (struct stat status{}; ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        error = FileReadFaultText(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return false;
    }
    if (giveUp_)
        sqlite3_busy_handler(db, WaitUnlessGivenUp, const_cast<std::atomic<bool>*>(giveUp_));
    else
        sqlite3_busy_timeout(db, HistoryBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // close_v2: a statement still in scope is finalised after, and the connection goes then.
    auto fail = [&](const std::string& reason) {
        error = reason;
        sqlite3_close_v2(db);
        return false;
    };
    int64_t madeAs = 0;
    {
        // The first read of the file: a file that is no database fails here.
        Statement version(db, "PRAGMA user_version");
        if (!version.ok()) return fail(sqlite3_errmsg(db));
        if (version.step() != SQLITE_ROW) return fail(sqlite3_errmsg(db));
        madeAs = version.integer(0);
        if (madeAs > SchemaVersion) return fail("it was made by a later version of Vorlan");
    }
    {
        Statement wal(db, "PRAGMA journal_mode=WAL");
        if (!wal.ok() || wal.step() != SQLITE_ROW) return fail(sqlite3_errmsg(db));
        if (wal.text(0) != "wal") return fail("it cannot be put into WAL mode");
    }
    std::string reason;
    if (!Execute(db, "PRAGMA synchronous=NORMAL", reason)) return fail(reason);
    // A new file gets its tables, an older one the steps since its version, in one
    // transaction (two copies opening it at once make them once); an open of a
    // current one writes nothing.
    if (madeAs < SchemaVersion && !StepSchema(db, reason)) return fail(reason);
    {
        // A damaged page shows before the first scan is stored on it.
        Statement check(db, "PRAGMA quick_check(1)");
        if (!check.ok() || check.step() != SQLITE_ROW) return fail(sqlite3_errmsg(db));
        if (check.text(0) != "ok") return fail("it is damaged (" + check.text(0) + ")");
    }
    db_ = db;
    return true;
}

std::optional<std::vector<AddressPast>> HistoryStore::readPast(const std::vector<IpAddress>& addresses,
                                                               std::string& error) const {
    auto failed = [&]() -> std::optional<std::vector<AddressPast>> {
        if (error.empty()) error = sqlite3_errmsg(db_);
        return std::nullopt;
    };
    std::vector<AddressPast> pasts(addresses.size());
    if (addresses.empty()) return pasts;
    const auto [lowest, highest] = std::minmax_element(addresses.begin(), addresses.end());
    // The earlier scans whose boxes may hold these addresses, newest first.
    std::vector<EarlierScan> earlier;
    {
        Statement s(db_, "SELECT id, first, last, complete FROM scan WHERE first <= ?1 AND last >= ?2 "
                         "ORDER BY id DESC");
        if (!s.ok()) return failed();
        s.bind(1, StoredValue(*highest)).bind(2, StoredValue(*lowest));
        int status;
        while ((status = s.step()) == SQLITE_ROW)
            earlier.push_back({s.integer(0), AddressBox{StoredAddress(s.integer(1)), StoredAddress(s.integer(2))},
                               s.integer(3) != 0});
        if (status != SQLITE_DONE) return failed();
    }

    Statement rowIn(db_, "SELECT verdict FROM host WHERE address = ?1 AND scan = ?2");
    Statement lastSeen(db_, "SELECT s.started, h.verdict, h.round_trip, h.ttl, h.name, h.hardware FROM host h "
                            "JOIN scan s ON s.id = h.scan WHERE h.address = ?1 AND h.verdict <> 2 "
                            "ORDER BY h.scan DESC LIMIT 1");
    Statement firstSeen(db_, "SELECT s.started FROM scan s WHERE s.id = "
                             "(SELECT MIN(scan) FROM host WHERE address = ?1 AND verdict <> 2)");
    if (!rowIn.ok() || !lastSeen.ok() || !firstSeen.ok()) return failed();

    for (size_t i = 0; i < addresses.size(); ++i) {
        const IpAddress& address = addresses[i];
        AddressPast& past = pasts[i];
        // The latest earlier scan that covered the address: a complete one by its
        // box, an incomplete one by its row.
        for (const EarlierScan& e : earlier) {
            if (e.complete && !BoxCovers(e.box, address)) continue;
            rowIn.reset();
            rowIn.bind(1, StoredValue(address)).bind(2, e.id);
            const int status = rowIn.step();
            if (status == SQLITE_ROW) {
                past.coveredBefore = true;
                past.presentLastTime = rowIn.integer(0) != int64_t(HostVerdict::Dead);
                break;
            }
            if (status != SQLITE_DONE) return failed();
            if (e.complete) {
                past.coveredBefore = true;
                break;
            }
        }
        if (!past.coveredBefore) continue;
        lastSeen.reset();
        lastSeen.bind(1, StoredValue(address));
        int status = lastSeen.step();
        if (status == SQLITE_DONE) continue;
        if (status != SQLITE_ROW) return failed();
        past.lastSeenAt = lastSeen.integer(0);
        past.lastSeen = HostRow{address,
                                HostVerdict(lastSeen.integer(1)),
                                lastSeen.optionalInteger(2),
                                lastSeen.optionalInteger(3),
                                lastSeen.text(4),
                                HardwareAddress::FromText(lastSeen.text(5))};
        firstSeen.reset();
        firstSeen.bind(1, StoredValue(address));
        if ((status = firstSeen.step()) != SQLITE_ROW) return failed();
        past.firstSeen = firstSeen.integer(0);
    }
    return pasts;
}

std::optional<std::vector<AddressPast>> HistoryStore::pastOf(const std::vector<IpAddress>& addresses,
                                                             std::string& error) const {
    if (!db_) {
        error = "the history is not open";
        return std::nullopt;
    }
    // One read transaction: the pasts of all addresses from the same scans.
    std::string ignored;
    if (!Execute(db_, "BEGIN", error)) return std::nullopt;
    auto pasts = readPast(addresses, error);
    Execute(db_, "COMMIT", ignored);
    return pasts;
}

std::optional<std::vector<HostChange>> HistoryStore::record(const FinishedScan& scan, std::string& error, bool compare,
                                                            const std::vector<IpAddress>& stillReachable) {
    if (!db_) {
        error = "the history is not open";
        return std::nullopt;
    }
    auto failed = [&]() -> std::optional<std::vector<HostChange>> {
        if (error.empty()) error = sqlite3_errmsg(db_);
        return std::nullopt;
    };
    Transaction transaction(db_);
    if (!transaction.begin(error)) return failed();
    std::optional<Weighed> weighed = weighPasts(scan, compare, stillReachable, error);
    if (!weighed || !insertScan(scan, weighed->kept) || !transaction.commit(error)) return failed();
    return std::move(weighed->changes);
}

std::optional<HistoryStore::Weighed> HistoryStore::weighPasts(const FinishedScan& scan, bool compare,
                                                              const std::vector<IpAddress>& stillReachable,
                                                              std::string& error) const {
    // The dead rows still reachable: their pasts are read even without the
    // comparison, since each keeps its last row.
    std::vector<size_t> held;
    for (size_t i = 0; i < scan.rows.size(); ++i)
        if (scan.rows[i].verdict == HostVerdict::Dead &&
            std::find(stillReachable.begin(), stillReachable.end(), scan.rows[i].address) != stillReachable.end())
            held.push_back(i);
    Weighed weighed;
    weighed.kept.resize(scan.rows.size());
    if (!compare && held.empty()) return weighed;
    std::vector<size_t> read = held;
    if (compare) {
        read.resize(scan.rows.size());
        for (size_t i = 0; i < read.size(); ++i) read[i] = i;
    }
    std::vector<IpAddress> addresses;
    addresses.reserve(read.size());
    for (size_t i : read) addresses.push_back(scan.rows[i].address);
    const auto pasts = readPast(addresses, error);
    if (!pasts) return std::nullopt;
    if (compare) weighed.changes.reserve(scan.rows.size());
    Statement seen(db_, "SELECT 1 FROM host WHERE hardware = ?1 LIMIT 1");
    if (!seen.ok()) return std::nullopt;
    for (size_t k = 0; k < read.size(); ++k) {
        const HostRow& row = scan.rows[read[k]];
        const AddressPast& past = (*pasts)[k];
        const bool reachable = std::binary_search(held.begin(), held.end(), read[k]);
        if (KeepsLastRow(row, past, reachable)) {
            weighed.kept[read[k]] = *past.lastSeen;
            weighed.kept[read[k]]->address = row.address;
        }
        if (!compare) continue;
        HostChange change = CompareHost(row, past, scan.started, reachable);
        if (row.hardware && row.verdict != HostVerdict::Dead && past.coveredBefore) {
            seen.reset();
            seen.bind(1, StoredText(row.hardware));
            const int status = seen.step();
            if (status != SQLITE_ROW && status != SQLITE_DONE) return std::nullopt;
            change.newDevice = NewDevice(row, past, change, status == SQLITE_ROW);
        }
        weighed.changes.push_back(std::move(change));
    }
    return weighed;
}

bool HistoryStore::insertScan(const FinishedScan& scan, const std::vector<std::optional<HostRow>>& kept) const {
    const int64_t first = StoredValue(scan.box.first), last = StoredValue(scan.box.last);
    int64_t id = 0;
    {
        Statement s(db_, "INSERT INTO scan(started, finished, first, last, complete) VALUES(?1, ?2, ?3, ?4, ?5)");
        if (!s.ok()) return false;
        s.bind(1, scan.started).bind(2, scan.finished).bind(3, first).bind(4, last).bind(5, int64_t(scan.complete));
        if (s.step() != SQLITE_DONE) return false;
        id = sqlite3_last_insert_rowid(db_);
    }
    Statement s(db_, "INSERT OR REPLACE INTO host(address, scan, verdict, round_trip, ttl, name, hardware) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!s.ok()) return false;
    for (size_t i = 0; i < scan.rows.size(); ++i) {
        const HostRow& row = kept[i] ? *kept[i] : scan.rows[i];
        // A complete scan's dead addresses are implied by its box.
        if (scan.complete && row.verdict == HostVerdict::Dead) continue;
        s.reset();
        s.bind(1, StoredValue(row.address)).bind(2, id).bind(3, int64_t(row.verdict)).bind(4, row.roundTripMs);
        s.bind(5, row.ttl).bind(6, row.name).bind(7, StoredText(row.hardware));
        if (s.step() != SQLITE_DONE) return false;
    }
    return true;
}

bool HistoryStore::clear(std::string& error) {
    if (!db_) {
        error = "the history is not open";
        return false;
    }
    {
        Transaction transaction(db_);
        if (!transaction.begin(error) || !Execute(db_, "DELETE FROM host; DELETE FROM scan;", error) ||
            !transaction.commit(error))
            return false;
    }
    // The removed rows leave no trace in free pages or the write-ahead log.
    return Execute(db_, "VACUUM", error) && Execute(db_, "PRAGMA wal_checkpoint(TRUNCATE)", error);
}

std::string HistoryStore::labelOf(const HardwareAddress& hardware) const {
    if (!db_) return {};
    Statement s(db_, "SELECT label FROM device WHERE hardware = ?1");
    if (!s.ok()) return {};
    s.bind(1, hardware.text());
    return s.step() == SQLITE_ROW ? s.text(0) : std::string();
}

std::map<HardwareAddress, std::string> HistoryStore::labels(std::string& error) const {
    if (!db_) {
        error = "the history is not open";
        return {};
    }
    return ReadLabels(db_, error);
}

bool HistoryStore::setLabel(const HardwareAddress& hardware, const std::string& label, std::string& error) {
    if (!db_) {
        error = "the history is not open";
        return false;
    }
    Statement s(db_, label.empty() ? "DELETE FROM device WHERE hardware = ?1"
                                   : "INSERT OR REPLACE INTO device(hardware, label) VALUES(?1, ?2)");
    if (s.ok()) {
        s.bind(1, hardware.text());
        if (!label.empty()) s.bind(2, label);
        if (s.step() == SQLITE_DONE) return true;
    }
    error = sqlite3_errmsg(db_);
    return false;
}

int64_t HistoryStore::scanCount() const {
    if (!db_) return 0;
    Statement s(db_, "SELECT COUNT(*) FROM scan");
    return s.ok() && s.step() == SQLITE_ROW ? s.integer(0) : 0;
}

int64_t HistoryStore::rowCount() const {
    if (!db_) return 0;
    Statement s(db_, "SELECT COUNT(*) FROM host");
    return s.ok() && s.step() == SQLITE_ROW ? s.integer(0) : 0;
}

} // namespace vorlan
