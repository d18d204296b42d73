// The history database in a private folder: scans stored and compared with the
// ones before, incomplete scans, clearing, the setting, two processes storing at
// once, and files that are no database or are damaged, which stay as they are.
#include "history/history_store.hpp"

#include "temp_folder.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

using namespace vorlan;

namespace {

constexpr uint32_t Net = 0x0A000000; // 10.0.0.0

IpAddress Host(uint32_t host) { return IpAddress::V4(Net + host); }

HostRow Up(uint32_t host, const std::string& hardware) {
    return {Host(host), HostVerdict::Echo, 1, 64, "h" + std::to_string(host), HardwareAddress::FromText(hardware)};
}

// A complete scan of 10.0.0.1..10.0.0.10 in which the given hosts answer.
FinishedScan Scan(int64_t started, const std::map<uint32_t, std::string>& up) {
    FinishedScan scan{started, started + 1, {Host(1), Host(10)}, true, {}};
    for (uint32_t host = 1; host <= 10; ++host)
        scan.rows.push_back(up.count(host) ? Up(host, up.at(host))
                                           : HostRow{Host(host), HostVerdict::Dead, {}, {}, "", {}});
    return scan;
}

// The change words by host number, changes only.
std::map<uint32_t, std::string> Words(const std::vector<HostChange>& changes) {
    std::map<uint32_t, std::string> words;
    for (const HostChange& c : changes)
        if (c.isChange()) words[c.address.v4() - Net] = ChangeWord(c);
    return words;
}

std::string Bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

class HistoryStoreTest : public ::testing::Test {
protected:
    vorlan::testing::TempFolder folder_{"history"};
    std::string path_ = folder_.path() + "/vorlan/history.sqlite";
    HistoryStore store_;
    std::string error_;

    std::map<uint32_t, std::string> record(const FinishedScan& scan) {
        const auto changes = store_.record(scan, error_);
        EXPECT_TRUE(changes) << error_;
        EXPECT_EQ(changes ? changes->size() : 0, scan.rows.size());
        return changes ? Words(*changes) : std::map<uint32_t, std::string>{};
    }
};

} // namespace

TEST_F(HistoryStoreTest, EachChangeOnceAgainstTheScanBefore) {
    ASSERT_TRUE(store_.open(path_, error_)) << error_;
    // The first scan of a range has nothing to compare with.
    EXPECT_TRUE(record(Scan(1000, {{1, "00-00-00-00-00-01"},
                                   {2, "00-00-00-00-00-02"},
                                   {3, "00-00-00-00-00-03"},
                                   {4, "02-00-00-00-00-04"}}))
                    .empty());
    EXPECT_EQ(
        record(Scan(
            2000,
            {{1, "00-00-00-00-00-01"}, {3, "00-00-00-00-00-33"}, {4, "06-00-00-00-00-44"}, {5, "00-00-00-00-00-05"}})),
        (std::map<uint32_t, std::string>{{2, "gone"}, {3, "hardware changed"}, {4, "hardware rotated"}, {5, "new"}}));
    // Host 2 comes back; nothing else changed, so nothing is said again.
    const auto third = store_.record(Scan(3000, {{1, "00-00-00-00-00-01"},
                                                 {2, "00-00-00-00-00-02"},
                                                 {3, "00-00-00-00-00-33"},
                                                 {4, "06-00-00-00-00-44"},
                                                 {5, "00-00-00-00-00-05"}}),
                                     error_);
    ASSERT_TRUE(third);
    EXPECT_EQ(Words(*third), (std::map<uint32_t, std::string>{{2, "back"}}));
    EXPECT_EQ((*third)[1].firstSeen, 1000); // host 2's first and last sightings
    EXPECT_EQ((*third)[1].lastSeen, 1000);
    EXPECT_EQ((*third)[4].firstSeen, 2000);
    EXPECT_EQ(store_.scanCount(), 3);
    EXPECT_EQ(store_.rowCount(), 4 + 4 + 5); // answering addresses only

    // The data outlive the connection.
    store_.close();
    HistoryStore again;
    ASSERT_TRUE(again.open(path_, error_)) << error_;
    EXPECT_EQ(again.scanCount(), 3);
}

// The hosts whose change is a new device.
std::vector<uint32_t> NewDevices(const std::vector<HostChange>& changes) {
    std::vector<uint32_t> hosts;
    for (const HostChange& c : changes)
        if (c.newDevice) hosts.push_back(c.address.v4() - Net);
    return hosts;
}

