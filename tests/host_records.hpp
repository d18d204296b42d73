// Records for tests, typed from their texts as the intake types a filed report.
#pragma once

#include "host/host_record.hpp"

#include <initializer_list>
#include <vector>

namespace vorlan {

inline std::vector<HostRecord> RecordsOf(std::initializer_list<ScanRecord> texts) {
    std::vector<HostRecord> records;
    for (const ScanRecord& record : texts) records.push_back(HostRecordOf(record));
    return records;
}

} // namespace vorlan
