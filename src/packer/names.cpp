#include "packer/names.h"

#include <cctype>
#include <vector>

namespace gbsetup::packer {
namespace {

// Splits at single-byte separators, stepping over GBK double-byte characters, whose
// second byte may be 0x5C ("\").
std::vector<std::string> splitPath(const std::string& path, bool backslashSeparates) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < path.size()) {
            parts.back() += path.substr(i, 2);
            ++i;
        } else if (c == '/' || (backslashSeparates && c == '\\')) {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(c);
        }
    }
    return parts;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isReservedDeviceName(const std::string& component) {
    const std::string base = upper(component.substr(0, component.find('.')));
    static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* name : fixed)
        if (base == name) return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

// Characters Windows does not allow in a file name (single bytes outside double-byte characters).
std::string forbiddenCharacter(const std::string& component) {
    for (std::size_t i = 0; i < component.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(component[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < component.size()) {
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) return "a control character";
        if (std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos)
            return std::string("the character \"") + static_cast<char>(c) + "\"";
    }
    return {};
}

}  // namespace

std::string textProblem(const std::string& gbk) {
    return gbk.find('\0') != std::string::npos ? "holds a NUL character" : std::string();
}

std::string componentProblem(const std::string& c) {
    if (c.empty()) return "has an empty path component";
    if (c == "." || c == "..") return "has the path component \"" + c + "\"";
    const std::string bad = forbiddenCharacter(c);
    if (!bad.empty()) return "holds " + bad;
    if (c.back() == '.' || c.back() == ' ') return "has a name part ending in a dot or a blank";
    if (isReservedDeviceName(c)) return "has a name part \"" + c + "\", which is a reserved device name";
    return {};
}

std::string softwareNameProblem(const std::string& gbk) {
    if (gbk.empty()) return "is empty";
    return componentProblem(gbk);
}

std::string relativePathProblem(const std::string& gbk) {
    if (gbk.empty()) return "is empty";
    if (gbk.size() >= 2 && gbk[1] == ':') return "names a drive; it must be relative to the install folder";
    if (gbk[0] == '\\' || gbk[0] == '/') return "starts with a separator; it must be relative to the install folder";
    for (const std::string& part : splitPath(gbk, true)) {
        const std::string problem = componentProblem(part);
        if (!problem.empty()) return problem;
    }
    return {};
}

std::string memberNameProblem(const std::string& gbk) {
    if (gbk.empty()) return "is empty";
    if (gbk[0] == '/') return "starts with a separator";
    if (gbk.size() >= 2 && gbk[1] == ':') return "names a drive";
    for (const std::string& part : splitPath(gbk, false)) {
        const std::string problem = componentProblem(part);
        if (!problem.empty()) return problem;
    }
    const std::size_t pathBytes = std::char_traits<char>::length(kDefaultInstallFolder) + gbk.size();
    if (pathBytes > kMaxPathBytes)
        return "is " + std::to_string(gbk.size()) + " bytes long; installed under " + kDefaultInstallFolder +
               " its path would exceed the installer's limit of " + std::to_string(kMaxPathBytes) + " bytes";
    return {};
}

std::string processNameProblem(const std::string& gbk) {
    if (gbk.empty()) return "is empty";
    if (gbk.find(',') != std::string::npos) return "holds a \",\", which separates the processes";
    return componentProblem(gbk);
}

}  // namespace gbsetup::packer
