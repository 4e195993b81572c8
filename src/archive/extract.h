// Progress of an archive extraction, as the window's progress handler sees it.
#pragma once

#include <cstdint>
#include <functional>

#include "package/text.h"

namespace gbsetup {

struct ExtractionProgress {
    std::uint32_t membersDone = 0;  // index of the member just handled; memberCount in the closing report
    std::uint32_t memberCount = 0;  // 0 before counting and after a failure
    Text currentPath;               // destination path of the last member handled
    std::int32_t percent = 0;
};

enum class ProgressAnswer { None, Continue, Stop };  // None: the handler gives no answer
using ProgressHandler = std::function<ProgressAnswer(const ExtractionProgress&)>;

}  // namespace gbsetup
