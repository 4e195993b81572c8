// The packer's command line and terminal. Arguments and output are UTF-8 on every platform.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace gbsetup::packer {

// The program's arguments in UTF-8, the program's name first.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Standard output and error pass UTF-8 bytes through unchanged; a console shows them as UTF-8.
void prepareStandardStreams();

// Progress is shown only on an interactive terminal.
bool isTerminal(std::FILE* stream);

// The packer's own program file, in UTF-8; empty when unknown.
std::string executablePath();

}  // namespace gbsetup::packer
