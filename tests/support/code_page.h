// Test support: the system's ANSI code page for the length of a test, as the stub learns it at start.
#pragma once

#include <cstdint>

#include "package/lead_bytes.h"

namespace gbsetup::testing {

class SystemCodePage {
public:
    explicit SystemCodePage(std::uint32_t codePage) : saved_(systemLeadBytes()) {
        learnSystemLeadBytes(LeadBytes::ofCodePage(codePage));
    }
    ~SystemCodePage() { learnSystemLeadBytes(saved_); }
    SystemCodePage(const SystemCodePage&) = delete;
    SystemCodePage& operator=(const SystemCodePage&) = delete;

private:
    const LeadBytes saved_;
};

}  // namespace gbsetup::testing
