/*
 * Rebuilds the resource section of a PE image with a new icon or new RCDATA entries, and looks up
 * the options entry in an image. A rebuild reads the headers, reads the resource section into a
 * tree of nodes, edits and sorts that tree, then lays it out again for the address it will be
 * loaded at. The result replaces the old section, with the relocations moved behind it, or becomes
 * a new last section when the image had no resources. Nodes hold views of the resource data, not
 * copies, so the input image, the caller's buffers and the new icon group must outlive the write.
 * The helpers report trouble by throwing Failure, which the two public functions turn into a
 * message and a result.
 */
#include "packer/exe_resources.h"

#include <algorithm>
#include <vector>

#include "package/installer_options_resource.h"
#include "package/little_endian.h"
#include "package/pe_payload.h"
#include "package/uninstaller_image.h"

namespace gbsetup::packer {
namespace {

constexpr std::uint32_t kIconType = 3;        // RT_ICON
constexpr std::uint32_t kIconGroupType = 14;  // RT_GROUP_ICON
constexpr std::uint32_t kRcdataType = GBSETUP_OPTIONS_RESOURCE_TYPE;
constexpr std::uint32_t kLanguageNeutral = 0;
// An icon holds a few images (16 × 16 to 256 × 256, each at most about 270 KB as a bitmap).
constexpr std::uint32_t kMaxIconImages = 256;
// Bounds the sum of the sizes the icon's directory states, 16 MiB, not each image on its own.
constexpr std::uint64_t kMaxIconImageBytes = 16u << 20;
// What the stub's resources may hold when read, and the rebuilt section; each well past a real stub's.
constexpr std::uint32_t kMaxResourceEntries = 1u << 16;
// Applied twice: to the names and data copied or referred to while reading, and to the whole
// rebuilt section before it is written.
constexpr std::uint64_t kMaxResourceBytes = 256u << 20;
// Indices into the optional header's table of data directories, where each entry is an address and
// a size of 4 bytes each.
constexpr std::uint32_t kResourceDirectory = 2, kSecurityDirectory = 4, kRelocationDirectory = 5;
constexpr std::size_t kSectionHeaderBytes = 40;

// Rounds up to a multiple of `a`, which must not be zero: 0x1234 with 0x200 gives 0x1400, and
// 0x1400 stays as it is. It divides instead of masking because the section alignment is not
// checked to be a power of two.
std::uint64_t alignUp(std::uint64_t v, std::uint64_t a) { return (v + a - 1) / a * a; }

// Thrown by the helpers below and caught in the public functions, which put their own words before
// `what`.
struct Failure {
    std::string what;
};

// A 32-bit field of the rebuilt image; a hostile image could ask for more.
std::uint32_t fits32(std::uint64_t v) {
    if (v > 0xFFFFFFFFu) throw Failure{"the rebuilt image would pass 4 GiB"};
    return static_cast<std::uint32_t>(v);
}

// The headers that a rebuild of the resources reads and changes.
struct PeHeaders {
    // Offsets in the file: the COFF header, the optional header, its data directories and the
    // section table.
    std::size_t coff = 0, optional = 0, directories = 0, sections = 0;
    std::uint32_t sectionCount = 0, sectionAlignment = 0, fileAlignment = 0;
    std::size_t section(std::uint32_t i) const { return sections + i * kSectionHeaderBytes; }
    std::size_t directory(std::uint32_t i) const { return directories + i * 8; }
};

PeHeaders readHeaders(ByteView f) {
    // The size is tested first, so that the reads at 0 and at 0x3C lie within the file.
    if (f.size() < 0x40 || readLe16(f, 0) != 0x5A4D) throw Failure{"not a PE image"};
    const std::uint32_t pe = readLe32(f, 0x3C);
    // The 26 bytes are the signature (4), the COFF header (20) and the magic number (2) that
    // starts the optional header. The sum is taken in 64 bits so that an offset near 4 GiB cannot
    // wrap past the test.
    if (std::uint64_t(pe) + 26 > f.size() || readLe32(f, pe) != 0x4550) throw Failure{"not a PE image"};
    PeHeaders h;
    h.coff = pe + 4;
    h.optional = h.coff + 20;
    h.sectionCount = readLe16(f, h.coff + 2);
    const std::uint32_t optionalSize = readLe16(f, h.coff + 16), magic = readLe16(f, h.optional);
    // The 64-bit header (magic 0x20B) has wider fields before the directories, which puts them 16
    // bytes further on. The other optional header fields used here, at 32, 36, 56, 60 and 64, have
    // the same offsets in both forms.
    h.directories = h.optional + (magic == 0x20B ? 112 : 96);
    h.sections = h.optional + optionalSize;
    // The order matters: the section table must end within the file and sixteen directories must
    // fit before it, and only then is the directory count, the field just before the directories,
    // read. That count must exceed 5 so that the relocation entry exists.
    if ((magic != 0x10B && magic != 0x20B) || h.section(h.sectionCount) > f.size() ||
        h.directories + 16 * 8 > h.sections || readLe32(f, h.directories - 4) <= kRelocationDirectory)
        throw Failure{"not a PE image"};
    h.sectionAlignment = readLe32(f, h.optional + 32);
    h.fileAlignment = readLe32(f, h.optional + 36);
    // The file alignment is a power of two up to 64 KiB (the section is padded to it).
    if (h.sectionAlignment == 0 || h.fileAlignment == 0 || h.fileAlignment > 0x10000 ||
        (h.fileAlignment & (h.fileAlignment - 1)) != 0)
        throw Failure{"not a PE image"};
    return h;
}

// One node of the resource tree: a directory (children) or a leaf (data).
struct ResourceNode {
    // A node has either a name or an id; `id` stays 0 when `named` is set.
    bool named = false;
    std::u16string name;  // when named
    std::uint32_t id = 0;
    bool leaf = false;
    // Set for leaves only, as is `codePage`; a directory uses `children` instead.
    ByteView data;  // into the image, or into a buffer that outlives the rebuild
    std::uint32_t codePage = 0;
    std::vector<ResourceNode> children;
};

ResourceNode directoryWithId(std::uint32_t id) {
    ResourceNode node;
    node.id = id;
    return node;
}

// A leaf named as `language` is, holding `data`.
ResourceNode leafLike(const ResourceNode& language, ByteView data) {
    // Taking the name or id and the code page from an existing leaf keeps a replacement under the
    // language the old one had. `data` is kept as a view.
    ResourceNode node;
    node.named = language.named;
    node.name = language.name;
    node.id = language.id;
    node.leaf = true;
    node.data = data;
    node.codePage = language.codePage;
    return node;
}

// Where the resources lie: the section that holds the resource directory.
struct ResourceSection {
    // `va` and `root` are addresses in memory, `root` counted from `va`; `raw` and `rawSize` are
    // the section's place and length in the file.
    std::uint32_t index = 0, va = 0, rawSize = 0, raw = 0, root = 0;
};

// False when the image has no resources.
bool findResourceSection(ByteView f, const PeHeaders& h, ResourceSection& s) {
    const std::uint32_t rva = readLe32(f, h.directory(kResourceDirectory));
    if (rva == 0) return false;
    for (std::uint32_t i = 0; i < h.sectionCount; ++i) {
        const std::size_t header = h.section(i);
        const std::uint32_t va = readLe32(f, header + 12),
                            size = std::max(readLe32(f, header + 8), readLe32(f, header + 16));
        if (rva < va || rva >= std::uint64_t(va) + size) continue;
        s.index = i;
        s.va = va;
        s.rawSize = readLe32(f, header + 16);
        s.raw = readLe32(f, header + 20);
        s.root = rva - va;
        if (std::uint64_t(s.raw) + s.rawSize > f.size()) throw Failure{"the resource section is cut short"};
        return true;
    }
    // A directory entry that points nowhere is an error, not an absence: otherwise a second
    // resource section would be added to an image that already claims to have one.
    throw Failure{"the resources lie in no section"};
}

class ResourceReader {
public:
    ResourceReader(ByteView file, const ResourceSection& s) : file_(file), s_(s) {}