TEST_F(HistoryStoreTest, ANewDeviceIsToldOnce) {
    ASSERT_TRUE(store_.open(path_, error_)) << error_;
    const auto first = store_.record(Scan(1000, {{1, "00-00-00-00-00-01"}, {4, "02-00-00-00-00-04"}}), error_);
    ASSERT_TRUE(first) << error_;
    EXPECT_EQ(NewDevices(*first), std::vector<uint32_t>{}); // the first look at the range
    // Host 1's card moves to host 2 (not new), host 4's randomised address rotates
    // (not new), a card never seen shows at host 5, and at host 1.
    const auto second = store_.record(
        Scan(2000,
             {{1, "00-00-00-00-00-11"}, {2, "00-00-00-00-00-01"}, {4, "06-00-00-00-00-44"}, {5, "00-00-00-00-00-05"}}),
        error_);
    ASSERT_TRUE(second) << error_;
    EXPECT_EQ(NewDevices(*second), (std::vector<uint32_t>{1, 5}));
    const auto third = store_.record(
        Scan(3000,
             {{1, "00-00-00-00-00-11"}, {2, "00-00-00-00-00-01"}, {4, "06-00-00-00-00-44"}, {5, "00-00-00-00-00-05"}}),
        error_);
    ASSERT_TRUE(third) << error_;
    EXPECT_EQ(NewDevices(*third), std::vector<uint32_t>{});
}

TEST_F(HistoryStoreTest, NamesOfDevicesOutliveClearing) {
    ASSERT_TRUE(store_.open(path_, error_)) << error_;
    const HardwareAddress printer = HardwareAddress::FromBits(0x001B2100000C), phone = HardwareAddress::FromBits(0x02);
    EXPECT_EQ(store_.labelOf(printer), "");
    ASSERT_TRUE(store_.setLabel(printer, "Kitchen printer", error_)) << error_;
    ASSERT_TRUE(store_.setLabel(phone, "Ana's phone", error_)) << error_;
    ASSERT_TRUE(store_.setLabel(phone, "Ana's 'new' phone; DROP TABLE device", error_)) << error_;
    EXPECT_EQ(store_.labelOf(printer), "Kitchen printer");
    EXPECT_EQ(store_.labels(error_),
              (std::map<HardwareAddress, std::string>{{phone, "Ana's 'new' phone; DROP TABLE device"},
                                                      {printer, "Kitchen printer"}}));
    record(Scan(1000, {{1, "00-1B-21-00-00-0C"}}));
    ASSERT_TRUE(store_.clear(error_)) << error_;
    store_.close();
    HistoryStore again;
    ASSERT_TRUE(again.open(path_, error_)) << error_;
    EXPECT_EQ(again.labelOf(printer), "Kitchen printer");
    ASSERT_TRUE(again.setLabel(printer, "", error_)) << error_; // "" removes the name
    EXPECT_EQ(again.labelOf(printer), "");
    EXPECT_EQ(again.labels(error_).size(), 1u);
}

// A database of the first version, with its scans, gets the device names and
// keeps its scans, which the comparison then reads as before.
TEST_F(HistoryStoreTest, AnEarlierDatabaseKeepsItsScans) {
    std::filesystem::create_directories(folder_.path() + "/vorlan");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL;"
                           "CREATE TABLE scan(id INTEGER PRIMARY KEY, started INTEGER NOT NULL, finished INTEGER NOT "
                           "NULL, first INTEGER NOT NULL, last INTEGER NOT NULL, complete INTEGER NOT NULL);"
                           "CREATE TABLE host(address INTEGER NOT NULL, scan INTEGER NOT NULL REFERENCES scan(id), "
                           "verdict INTEGER NOT NULL, round_trip INTEGER, ttl INTEGER, name TEXT NOT NULL, hardware "
                           "TEXT NOT NULL, PRIMARY KEY(address, scan)) WITHOUT ROWID;"
                           "INSERT INTO scan VALUES(1, 1000, 1001, 167772161, 167772170, 1);"
                           "INSERT INTO host VALUES(167772161, 1, 0, 1, 64, 'h1', '00-00-00-00-00-01');"
                           "INSERT INTO host VALUES(167772162, 1, 0, 1, 64, 'h2', '00-00-00-00-00-02');"
                           "PRAGMA user_version=1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);

    ASSERT_TRUE(store_.open(path_, error_)) << error_;
    EXPECT_EQ(store_.scanCount(), 1);
    EXPECT_EQ(store_.rowCount(), 2);
    ASSERT_TRUE(store_.setLabel(HardwareAddress::FromBits(1), "first", error_)) << error_;
    const auto changes = store_.record(Scan(2000, {{1, "00-00-00-00-00-01"}, {3, "00-00-00-00-00-02"}}), error_);
    ASSERT_TRUE(changes) << error_;
    EXPECT_EQ(Words(*changes), (std::map<uint32_t, std::string>{{2, "gone"}, {3, "new"}}));
    EXPECT_EQ(NewDevices(*changes), std::vector<uint32_t>{}); // host 2's card, moved to host 3
    store_.close();
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
    ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(version, 0), 2);
    sqlite3_finalize(version);
    sqlite3_close(db);
}

