// A kernel handle that is closed when its owner goes out of scope.
#pragma once

#include <windows.h>

namespace gbsetup {

class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() { close(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }

    // Null and INVALID_HANDLE_VALUE both stand for no handle: the system's functions fail with one or the other.
    bool isValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    void close() {
        if (isValid()) CloseHandle(handle_);
    }

    HANDLE handle_ = nullptr;
};

}  // namespace gbsetup