    // Offsets count from the root directory, and the root itself is read at depth 1. Types are
    // then at depth 2 and names at depth 3, so whatever lies under a name has to be a leaf. The
    // depth limit also ends the walk when a directory points back at one of its parents.
    ResourceNode readDirectory(std::uint32_t offset, int depth) {
        if (depth > 3) throw Failure{"the resource tree is deeper than three levels"};
        need(std::uint64_t(s_.root) + offset, 16);
        const std::size_t at = s_.raw + s_.root + offset;
        // The header counts named entries and id entries separately; both kinds follow it in one
        // array of 8-byte entries.
        const std::uint32_t count = readLe16(file_, at + 12) + readLe16(file_, at + 14);
        need(std::uint64_t(s_.root) + offset + 16, count * 8);
        // Entries may point at the same directories, names and data again and again: the copies are
        // counted, the names of a directory before any of them is copied.
        entries_ += count;
        if (entries_ > kMaxResourceEntries) throw Failure{"the resource tree has too many entries"};
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t nameField = readLe32(file_, at + 16 + i * 8);
            // The high bit of the name field marks a name. Its cost is 2 bytes of length and 2 per
            // UTF-16 unit, so a name of 5 units adds 12, and it is added for each entry that
            // points there, even when several share one name.
            if (nameField & 0x80000000) treeBytes_ += 2 + 2 * std::uint64_t(nameUnits(nameField));
        }
        checkTreeBytes();
        ResourceNode dir;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t e = at + 16 + i * 8;
            const std::uint32_t nameField = readLe32(file_, e), target = readLe32(file_, e + 4);
            ResourceNode child;
            if (nameField & 0x80000000) {
                const std::uint64_t nameAt = std::uint64_t(s_.root) + (nameField & 0x7FFFFFFF);
                const std::uint32_t units = nameUnits(nameField);
                child.named = true;
                for (std::uint32_t u = 0; u < units; ++u)
                    child.name += static_cast<char16_t>(readLe16(file_, s_.raw + nameAt + 2 + u * 2));
            } else {
                child.id = nameField;
            }
            if (target & 0x80000000) {
                // The subdirectory comes back as a node without a name or id, so just its children
                // are taken; the name or id comes from the entry read here.
                child.children = readDirectory(target & 0x7FFFFFFF, depth + 1).children;
            } else {
                need(std::uint64_t(s_.root) + target, 16);
                const std::size_t d = s_.raw + s_.root + target;
                // Unlike the other offsets in the tree, the data's address counts from the image
                // base. With the section at 0x5000, data at 0x5120 starts 0x120 bytes into the
                // section's bytes in the file. An address below the section is refused first,
                // because the subtraction would wrap.
                const std::uint32_t dataRva = readLe32(file_, d), size = readLe32(file_, d + 4);
                if (dataRva < s_.va) throw Failure{"a resource lies outside the resource section"};
                need(dataRva - s_.va, size);
                treeBytes_ += size;
                checkTreeBytes();
                child.leaf = true;
                child.codePage = readLe32(file_, d + 8);
                child.data = ByteView(file_.data() + s_.raw + (dataRva - s_.va), size);
            }
            dir.children.push_back(std::move(child));
        }
        return dir;
    }

private:
    // `offset` counts from the start of the section, not from the root or the file. The limit is
    // the raw size, since bytes beyond it exist in memory but not in the file. The 64-bit sum
    // cannot wrap for the 32-bit values passed in.
    void need(std::uint64_t offset, std::uint64_t size) const {
        if (offset + size > s_.rawSize) throw Failure{"the resource section is damaged"};
    }
    // The length of the name an entry's name field points at, in UTF-16 units, all in the section.
    std::uint32_t nameUnits(std::uint32_t nameField) const {
        const std::uint64_t nameAt = std::uint64_t(s_.root) + (nameField & 0x7FFFFFFF);
        need(nameAt, 2);
        const std::uint32_t units = readLe16(file_, s_.raw + nameAt);
        need(nameAt + 2, units * 2);
        return units;
    }
    void checkTreeBytes() const {
        if (treeBytes_ > kMaxResourceBytes)
            throw Failure{"the resources are too large: their names and data come to " + std::to_string(treeBytes_) +
                          " bytes, more than " + std::to_string(kMaxResourceBytes)};
    }
    ByteView file_;
    ResourceSection s_;
    // Both totals run over the whole walk, not per directory, so that a small section whose
    // entries repeat the same targets cannot grow into a huge tree.
    std::uint32_t entries_ = 0;
    std::uint64_t treeBytes_ = 0;  // what the tree holds: every copy of a name, every leaf's data
};

