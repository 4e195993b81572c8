// Text and byte-buffer operations shared by every part of the installer.
//
// Text is a string of GBK bytes that never holds a NUL; ByteBuffer holds any bytes.
// Positions count from 1, a failed search gives -1, and counts and starts outside
// a value are clamped. Only findText, findTextLast and splitText step over
// double-byte characters (a byte 0x80..0xFF starts a two-byte character: kTextLeadBytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace gbsetup {

using Text = std::string;
using ByteBuffer = std::vector<std::uint8_t>;
using TextList = std::vector<Text>;

class LeadBytes;

// A read-only window on bytes owned elsewhere (a mapped file, a buffer).
class ByteView {
public:
    ByteView() = default;
    ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    ByteView(const ByteBuffer& b) : data_(b.data()), size_(b.size()) {}  // NOLINT: implicit by design

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint8_t operator[](std::size_t i) const { return data_[i]; }
    const std::uint8_t* begin() const { return data_; }
    const std::uint8_t* end() const { return data_ + size_; }
    ByteBuffer toBuffer() const { return ByteBuffer(begin(), end()); }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

ByteBuffer textToBytes(const Text& t);
Text bytesToText(ByteView b);
Text numberToText(std::int32_t n);
// The decimal digits of n as a wide string (without the C library's wide formatting).
std::wstring wideDecimal(std::uint64_t n);
std::int32_t textLength(const Text& t);
std::int32_t bytesLength(ByteView b);
Text leftText(const Text& t, std::int32_t n);
Text rightText(const Text& t, std::int32_t n);
Text midText(const Text& t, std::int32_t start, std::int32_t n);

// midBytes and findBytes work on views so that a 4 MB package is never copied.
ByteView midBytes(ByteView b, std::int32_t start, std::int32_t n);
std::int32_t findBytes(ByteView haystack, ByteView needle, std::int32_t start = 0);

std::int32_t findText(const Text& t, const Text& needle, std::int32_t start = 0);
// The same, stepping over the characters of another code page (a path in the system's).
std::int32_t findText(const Text& t, const Text& needle, std::int32_t start, const LeadBytes& rules);
std::int32_t findTextLast(const Text& t, const Text& needle);
TextList splitText(const Text& t, const Text& delimiter);
std::int32_t itemCount(const TextList& l);

Text concatText(std::initializer_list<Text> parts);
ByteBuffer concatBytes(std::initializer_list<ByteView> parts);
bool textEquals(const Text& a, const Text& b);
bool bytesEquals(ByteView a, ByteView b);
ByteBuffer blankBytes(std::int32_t n);
std::int32_t readInt32(ByteView b);
std::int32_t bitwiseOr(std::initializer_list<std::int32_t> values);

// The view of a Text's bytes, for byte operations on it.
inline ByteView viewOf(const Text& t) { return ByteView(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()); }

}  // namespace gbsetup
