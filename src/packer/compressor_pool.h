// libdeflate compressors lent to the threads that compress members, and kept for reuse.
// (Not thread_local: in MinGW builds a thread_local object's destructor runs after its
// storage is freed when the thread ends, and the program crashes.)
#pragma once

#include <libdeflate.h>

namespace gbsetup::packer {

class CompressorLoan {
public:
    explicit CompressorLoan(int level);
    ~CompressorLoan();
    CompressorLoan(const CompressorLoan&) = delete;
    CompressorLoan& operator=(const CompressorLoan&) = delete;

    libdeflate_compressor* get() const { return compressor_; }

private:
    int level_;
    libdeflate_compressor* compressor_;
};

}  // namespace gbsetup::packer