// The order the loader searches in: named entries first, by name, then ids in ascending order.
void sortTree(ResourceNode& dir) {
    // Edits append their nodes at the end, so the tree must be sorted after the last edit and
    // before writing. The loader's search relies on this order, and the directory header gives
    // only the two counts, so named entries must come first.
    std::stable_sort(dir.children.begin(), dir.children.end(), [](const ResourceNode& a, const ResourceNode& b) {
        if (a.named != b.named) return a.named;
        return a.named ? a.name < b.name : a.id < b.id;
    });
    for (ResourceNode& c : dir.children)
        if (!c.leaf) sortTree(c);
}

// Lays the tree out as the loader reads it: directories, then names, then data entries,
// then the data, each piece at an address relative to the section.
class ResourceWriter {
public:
    explicit ResourceWriter(std::uint32_t sectionRva) : sectionRva_(sectionRva) {}

    ByteBuffer write(const ResourceNode& root) {
        // Measured in 64 bits and bounded first, so the 32-bit offsets below cannot wrap.
        std::uint64_t directoriesSize = 0, namesSize = 0, leaves = 0, dataSize = 0;
        // The sizes found here fix where each of the four areas starts, so measure and
        // writeDirectory must count the same bytes for each node.
        measure(root, directoriesSize, namesSize, leaves, dataSize);
        // The last two terms allow for padding: up to 7 bytes after each leaf's data, and up to 3
        // and 7 where the data entries and the data begin.
        if (directoriesSize + namesSize + leaves * 16 + dataSize + leaves * 8 + 16 > kMaxResourceBytes)
            throw Failure{"the rebuilt resources would be too large"};
        // Each data address is the section's address plus an offset below the limit, so testing
        // the largest sum once covers all of them.
        fits32(std::uint64_t(sectionRva_) + kMaxResourceBytes);
        nextDirectory_ = 0;
        // For example, one type, one name of 5 units and one language make three directories of 24
        // bytes: names start at 72, data entries at 84, and the data at 100 rounded up to 104.
        nextName_ = static_cast<std::uint32_t>(directoriesSize);
        nextEntry_ = static_cast<std::uint32_t>(alignUp(directoriesSize + namesSize, 4));
        nextData_ = static_cast<std::uint32_t>(alignUp(nextEntry_ + leaves * 16, 8));
        // Everything before the data has its final size now and is zero, which leaves fields that
        // are not written, such as a directory's time stamp, at 0. Only the data area grows later.
        out_.assign(nextData_, 0);
        writeDirectory(root);
        return std::move(out_);
    }

private:
    void measure(const ResourceNode& node, std::uint64_t& dirs, std::uint64_t& names, std::uint64_t& leaves,
                 std::uint64_t& data) {
        dirs += 16 + node.children.size() * 8;
        for (const ResourceNode& c : node.children) {
            if (c.named) names += 2 + c.name.size() * 2;
            if (c.leaf) {
                ++leaves;
                data += c.data.size();
            } else {
                measure(c, dirs, names, leaves, data);
            }
        }
    }

