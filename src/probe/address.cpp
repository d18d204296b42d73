// Address checks and address-list ordering.
#include "probe/address.hpp"

#include "text/fields.hpp"

#include <algorithm>
#include <optional>

namespace vorlan {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A part converted as a signed 16-bit integer: empty or above 32,767 fails.
std::optional<int> PartValue(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int value = 0;
    for (char c : part) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 32767) return std::nullopt;
    }
    return value;
}

// The common tail of both checks, on text that holds only digits and dots: four
// parts, each a number below 256, rewritten without leading zeros.
std::string NormaliseDigitsAndDots(std::string_view text) {
    auto parts = SplitText(text, '.');
    if (parts.size() != 4) return {};
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        auto value = PartValue(parts[i]);
        if (!value || *value >= 256) return {};
        if (i) out += '.';
        out += std::to_string(*value);
    }
    return out;
}

} // namespace

std::string CheckAddress(std::string_view text) {
    std::string trimmed = TrimBlanks(text);
    if (std::count(trimmed.begin(), trimmed.end(), '.') < 2) return std::string(HostNameMark);
    for (char c : trimmed)
        if (!IsDigit(c) && c != '.') return std::string(HostNameMark);
    return NormaliseDigitsAndDots(trimmed);
}

std::string CheckStrictAddress(std::string_view text) {
    std::string trimmed = TrimBlanks(text);
    if (std::count(trimmed.begin(), trimmed.end(), '.') != 3) return {};
    for (char c : trimmed)
        if (!IsDigit(c) && c != '.') return {};
    return NormaliseDigitsAndDots(trimmed);
}

std::string PadOctet(std::string_view part) {
    std::string digits = TrimBlanks(part);
    long value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) break;
        value = std::min(value * 10 + (c - '0'), 100000L);
    }
    if (value <= 9) return "00" + std::string(part);
    if (value >= 100) return std::string(part);
    return "0" + std::string(part);
}

std::string AddressOrderKey(std::string_view entry) {
    std::string checked = CheckAddress(entry);
    if (checked == HostNameMark) return std::string(entry);
    if (checked.empty()) return ":" + std::string(entry);
    std::string key;
    for (auto part : SplitText(entry, '.')) key += PadOctet(part);
    return key;
}

namespace {

// Counts marked positions among 0 .. size-1 (a Fenwick tree): marking, counting the
// marked positions below one, and finding a marked position by its rank, each in
// O(log size).
class PositionCounter {
public:
    explicit PositionCounter(size_t size) : tree_(size + 1, 0) {}
    void mark(size_t position, long delta = 1) {
        for (size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
    }
    size_t markedBelow(size_t position) const {
        long count = 0;
        for (size_t i = position; i > 0; i -= i & (~i + 1)) count += tree_[i];
        return static_cast<size_t>(count);
    }
    // The marked position that has `rank` marked positions below it.
    size_t markedAt(size_t rank) const {
        size_t position = 0;
        long left = static_cast<long>(rank);
        size_t step = 1;
        while (step * 2 < tree_.size()) step *= 2;
        for (; step > 0; step /= 2)
            if (position + step < tree_.size() && tree_[position + step] <= left) {
                position += step;
                left -= tree_[position];
            }
        return position;
    }

private:
    std::vector<long> tree_;
};

// Puts one run of entries with equal keys into the order in which the exchange sort
// (for each place in turn, swap in every later entry whose key is smaller) leaves
// them; that sort is not stable. Only entries of smaller key move the ties: each of
// its passes takes out one smaller-key entry, and when no smaller-key entry stands
// before the first tie, that tie moves behind the other ties that stand before the
// first smaller-key entry. So, with the ties g[1] .. g[m] in list order and c[t] the
// number of smaller-key entries between g[t] and g[t+1] (after g[m] for t = m), the
// ties come out as the list built by appending g[t] and then rotating the whole list
// left by c[t] places, for t = 1 .. m. That is replayed backwards in O(m log m): the
// tie appended last stood last before the rotation that followed, so each step
// undoes one rotation on the places still free and gives the last of them away.
// `ties` holds the entries' positions in the list, ascending; `smallerBefore[t]` the
// number of smaller-key entries above ties[t]; `smaller` their total. Returns the
// positions in the order in which they are shown.
std::vector<size_t> ArrangeTies(const std::vector<size_t>& ties, const std::vector<size_t>& smallerBefore,
                                size_t smaller) {
    const size_t m = ties.size();
    std::vector<size_t> arranged(m);
    PositionCounter free(m);
    for (size_t place = 0; place < m; ++place) free.mark(place);
    size_t start = 0; // rank among the free places where the list after the rotation begins
    for (size_t size = m; size > 0; --size) {
        const size_t t = size - 1;
        const size_t shift = ((t + 1 < m ? smallerBefore[t + 1] : smaller) - smallerBefore[t]) % size;
        const size_t before = (start + size - shift) % size; // where the list before the rotation begins
        const size_t place = free.markedAt((before + size - 1) % size);
        arranged[place] = ties[t];
        free.mark(place, -1);
        start = before == 0 ? 0 : before - 1;
    }
    return arranged;
}

} // namespace

void SortAddressList(std::vector<std::string>& entries) {
    const size_t n = entries.size();
    std::vector<std::string> keys;
    keys.reserve(n);
    for (const auto& e : entries) keys.push_back(AddressOrderKey(e));
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    // Ascending by key; entries with equal keys stay in list order here and are
    // arranged afterwards.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });

    bool ties = false;
    for (size_t i = 1; i < n && !ties; ++i) ties = keys[order[i - 1]] == keys[order[i]];
    if (ties) {
        // Marks the positions of every entry whose key is below the current run's.
        PositionCounter smallerKeys(n);
        for (size_t begin = 0, end; begin < n; begin = end) {
            end = begin + 1;
            while (end < n && keys[order[end]] == keys[order[begin]]) ++end;
            if (end - begin > 1) {
                std::vector<size_t> run(order.begin() + static_cast<long>(begin),
                                        order.begin() + static_cast<long>(end));
                std::vector<size_t> smallerBefore;
                smallerBefore.reserve(run.size());
                for (size_t position : run) smallerBefore.push_back(smallerKeys.markedBelow(position));
                std::vector<size_t> arranged = ArrangeTies(run, smallerBefore, begin);
                std::copy(arranged.begin(), arranged.end(), order.begin() + static_cast<long>(begin));
            }
            for (size_t k = begin; k < end; ++k) smallerKeys.mark(order[k]);
        }
    }

    std::vector<std::string> sorted;
    sorted.reserve(n);
    for (size_t i : order) sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

std::string NetworkBaseAddress(std::string_view text) {
    if (text.empty()) return {};
    const size_t len = text.size();
    for (size_t i = 0; i < 4; ++i) {
        if (i >= len) return {};
        size_t pos = len - 1 - i;
        if (text[pos] == '.') return std::string(text.substr(0, pos + 1)) + "0";
    }
    return std::string(text.substr(0, len - 4)) + "0";
}

std::string BroadcastAddress(std::string_view text) {
    if (text.empty()) return {};
    return std::string(text.substr(0, text.size() - 1)) + "255";
}

} // namespace vorlan
