#include "scanner/dispatch_plan.hpp"

#include "protocol/result_protocol.hpp"

#include <array>

namespace vorlan {

namespace p = protocol;

std::optional<WorkerGroup> WorkerStartingAt(int32_t entry, int32_t total) {
    if (entry < 0 || entry >= total) return std::nullopt;
    const int32_t following = total - (entry + 1);
    const int32_t size = int32_t(p::SlotCount);
    if (following > SingleAddressTail) {
        if (entry % size != 0) return std::nullopt;
        return WorkerGroup{entry, size};
    }
    // Three-address workers start at the multiples of 3 up to the last entry that
    // more than SingleAddressTail entries follow; the last of them reaches up to two
    // entries further, into the tail, and those have gone out already.
    const int32_t lastGroupEntry = total - SingleAddressTail - 2;
    if (lastGroupEntry >= 0) {
        const int32_t lastGroupEnd = lastGroupEntry - lastGroupEntry % size + size - 1;
        if (entry <= lastGroupEnd) return std::nullopt;
    }
    return WorkerGroup{entry, 1};
}

std::string AddressAt(const ScanResults& results, int32_t j) {
    if (j < 0 || size_t(j) >= results.size()) return {};
    return results[size_t(j)].texts.ip;
}

std::string WorkerArgument(uint32_t handle, const WorkerGroup& group, const ScanResults& results, int threadRate) {
    std::array<std::string, p::ScanFieldCount> fields;
    fields[p::FieldHandle] = std::to_string(handle);
    for (int32_t slot = 0; slot < group.count && slot < int32_t(p::SlotCount); ++slot) {
        const int32_t entry = group.first + slot;
        fields[p::SlotAddressField(size_t(slot))] = AddressAt(results, entry);
        fields[p::SlotIndexField(size_t(slot))] = std::to_string(entry);
    }
    fields[p::FieldPauseRounds] = std::to_string(threadRate);
    std::string argument;
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k) argument += p::FieldSeparator;
        argument += fields[k];
    }
    return argument;
}

} // namespace vorlan