    std::uint32_t writeDirectory(const ResourceNode& node) {
        // The directory claims its header and entries before its children claim theirs, so the
        // root is at offset 0 and each entry array stays in one piece.
        const std::uint32_t at = nextDirectory_;
        nextDirectory_ += 16 + static_cast<std::uint32_t>(node.children.size()) * 8;
        const auto namedCount =
            std::count_if(node.children.begin(), node.children.end(), [](const ResourceNode& c) { return c.named; });
        writeLe16(out_, at + 12, static_cast<std::uint32_t>(namedCount));
        writeLe16(out_, at + 14, static_cast<std::uint32_t>(node.children.size() - namedCount));
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const ResourceNode& c = node.children[i];
            // Positions are kept as offsets into `out_`, not pointers, because storing a leaf's
            // data resizes the buffer, also during the recursive calls.
            const std::size_t e = at + 16 + i * 8;
            if (c.named) {
                writeLe32(out_, e, 0x80000000 | nextName_);
                writeLe16(out_, nextName_, static_cast<std::uint32_t>(c.name.size()));
                for (std::size_t u = 0; u < c.name.size(); ++u) writeLe16(out_, nextName_ + 2 + u * 2, c.name[u]);
                nextName_ += 2 + static_cast<std::uint32_t>(c.name.size()) * 2;
            } else {
                writeLe32(out_, e, c.id);
            }
            if (c.leaf) {
                const std::uint32_t entry = nextEntry_;
                nextEntry_ += 16;
                const std::uint32_t dataAt = nextData_;
                // Data is padded with zeros so that the next piece starts at a multiple of 8: 10
                // bytes at 104 end at 114, and the next piece starts at 120. The entry still
                // records the unpadded size, 10.
                out_.resize(alignUp(dataAt + c.data.size(), 8), 0);
                std::copy(c.data.begin(), c.data.end(), out_.begin() + dataAt);
                nextData_ = static_cast<std::uint32_t>(out_.size());
                // Name, directory and data entry offsets count from the start of the section, but
                // this address counts from the image base. A tree written for one section address
                // is therefore wrong at another.
                writeLe32(out_, entry, sectionRva_ + dataAt);
                writeLe32(out_, entry + 4, static_cast<std::uint32_t>(c.data.size()));
                writeLe32(out_, entry + 8, c.codePage);
                writeLe32(out_, e + 4, entry);
            } else {
                writeLe32(out_, e + 4, 0x80000000 | writeDirectory(c));
            }
        }
        return at;
    }

    std::uint32_t sectionRva_;
    std::uint32_t nextDirectory_ = 0, nextName_ = 0, nextEntry_ = 0, nextData_ = 0;
    ByteBuffer out_;
};

