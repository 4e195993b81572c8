/* Where an installer keeps its options: a language-neutral RT_RCDATA resource of this name in
   its own image, written by the packer and found by the stub with FindResourceA.
   Plain preprocessor text, so that resource scripts include it too. */
#pragma once

#define GBSETUP_OPTIONS_RESOURCE_TYPE 10 /* RT_RCDATA */
#define GBSETUP_OPTIONS_RESOURCE_NAME "GBSETUP_OPTIONS"
