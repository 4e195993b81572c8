// Bytes reached through views of limited size, one view at a time: a file too large to be
// mapped whole into a 32-bit address space is mapped window by window.
#pragma once

#include <algorithm>
#include <cstddef>

#include "package/text.h"

namespace gbsetup {

class ByteWindows {
public:
    virtual ~ByteWindows() = default;
    virtual std::size_t size() const = 0;
    // The size of view the source is made for; a view may be asked a little longer.
    virtual std::size_t windowSize() const = 0;
    // The bytes [offset, offset + length), cut at size(); empty when the view cannot be made.
    // Valid until the next call.
    virtual ByteView view(std::size_t offset, std::size_t length) = 0;
};

// Bytes already in memory: one window.
class WholeView : public ByteWindows {
public:
    explicit WholeView(ByteView bytes) : bytes_(bytes) {}
    std::size_t size() const override { return bytes_.size(); }
    std::size_t windowSize() const override { return std::max<std::size_t>(bytes_.size(), 1); }
    ByteView view(std::size_t offset, std::size_t length) override {
        if (offset > bytes_.size()) return ByteView();
        return ByteView(bytes_.data() + offset, std::min(length, bytes_.size() - offset));
    }

private:
    ByteView bytes_;
};

// The bytes [offset, offset + size) of other windowed bytes, which must outlive it.
class WindowsPart : public ByteWindows {
public:
    WindowsPart(ByteWindows& whole, std::size_t offset, std::size_t size)
        : whole_(whole), offset_(offset), size_(size) {}
    std::size_t size() const override { return size_; }
    std::size_t windowSize() const override { return whole_.windowSize(); }
    ByteView view(std::size_t offset, std::size_t length) override {
        if (offset > size_) return ByteView();
        return whole_.view(offset_ + offset, std::min(length, size_ - offset));
    }

private:
    ByteWindows& whole_;
    std::size_t offset_;
    std::size_t size_;
};

// A run of a package's bytes: one view, or a part of windowed bytes that must outlive it.
class PackageBytes {
public:
    PackageBytes() = default;
    explicit PackageBytes(ByteView whole) : whole_(whole), size_(whole.size()) {}
    PackageBytes(ByteWindows& windows, std::size_t offset, std::size_t size)
        : windows_(&windows), offset_(offset), size_(size) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Gives the bytes in order, one window at a time (one view when whole), to take(ByteView),
    // which returns false to stop. False when stopped or when a view cannot be made.
    template <class Take>
    bool forEachWindow(Take take) const {
        if (!windows_) return empty() || take(whole_);
        for (std::size_t done = 0; done < size_;) {
            const std::size_t length = std::min(windows_->windowSize(), size_ - done);
            const ByteView view = windows_->view(offset_ + done, length);
            if (view.size() != length || !take(view)) return false;
            done += length;
        }
        return true;
    }

    // A copy; empty when a view cannot be made.
    ByteBuffer toBuffer() const {
        ByteBuffer out;
        out.reserve(size_);
        const bool whole = forEachWindow([&out](ByteView v) {
            out.insert(out.end(), v.begin(), v.end());
            return true;
        });
        if (!whole) out.clear();
        return out;
    }

private:
    ByteView whole_;
    ByteWindows* windows_ = nullptr;
    std::size_t offset_ = 0;
    std::size_t size_ = 0;
};

}  // namespace gbsetup