// Finds the first entry with this id. Named entries are skipped because their `id` is 0 and says
// nothing.
ResourceNode* child(ResourceNode& dir, std::uint32_t id) {
    for (ResourceNode& c : dir.children)
        if (!c.named && c.id == id) return &c;
    return nullptr;
}

// The directory of resources of one type, made when missing.
ResourceNode& typeDirectory(ResourceNode& root, std::uint32_t type) {
    ResourceNode* found = child(root, type);
    if (!found) {
        root.children.push_back(directoryWithId(type));
        found = &root.children.back();
    }
    if (found->leaf) throw Failure{"the resource tree is damaged"};
    return *found;
}

// Resource names compare without regard to the case of ASCII letters, as the loader's do.
bool sameName(const std::u16string& stored, const char* ascii) {
    // Only the stored name is raised to upper case, so `ascii` must be given in capitals: a stored
    // "Ab" matches "AB", but an argument of "ab" matches nothing. The final length test refuses a
    // stored name that merely begins with `ascii`.
    std::size_t i = 0;
    for (; ascii[i] != '\0'; ++i) {
        if (i >= stored.size()) return false;
        char16_t c = stored[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != static_cast<unsigned char>(ascii[i])) return false;
    }
    return i == stored.size();
}

const ResourceNode* namedChild(const ResourceNode& dir, const char* name) {
    for (const ResourceNode& c : dir.children)
        if (c.named && sameName(c.name, name)) return &c;
    return nullptr;
}

// The icon's images become RT_ICON resources numbered from `firstId`; the result is the
// group resource that lists them.
ByteBuffer iconGroup(ByteView ico, std::uint32_t firstId, std::vector<ByteView>& images) {
    // An .ico file starts with a zero, the type 1 and the image count, two bytes each. Files with
    // no images are refused here too, so the group is never empty.
    if (ico.size() < 6 || readLe16(ico, 0) != 0 || readLe16(ico, 2) != 1 || readLe16(ico, 4) == 0)
        throw Failure{"the icon is not an .ico file"};
    const std::uint32_t count = readLe16(ico, 4);
    if (count > kMaxIconImages)
        throw Failure{"the icon lists " + std::to_string(count) + " images; an icon may hold at most " +
                      std::to_string(kMaxIconImages)};
    if (6 + count * 16 > ico.size()) throw Failure{"the icon's directory is cut short"};
    std::uint64_t total = 0;
    // The stated sizes are summed before any image is taken, because entries may share the same
    // bytes of the file while each becomes a resource of its own.
    for (std::uint32_t i = 0; i < count; ++i) total += readLe32(ico, 6 + i * 16 + 8);
    if (total > kMaxIconImageBytes)
        throw Failure{"the icon's images come to " + std::to_string(total >> 20) + " MiB; an icon may hold at most " +
                      std::to_string(kMaxIconImageBytes >> 20) + " MiB"};
    // A file entry has 16 bytes, a group entry 14: two images take 38 bytes with the header in the
    // file, and 34 in the group.
    ByteBuffer group(6 + count * 14, 0);
    writeLe16(group, 2, 1);
    writeLe16(group, 4, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t e = 6 + i * 16;
        const std::uint32_t size = readLe32(ico, e + 8), offset = readLe32(ico, e + 12);
        if (size == 0 || std::uint64_t(offset) + size > ico.size())
            throw Failure{"an icon image lies outside the file"};
        images.emplace_back(ico.data() + offset, size);
        // The first 12 bytes, which describe the image and end with its size, are the same in both
        // forms. The file's 4-byte offset is then replaced by the 2-byte id of the icon resource.
        std::copy(ico.begin() + e, ico.begin() + e + 12, group.begin() + 6 + i * 14);
        writeLe16(group, 6 + i * 14 + 12, firstId + i);
    }
    return group;
}

