// The outcome of the install sequence, read by the install button and the final stage.
#pragma once

#include "package/text.h"

namespace gbsetup {

struct InstallState {
    Text targetFolder;  // ends with a backslash once the sequence has run
    int succeeded = 0;  // 1 only after the archive was written and extracted
};

}  // namespace gbsetup