TEST_F(HistoryStoreTest, AnIncompleteScanCoversOnlyTheAddressesThatReported) {
    ASSERT_TRUE(store_.open(path_, error_)) << error_;
    record(Scan(1000, {{1, "00-00-00-00-00-01"}, {2, "00-00-00-00-00-02"}}));
    // Stopped after two addresses: host 1 dead, host 2 answering, the rest unknown.
    FinishedScan stopped{2000,
                         2001,
                         {Host(1), Host(10)},
                         false,
                         {{Host(1), HostVerdict::Dead, {}, {}, "", {}}, Up(2, "00-00-00-00-00-02")}};
    EXPECT_EQ(record(stopped), (std::map<uint32_t, std::string>{{1, "gone"}}));
    // Against the stopped scan for hosts 1 and 2, the first one for the others.
    EXPECT_EQ(record(Scan(3000, {{1, "00-00-00-00-00-01"}, {2, "00-00-00-00-00-02"}, {7, "00-00-00-00-00-07"}})),
              (std::map<uint32_t, std::string>{{1, "back"}, {7, "new"}}));
    // A box that does not hold an address does not cover it.
    FinishedScan other{4000, 4001, {Host(20), Host(20)}, true, {Up(20, "00-00-00-00-00-20")}};
    EXPECT_TRUE(record(other).empty());
}

// A dead address still REACHABLE in the neighbour table keeps its last row: not
// gone now, and compared with that row next time; once its entry says anything
// else, it is gone. Stored without the comparison, the row is kept all the same.
TEST_F(HistoryStoreTest, ADeadAddressStillReachableKeepsItsLastRow) {
    ASSERT_TRUE(store_.open(path_, error_)) << error_;
    EXPECT_TRUE(record(Scan(1000, {{1, "00-00-00-00-00-01"}, {2, "00-00-00-00-00-02"}})).empty());
    const std::vector<IpAddress> reachable = {Host(2), Host(1), Host(7)}; // host 7 never answered
    auto changes = store_.record(Scan(2000, {}), error_, true, reachable);
    ASSERT_TRUE(changes) << error_;
    EXPECT_EQ(Words(*changes), (std::map<uint32_t, std::string>{}));
    auto past = store_.pastOf({Host(1), Host(2), Host(7)}, error_);
    ASSERT_TRUE(past) << error_;
    EXPECT_TRUE((*past)[0].presentLastTime);
    EXPECT_EQ((*past)[1].lastSeen, Up(2, "00-00-00-00-00-02"));
    EXPECT_FALSE((*past)[2].presentLastTime);

    // Host 1 still reachable, host 2 not: host 2 is stored as dead, host 1 keeps its row.
    ASSERT_TRUE(store_.record(Scan(3000, {}), error_, false, {Host(1)}));
    EXPECT_EQ(record(Scan(4000, {})), (std::map<uint32_t, std::string>{{1, "gone"}}));
}

// The columns keep their values' forms: an address as its number in host byte
// order, a hardware address as "AA-BB-CC-DD-EE-FF", "" for none.
TEST_F(HistoryStoreTest, TheStoredValuesKeepTheirForms) {
    ASSERT_TRUE(store_.open(path_, error_)) << error_;
    record(Scan(1000, {{1, "0a:0b:0c:0d:0e:0f"}, {2, ""}}));
    store_.close();
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT h.address, h.name, h.hardware, s.first, s.last FROM host h "
                                 "JOIN scan s ON s.id = h.scan ORDER BY h.address",
                                 -1, &select, nullptr),
              SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(select) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < 5; ++i)
            row += (i ? "|" : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, i)));
        rows.push_back(row);
    }
    sqlite3_finalize(select);
    sqlite3_close_v2(db);
    EXPECT_EQ(rows, (std::vector<std::string>{"167772161|h1|0A-0B-0C-0D-0E-0F|167772161|167772170",
                                              "167772162|h2||167772161|167772170"}));
}

