// Writes the manual page gbsetup(1) to the file named by its first argument.
#include <fstream>
#include <iostream>

#include "packer/manual_page.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_manual_page OUT.1\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << gbsetup::packer::manualPage(GBSETUP_VERSION);
    out.close();
    if (!out) {
        std::cerr << "write_manual_page: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
