// Test support: registry keys that Windows tests make and always remove again.
#pragma once

#include <windows.h>

#include <string>

#include "package/text.h"

namespace gbsetup::testing {

// The 64-bit build runs on a 64-bit system, where switching off file-system redirection
// fails for a 64-bit process: there the reader sees nothing, by design.
constexpr bool kReaderSeesRegistry = sizeof(void*) == 4;

inline Text uniqueName(const char* prefix) { return Text(prefix) + std::to_string(GetCurrentProcessId()); }

// A key made in one registry view (KEY_WOW64_64KEY or KEY_WOW64_32KEY), deleted with
// its values when the test ends. Its parent must exist already or be made by the system.
class TestKey {
public:
    TestKey(HKEY root, const Text& path, REGSAM view) : root_(root), path_(path), view_(view) {
        created_ = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key_, nullptr) ==
                   ERROR_SUCCESS;
    }
    ~TestKey() {
        if (!created_) return;
        RegCloseKey(key_);
        RegDeleteKeyExA(root_, path_.c_str(), view_, 0);
    }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    bool created() const { return created_; }

    bool setValue(const char* name, DWORD type, const void* data, DWORD size) {
        return RegSetValueExA(key_, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    }
    // A string stored with its terminating zero byte, as the system stores REG_SZ.
    bool setText(const char* name, const Text& value) {
        return setValue(name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
    }

private:
    HKEY root_;
    Text path_;
    REGSAM view_;
    HKEY key_ = nullptr;
    bool created_ = false;
};

}  // namespace gbsetup::testing
