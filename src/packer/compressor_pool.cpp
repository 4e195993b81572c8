/*
 * Keeps idle libdeflate compressors by level behind one mutex: a loan takes one out or allocates
 * one, and puts it back when it ends.
 */
#include "packer/compressor_pool.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace gbsetup::packer {
namespace {

using OwnedCompressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;

struct Pool {
    std::mutex mutex;
    std::map<int, std::vector<OwnedCompressor>> idleByLevel;
};

Pool& pool() {
    static Pool instance;
    return instance;
}

}  // namespace

CompressorLoan::CompressorLoan(int level) : level_(level), compressor_(nullptr) {
    {
        std::lock_guard<std::mutex> lock(pool().mutex);
        std::vector<OwnedCompressor>& idle = pool().idleByLevel[level];
        if (!idle.empty()) {
            // Released before the pop, or pop_back would free the compressor being lent.
            compressor_ = idle.back().release();
            idle.pop_back();
        }
    }
    // Allocated outside the lock, so other threads need not wait. A failed allocation leaves
    // nullptr, which get() passes on and the destructor skips.
    if (!compressor_) compressor_ = libdeflate_alloc_compressor(level);
}

CompressorLoan::~CompressorLoan() {
    if (!compressor_) return;
    std::lock_guard<std::mutex> lock(pool().mutex);
    pool().idleByLevel[level_].emplace_back(compressor_, libdeflate_free_compressor);
}

}  // namespace gbsetup::packer
