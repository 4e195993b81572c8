// A process to be ended: waits two minutes, then exits with 7. Tests copy it to the
// file names they list, so an exit code of 0 shows that it was terminated.
#include <windows.h>

int main() {
    Sleep(120000);
    return 7;
}
