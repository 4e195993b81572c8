/*
 * Turns the verdicts of the shared name checks into short reasons such as "is empty", which a
 * caller can put after the name of the value. Each public check adds the rules its kind of name
 * needs, then hands the rest to the component or path check.
 */
#include "packer/names.h"

#include <string>

namespace gbsetup::packer {
namespace {

// The packer's words for a problem that the installer's own rules found.
std::string describe(const NameCheck& check) {
    switch (check.problem) {
        case NameProblem::None: return {};
        case NameProblem::Empty: return "is empty";
        case NameProblem::InvalidGbk: return "is not GBK text";
        case NameProblem::EmptyComponent: return "has an empty path component";
        case NameProblem::DotComponent: return "has the path component \"" + check.part + "\"";
        case NameProblem::ControlCharacter: return "holds a control character";
        case NameProblem::ForbiddenCharacter: return "holds the character \"" + check.part + "\"";
        case NameProblem::EndsInDotOrBlank: return "has a name part ending in a dot or a blank";
        case NameProblem::DeviceName: return "has a name part \"" + check.part + "\", which is a reserved device name";
        case NameProblem::Drive: return "names a drive; it must be relative to the install folder";
        case NameProblem::LeadingSeparator: return "starts with a separator; it must be relative to the install folder";
    }
    return {};
}

}  // namespace

std::string textProblem(const std::string& gbk) {
    // The search covers the string's whole length, so a NUL in the middle is found too.
    return gbk.find('\0') != std::string::npos ? "holds a NUL character" : std::string();
}

std::string componentProblem(const std::string& c) { return describe(checkComponent(c)); }

std::string softwareNameProblem(const std::string& gbk) {
    if (gbk.empty()) return "is empty";
    return componentProblem(gbk);
}

std::string relativePathProblem(const std::string& gbk) { return describe(checkRelativePath(gbk)); }

// Member names use "/" alone: a backslash inside one is refused as a character.
std::string memberNameProblem(const std::string& gbk) {
    if (gbk.empty()) return "is empty";
    // "/" and ":" lie below the range of GBK trail bytes, so these byte tests cannot hit half of a
    // two-byte character.
    if (gbk[0] == '/') return "starts with a separator";
    if (gbk.size() >= 2 && gbk[1] == ':') return "names a drive";
    for (const std::string& part : splitPathComponents(gbk, false)) {
        const std::string problem = componentProblem(part);
        if (!problem.empty()) return problem;
    }
    // Lengths are in bytes, so a two-byte character counts twice. The default folder takes 23, so
    // a name of 40 bytes needs 63; a path exactly at the limit passes.
    const std::size_t pathBytes = std::char_traits<char>::length(kDefaultInstallFolder) + gbk.size();
    if (pathBytes > kMaxPathBytes)
        return "is " + std::to_string(gbk.size()) + " bytes long; installed under " + kDefaultInstallFolder +
               " its path would exceed the installer's limit of " + std::to_string(kMaxPathBytes) + " bytes";
    return {};
}

std::string processNameProblem(const std::string& gbk) {
    if (gbk.empty()) return "is empty";
    // Once the list is joined, a comma inside one name would turn it into two.
    if (gbk.find(',') != std::string::npos) return "holds a \",\", which separates the processes";
    return componentProblem(gbk);
}

}  // namespace gbsetup::packer