// `group` receives the new group resource, which the tree then refers to.
void replaceIcon(ResourceNode& root, ByteView ico, ByteBuffer& group) {
    ResourceNode* groups = child(root, kIconGroupType);
    // The stub must already have a group, since the new one takes over its name or id and its
    // language.
    if (!groups || groups->leaf || groups->children.empty() || groups->children[0].leaf ||
        groups->children[0].children.empty())
        throw Failure{"the stub has no icon group"};
    ResourceNode& groupLanguages = groups->children[0];
    ResourceNode& icons = typeDirectory(root, kIconType);
    // Drop the icons the old group listed, then add the new ones after the highest id left.
    for (const ResourceNode& language : groupLanguages.children) {
        const ByteView old = language.data;
        // Steps through the 14-byte entries after the 6-byte header and reads the icon id in the
        // last 2 bytes of each. The buffer's length ends the loop, not the stored count, so a
        // short group is not read past its end.
        for (std::size_t e = 6; e + 14 <= old.size(); e += 14) {
            const std::uint32_t id = readLe16(old, e + 12);
            icons.children.erase(std::remove_if(icons.children.begin(), icons.children.end(),
                                                [&](const ResourceNode& c) { return !c.named && c.id == id; }),
                                 icons.children.end());
        }
    }
    // If icons 1 to 5 exist and the old group listed 1 to 3, then 4 and 5 remain and the new
    // images start at 6. With none left, numbering starts at 1.
    std::uint32_t firstId = 1;
    for (const ResourceNode& c : icons.children)
        if (!c.named) firstId = std::max(firstId, c.id + 1);
    std::vector<ByteView> images;
    group = iconGroup(ico, firstId, images);
    // The old group's first language serves for the new group and for each of its images; the
    // group's other languages are dropped.
    const ResourceNode language = groupLanguages.children[0];
    for (std::size_t i = 0; i < images.size(); ++i) {
        ResourceNode image = directoryWithId(firstId + static_cast<std::uint32_t>(i));
        image.children.push_back(leafLike(language, images[i]));
        icons.children.push_back(std::move(image));
    }
    groupLanguages.children = {leafLike(language, group)};
}

// One language-neutral RT_RCDATA entry, in place of whatever the name held.
void putRcdata(ResourceNode& root, const char* name, ByteView data) {
    ResourceNode& type = typeDirectory(root, kRcdataType);
    // Removes each entry whose name matches in any case, with all its languages, so that exactly
    // one entry in one language is left once the new one is added. findOptionsResource depends on
    // that.
    type.children.erase(std::remove_if(type.children.begin(), type.children.end(),
                                       [name](const ResourceNode& c) { return c.named && sameName(c.name, name); }),
                        type.children.end());
    ResourceNode named;
    named.named = true;
    for (const char* c = name; *c; ++c) named.name += static_cast<char16_t>(*c);
    ResourceNode language = directoryWithId(kLanguageNeutral);
    named.children.push_back(leafLike(language, data));
    type.children.push_back(std::move(named));
}