TEST_F(HistoryStoreTest, ClearingForgetsEveryScan) {
    ASSERT_TRUE(store_.open(path_, error_)) << error_;
    record(Scan(1000, {{1, "00-00-00-00-00-01"}}));
    ASSERT_TRUE(store_.clear(error_)) << error_;
    EXPECT_EQ(store_.scanCount(), 0);
    EXPECT_EQ(store_.rowCount(), 0);
    EXPECT_TRUE(record(Scan(2000, {{2, "00-00-00-00-00-02"}})).empty());
}

TEST_F(HistoryStoreTest, TheSettingKeepsHistoryUnlessTurnedOff) {
    const std::string folder = folder_.path() + "/vorlan";
    EXPECT_TRUE(ReadKeepHistory(folder));
    ASSERT_TRUE(WriteKeepHistory(folder, false));
    EXPECT_FALSE(ReadKeepHistory(folder));
    EXPECT_EQ(Bytes(folder + "/history.conf"), "keep=no\n");
    ASSERT_TRUE(WriteKeepHistory(folder, true));
    EXPECT_TRUE(ReadKeepHistory(folder));
}

// The setting as a person may write it by hand: blanks, a CR LF line end and the
// case do not matter; anything else keeps the history.
TEST_F(HistoryStoreTest, TheSettingIsReadAsWrittenByHand) {
    const struct {
        const char* text;
        bool keep;
    } rows[] = {
        {"keep=no", false},           {"keep=no\n", false}, {"keep=no \n", false},
        {"keep=no\r\n", false},       {"KEEP=NO\n", false}, {"Keep = No\t\n", false},
        {"# mine\nkeep=no\n", false}, {"keep=yes\n", true}, {"keep=nope\n", true},
        {"keep no\n", true},          {"", true},           {"keeps=no\n", true},
    };
    const std::string folder = folder_.path() + "/vorlan";
    std::filesystem::create_directories(folder);
    for (const auto& row : rows) {
        std::ofstream(folder + "/history.conf", std::ios::binary | std::ios::trunc) << row.text;
        EXPECT_EQ(ReadKeepHistory(folder), row.keep) << '"' << row.text << '"';
    }
}

TEST_F(HistoryStoreTest, TwoProcessesStoringAtOnceLoseNothing) {
    ASSERT_TRUE(store_.open(path_, error_)) << error_; // made before the two start
    store_.close();
    constexpr int ScansEach = 200;
    pid_t children[2] = {};
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            HistoryStore mine;
            std::string error;
            bool ok = mine.open(path_, error);
            for (int i = 0; ok && i < ScansEach; ++i)
                ok =
                    mine.record(Scan(c * 10000 + i, {{1, "00-00-00-00-00-01"}, {uint32_t(2 + c), "00-00-00-00-00-02"}}),
                                error)
                        .has_value();
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_TRUE(store_.open(path_, error_)) << error_;
    EXPECT_EQ(store_.scanCount(), 2 * ScansEach);
    EXPECT_EQ(store_.rowCount(), 2 * 2 * ScansEach);
}

TEST_F(HistoryStoreTest, AFileThatIsNoDatabaseIsReportedAndKept) {
    std::filesystem::create_directories(folder_.path() + "/vorlan");
    {
        std::ofstream file(path_, std::ios::binary);
        for (int i = 0; i < 256; ++i) file << "not a database, a file of text ";
    }
    const std::string before = Bytes(path_);
    EXPECT_FALSE(store_.open(path_, error_));
    EXPECT_FALSE(error_.empty());
    EXPECT_FALSE(store_.isOpen());
    EXPECT_EQ(Bytes(path_), before);
}

TEST_F(HistoryStoreTest, ADamagedDatabaseIsReportedAndKept) {
    ASSERT_TRUE(store_.open(path_, error_)) << error_;
    for (int i = 0; i < 50; ++i) record(Scan(1000 + i, {{1, "00-00-00-00-00-01"}, {2, "00-00-00-00-00-02"}}));
    store_.close(); // the log goes into the file
    std::string bytes = Bytes(path_);
    ASSERT_GE(bytes.size(), 2 * 4096u);
    for (size_t i = 4096 + 100; i < bytes.size(); i += 7) bytes[i] = char(0xA5); // every page after the first
    {
        std::ofstream file(path_, std::ios::binary | std::ios::trunc);
        file << bytes;
    }
    const bool opened = store_.open(path_, error_);
    if (opened) {
        EXPECT_FALSE(store_.record(Scan(5000, {{1, "00-00-00-00-00-01"}}), error_));
    }
    EXPECT_FALSE(error_.empty());
    EXPECT_EQ(Bytes(path_), bytes);
}
