// A value a window is handed by its owner, or, where it was handed none (as tests
// make windows), one of its own.
#pragma once

#include <memory>

namespace vorlan {

template <class T>
class SharedOrOwn {
public:
    explicit SharedOrOwn(T* shared)
        : own_(shared ? nullptr : std::make_unique<T>()), value_(shared ? shared : own_.get()) {}

    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

private:
    std::unique_ptr<T> own_;
    T* value_;
};

} // namespace vorlan
