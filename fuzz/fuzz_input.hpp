// What every fuzz target shares: a reader that takes a target's fields from the
// front of the fuzzer's input, exact-size copies of byte runs (so that
// AddressSanitizer sees a read past the end of a field as past the end of a
// buffer), and the check that turns a broken invariant into a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

// A broken invariant: libFuzzer reports the abort as a crash and keeps the input.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);                     \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace vorlan::fuzz {

// Bytes on the heap, exactly as many as asked for and aligned for any header type,
// so that a parser reading one byte too far is caught.
class ExactBytes {
public:
    ExactBytes(const uint8_t* data, size_t size)
        : size_(size), bytes_(static_cast<unsigned char*>(::operator new(size ? size : 1, Alignment))) {
        if (size) std::memcpy(bytes_.get(), data, size);
    }
    explicit ExactBytes(std::string_view run) : ExactBytes(reinterpret_cast<const uint8_t*>(run.data()), run.size()) {}
    const unsigned char* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    std::string_view text() const { return {reinterpret_cast<const char*>(bytes_.get()), size_}; }

private:
    static constexpr std::align_val_t Alignment{alignof(std::max_align_t)};
    struct Free {
        void operator()(unsigned char* p) const { ::operator delete(p, Alignment); }
    };
    size_t size_;
    std::unique_ptr<unsigned char, Free> bytes_;
};

// Takes fields from the front of the input; past its end every field reads as 0
// and every run as empty, so a short input is still a complete case.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t le16() {
        const uint16_t low = byte();
        return uint16_t(low | byte() << 8);
    }
    uint16_t be16() {
        const uint16_t high = byte();
        return uint16_t(high << 8 | byte());
    }
    uint32_t le32() {
        const uint32_t low = le16();
        return low | uint32_t(le16()) << 16;
    }
    // The next four bytes as they stand (an address in network byte order).
    uint32_t raw32() {
        uint8_t b[4] = {byte(), byte(), byte(), byte()};
        uint32_t v;
        std::memcpy(&v, b, 4);
        return v;
    }
    // The next count bytes, or as many as are left.
    std::string_view run(size_t count) {
        count = count < left() ? count : left();
        std::string_view run(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return run;
    }
    std::string_view rest() { return run(left()); }
    size_t left() const { return size_ - at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace vorlan::fuzz
