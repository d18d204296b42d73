// A private folder under /tmp for one test or fixture, removed with everything in
// it when it goes; the real home and data folders are never touched.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorlan::testing {

class TempFolder {
public:
    // /tmp/vorlan-<tag>.XXXXXX, mode 0700.
    explicit TempFolder(std::string_view tag) {
        std::string pattern = "/tmp/vorlan-" + std::string(tag) + ".XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace vorlan::testing
