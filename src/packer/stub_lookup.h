// Where `gbsetup pack` finds the installer stub when no --stub is given.
#pragma once

#include <string>
#include <vector>

namespace gbsetup::packer {

// The places looked at, in order, for a packer whose program file is `packerPath` (UTF-8):
// gbsetup-stub.exe beside it, then in ../share/gbsetup/ from its folder (the installed
// layout: /usr/bin/gbsetup and /usr/share/gbsetup/). An unknown path gives the current folder.
std::vector<std::string> stubPlaces(const std::string& packerPath);

// The first of those places that holds a file; false, naming every place, when none does.
bool findDefaultStub(const std::string& packerPath, std::string& stubPath, std::string& error);

}  // namespace gbsetup::packer
