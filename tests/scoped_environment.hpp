// Environment variables set for a test and put back as they were (or unset again)
// by restore() or when the guard goes, so that no test's settings reach the next.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace vorlan::testing {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() { restore(); }

    void set(const std::string& name, const std::string& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    void unset(const std::string& name) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::unsetenv(name.c_str());
    }

    void restore() {
        for (const auto& [name, old] : saved_) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        saved_.clear();
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace vorlan::testing
