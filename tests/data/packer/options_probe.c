/* A stand-in stub for the options tests: prints the installer options resource the loader
   finds in its own image, in hex, or "none"; then the other RCDATA entries it was built with. */
#include <stdio.h>
#include <windows.h>

#include "package/installer_options_resource.h"

static void show(const char* name) {
    HRSRC found = FindResourceA(NULL, name, MAKEINTRESOURCEA(GBSETUP_OPTIONS_RESOURCE_TYPE));
    if (!found) {
        printf("%s: none\n", name);
        return;
    }
    const BYTE* bytes = (const BYTE*)LockResource(LoadResource(NULL, found));
    const DWORD size = SizeofResource(NULL, found);
    printf("%s: ", name);
    for (DWORD i = 0; i < size; ++i) printf("%02x", bytes[i]);
    printf("\n");
}

int main(void) {
    show(GBSETUP_OPTIONS_RESOURCE_NAME);
    show("AAA");
    show("ZZZ");
    return 0;
}
