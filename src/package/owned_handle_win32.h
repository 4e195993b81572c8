// The system's handles, each closed by its own function when its owner goes out of scope.
#pragma once

#include <windows.h>

namespace gbsetup {

// What a Closer gives: isValid(value), and close(value) for a valid one.
template <typename Value, typename Closer>
class Owned {
public:
    Owned() = default;
    explicit Owned(Value value) : value_(value) {}
    ~Owned() { close(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : value_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            close();
            value_ = other.release();
        }
        return *this;
    }

    bool isValid() const { return Closer::isValid(value_); }
    Value get() const { return value_; }
    // For a function that hands out what it made through a pointer; what was held is closed.
    Value* out() {
        close();
        value_ = Value();
        return &value_;
    }
    Value release() {
        const Value value = value_;
        value_ = Value();
        return value;
    }

private:
    void close() {
        if (isValid()) Closer::close(value_);
    }

    Value value_ = Value();
};

struct NullIsNone {
    template <typename Value>
    static bool isValid(Value value) {
        return value != nullptr;
    }
};

// Null and INVALID_HANDLE_VALUE both stand for no handle: the system's functions fail with one or the other.
struct KernelHandleCloser {
    static bool isValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) { CloseHandle(handle); }
};
struct FindCloser : KernelHandleCloser {
    static void close(HANDLE search) { FindClose(search); }
};
struct ViewCloser : NullIsNone {
    static void close(const void* view) { UnmapViewOfFile(view); }
};
struct IconCloser : NullIsNone {
    static void close(HICON icon) { DestroyIcon(icon); }
};
struct GdiObjectCloser : NullIsNone {
    static void close(HGDIOBJ object) { DeleteObject(object); }
};
struct ModuleCloser : NullIsNone {
    static void close(HMODULE module) { FreeLibrary(module); }
};
struct LocalMemoryCloser : NullIsNone {
    static void close(void* memory) { LocalFree(memory); }
};

using OwnedHandle = Owned<HANDLE, KernelHandleCloser>;
using OwnedFind = Owned<HANDLE, FindCloser>;  // FindFirstFile's search
using OwnedView = Owned<void*, ViewCloser>;   // MapViewOfFile's view
using OwnedIcon = Owned<HICON, IconCloser>;   // an icon made, not a shared one loaded
template <typename Object>
using OwnedGdiObject = Owned<Object, GdiObjectCloser>;  // a font, bitmap, brush or pen
using OwnedModule = Owned<HMODULE, ModuleCloser>;       // a library loaded, not a module looked up
template <typename Pointer>
using LocalMemory = Owned<Pointer, LocalMemoryCloser>;  // what a system function allocated with LocalAlloc

}  // namespace gbsetup
