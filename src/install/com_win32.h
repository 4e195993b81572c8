// Small helpers for the COM and wide-character calls of the shell.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "package/text.h"
#include "package/text_conversion_win32.h"

namespace gbsetup {

// A COM interface pointer released when its owner goes out of scope.
template <typename Interface>
class Released {
public:
    Released() = default;
    ~Released() {
        if (pointer_) pointer_->Release();
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;

    void** out() { return reinterpret_cast<void**>(&pointer_); }
    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    Interface* pointer_ = nullptr;
};

// The text converted from the ANSI code page; empty when it cannot be converted.
inline std::wstring wideFromAnsi(const Text& text) {
    std::wstring wide;
    return wideFromCodePage(CP_ACP, text, wide) ? wide : std::wstring();
}

// A VARIANT cleared when its owner goes out of scope: empty, a number or a string.
class OwnedVariant {
public:
    OwnedVariant() { VariantInit(&value_); }
    explicit OwnedVariant(long number) : OwnedVariant() {
        V_VT(&value_) = VT_I4;
        V_I4(&value_) = number;
    }
    // Stays empty for an empty string.
    explicit OwnedVariant(const std::wstring& text) : OwnedVariant() {
        if (text.empty()) return;
        V_BSTR(&value_) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (V_BSTR(&value_)) V_VT(&value_) = VT_BSTR;
    }
    ~OwnedVariant() { VariantClear(&value_); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;

    VARIANT& get() { return value_; }

private:
    VARIANT value_;
};

}  // namespace gbsetup