// Headers and sections before the resources as they are, the new resources, then the
// relocation section moved behind them.
ByteBuffer rebuildResourceSection(ByteView f, const PeHeaders& h, const ResourceSection& s, ResourceNode& root) {
    // What the rebuild keeps in place must lie before the resources, in the file and in memory.
    for (std::uint32_t i = 0; i < s.index; ++i) {
        // The file is copied unchanged up to the start of the resources, so data of an earlier
        // section beyond that point would be lost, and a section reaching past the resources'
        // address could overlap the new ones.
        const std::size_t section = h.section(i);
        const std::uint32_t virtualSize = readLe32(f, section + 8), va = readLe32(f, section + 12),
                            rawSize = readLe32(f, section + 16), raw = readLe32(f, section + 20);
        if (rawSize != 0 && std::uint64_t(raw) + rawSize > s.raw)
            throw Failure{"a section's data lies after the resources' in the file"};
        if (std::uint64_t(va) + std::max(virtualSize, rawSize) > s.va)
            throw Failure{"a section lies after the resources in memory"};
    }
    const std::uint32_t relocationsRva = readLe32(f, h.directory(kRelocationDirectory));
    for (std::uint32_t i = s.index + 1; i < h.sectionCount; ++i) {
        // Sections behind the resources have to move when the size changes. Code and data are
        // referred to by address from elsewhere in the image, but the relocations are found
        // through their directory entry, which can be updated.
        if (readLe32(f, h.section(i) + 12) != relocationsRva)
            throw Failure{"a section other than relocations follows the resources"};
    }
    const ByteBuffer resources = ResourceWriter(s.va).write(root);
    ByteBuffer image(f.begin(), f.begin() + s.raw);
    image.insert(image.end(), resources.begin(), resources.end());
    // The file part is padded, but the virtual size below stays exact. With a file alignment of
    // 0x200, 0x1234 bytes of resources take up 0x1400 in the file.
    image.resize(s.raw + alignUp(resources.size(), h.fileAlignment), 0);
    const std::size_t header = h.section(s.index);
    writeLe32(image, header + 8, static_cast<std::uint32_t>(resources.size()));
    writeLe32(image, header + 16, static_cast<std::uint32_t>(image.size() - s.raw));
    writeLe32(image, h.directory(kResourceDirectory), s.va);
    writeLe32(image, h.directory(kResourceDirectory) + 4, static_cast<std::uint32_t>(resources.size()));
    // With resources of 0x1234 bytes at 0x5000 and a section alignment of 0x1000, the section ends
    // at 0x6234 and the next one goes to 0x7000.
    std::uint64_t nextVa = alignUp(std::uint64_t(s.va) + resources.size(), h.sectionAlignment);
    std::uint64_t end = nextVa;
    for (std::uint32_t i = s.index + 1; i < h.sectionCount; ++i) {
        const std::size_t section = h.section(i);
        const std::uint32_t raw = readLe32(f, section + 20), rawSize = readLe32(f, section + 16),
                            virtualSize = readLe32(f, section + 8);
        if (std::uint64_t(raw) + rawSize > f.size()) throw Failure{"a section is cut short"};
        writeLe32(image, section + 12, fits32(nextVa));
        writeLe32(image, section + 20, fits32(image.size()));
        // The relocations' bytes are copied as they are: they name addresses in the sections
        // before the resources, which have not moved. The section's header and the directory entry
        // take the new position.
        image.insert(image.end(), f.begin() + raw, f.begin() + raw + rawSize);
        writeLe32(image, h.directory(kRelocationDirectory), fits32(nextVa));
        end = nextVa + alignUp(std::max(virtualSize, rawSize), h.sectionAlignment);
        nextVa = end;
    }
    writeLe32(image, h.optional + 56, fits32(end));  // size of image
    return image;
}

// An image without resources gets a resource section after its last section, its header in
// the unused room after the section table.
ByteBuffer addResourceSection(ByteView f, const PeHeaders& h, ResourceNode& root) {
    // The new header goes right behind the last one, and `room` ends at the stated header size or
    // at the first section data in the file, whichever comes first. With five sections and a table
    // at 0x188, it takes 0x250 to 0x277.
    const std::size_t header = h.section(h.sectionCount);
    std::uint64_t room = readLe32(f, h.optional + 60);  // size of the headers
    std::uint64_t vaEnd = 0;
    for (std::uint32_t i = 0; i < h.sectionCount; ++i) {
        const std::size_t section = h.section(i);
        const std::uint32_t virtualSize = readLe32(f, section + 8), va = readLe32(f, section + 12),
                            rawSize = readLe32(f, section + 16), raw = readLe32(f, section + 20);
        if (rawSize != 0) room = std::min<std::uint64_t>(room, raw);
        vaEnd = std::max(vaEnd, va + alignUp(std::max(virtualSize, rawSize), h.sectionAlignment));
    }
    // The bounds are tested before the bytes are looked at. Those bytes must be zero, because
    // linkers may place other tables between the section headers and the first section.
    if (header + kSectionHeaderBytes > room || header + kSectionHeaderBytes > f.size() ||
        std::any_of(f.begin() + header, f.begin() + header + kSectionHeaderBytes,
                    [](std::uint8_t b) { return b != 0; }))
        throw Failure{"the headers have no room for a resource section"};
    // The address must be known before the tree is written, since the data entries contain it.
    const std::uint32_t va = fits32(alignUp(vaEnd, h.sectionAlignment));
    const ByteBuffer resources = ResourceWriter(va).write(root);

    ByteBuffer image(f.begin(), f.end());
    // Existing sections keep their places; the file is padded first because the new section's data
    // must start at a multiple of the file alignment.
    image.resize(alignUp(image.size(), h.fileAlignment), 0);
    const std::uint32_t raw = fits32(image.size());
    image.insert(image.end(), resources.begin(), resources.end());
    image.resize(alignUp(image.size(), h.fileAlignment), 0);
    static const char kName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::copy(kName, kName + 8, image.begin() + header);
    writeLe32(image, header + 8, static_cast<std::uint32_t>(resources.size()));
    writeLe32(image, header + 12, va);
    writeLe32(image, header + 16, fits32(image.size() - raw));
    writeLe32(image, header + 20, raw);
    writeLe32(image, header + 36, 0x40000040);  // initialised data, readable
    writeLe16(image, h.coff + 2, h.sectionCount + 1);
    writeLe32(image, h.directory(kResourceDirectory), va);
    writeLe32(image, h.directory(kResourceDirectory) + 4, static_cast<std::uint32_t>(resources.size()));
    writeLe32(image, h.optional + 56, fits32(alignUp(std::uint64_t(va) + resources.size(), h.sectionAlignment)));
    return image;
}

}  // namespace

// An empty field in `changes` leaves that resource as it was. On failure `error` is set and `out`
// keeps its old content, as it is assigned last. Only Failure is caught, so an exception such as
// std::bad_alloc reaches the caller.
bool rebuildExeResources(ByteView f, const ResourceChanges& changes, ByteBuffer& out, std::string& error) {
    try {
        const PeHeaders h = readHeaders(f);
        PeLayout layout;
        if (!readPeLayout(f, layout)) throw Failure{"not a PE image"};
        // A signature covers the bytes that are about to change, so it would no longer hold.
        if (readLe32(f, h.directory(kSecurityDirectory)) != 0) throw Failure{"the image is signed"};
        // This field is a file offset to the symbol table, which the rebuild does not adjust when
        // the contents move.
        if (readLe32(f, h.coff + 8) != 0) throw Failure{"the image carries a symbol table; link it stripped (-s)"};
        if (layout.imageEnd != f.size()) throw Failure{"data follows the image"};

        ResourceSection section;
        const bool hasResources = findResourceSection(f, h, section);
        // The section is rewritten whole: it must hold nothing but the resources.
        if (hasResources && section.root != 0) throw Failure{"the resource section holds more than the resources"};
        ResourceNode root;
        if (hasResources) root = ResourceReader(f, section).readDirectory(0, 1);
        // Declared out here because the tree refers to these bytes until the image has been
        // written.
        ByteBuffer iconGroupBytes;
        if (!changes.icon.empty()) replaceIcon(root, changes.icon, iconGroupBytes);
        if (!changes.options.empty()) putRcdata(root, GBSETUP_OPTIONS_RESOURCE_NAME, changes.options);
        if (!changes.uninstallerSignature.empty())
            putRcdata(root, kUninstallerSignatureResource, changes.uninstallerSignature);
        sortTree(root);

        ByteBuffer image = hasResources ? rebuildResourceSection(f, h, section, root) : addResourceSection(f, h, root);
        writeLe32(image, h.optional + 64, 0);  // no checksum; signing writes one
        out = std::move(image);
        return true;
    } catch (const Failure& failure) {
        error = "cannot rebuild the resources: " + failure.what;
        return false;
    }
}

// `data` is set only for Found and `error` only for Damaged. `data` points into `exe`, not into
// the tree read here, so it stays valid after the return for as long as the caller keeps the
// image's bytes.
ResourceLookup findOptionsResource(ByteView exe, ByteView& data, std::string& error) {
    try {
        const PeHeaders h = readHeaders(exe);
        ResourceSection section;
        if (!findResourceSection(exe, h, section)) return ResourceLookup::Absent;
        ResourceNode root = ResourceReader(exe, section).readDirectory(0, 1);
        const ResourceNode* type = child(root, GBSETUP_OPTIONS_RESOURCE_TYPE);
        // A missing type or name means that the image has no options, while an options entry with
        // an unexpected form counts as damage.
        if (!type || type->leaf) return ResourceLookup::Absent;
        const ResourceNode* named = namedChild(*type, GBSETUP_OPTIONS_RESOURCE_NAME);
        if (!named) return ResourceLookup::Absent;
        // Of several languages, which one an installer reads would depend on the system's.
        if (named->leaf || named->children.size() != 1)
            throw Failure{"the options resource is there in " +
                          std::to_string(named->leaf ? 0 : named->children.size()) + " languages, not one"};
        if (!named->children[0].leaf) throw Failure{"the options resource is a directory"};
        data = named->children[0].data;
        return ResourceLookup::Found;
    } catch (const Failure& failure) {
        error = "the resources cannot be read: " + failure.what;
        return ResourceLookup::Damaged;
    }
}

}  // namespace gbsetup::packer
