/*
 * Puts a new icon into a PE image held in memory. The headers are checked first, then the resource
 * section is read into a tree of nodes, the icon group and its images are exchanged in that tree,
 * and the tree is written out as a new section. The image is then assembled again around it, with
 * the relocations moved behind. The helpers report trouble by throwing Failure, which
 * replaceExeIcon turns into its error text. The input is not changed, and the output is set only
 * on success.
 */
#include "packer/exe_icon.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gbsetup::packer {
namespace {

constexpr std::uint32_t kIconType = 3;       // RT_ICON
constexpr std::uint32_t kIconGroupType = 14;  // RT_GROUP_ICON
// An icon holds a few images (16 × 16 to 256 × 256, each at most about 270 KB as a bitmap).
constexpr std::uint32_t kMaxIconImages = 256;
// Limits the sum of the images, not each one.
constexpr std::uint64_t kMaxIconImageBytes = 16u << 20;
// What the stub's resources may hold when read, and the rebuilt section; each well past a real stub's.
constexpr std::uint32_t kMaxResourceEntries = 1u << 16;
constexpr std::uint64_t kMaxResourceBytes = 256u << 20;

// PE and ICO files store numbers with the low byte first. These helpers make no range check of
// their own, so the offsets must be checked before the call.
std::uint32_t get16(ByteView b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t get32(ByteView b, std::size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }
void set16(ByteBuffer& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void set32(ByteBuffer& b, std::size_t at, std::uint32_t v) {
    set16(b, at, v & 0xFFFF);
    set16(b, at + 2, v >> 16);
}
// Rounds up to a multiple of a, which must not be zero: alignUp(1000, 512) is 1511 / 512 * 512 =
// 1024. A value that is already a multiple stays as it is.
std::uint32_t alignUp(std::uint32_t v, std::uint32_t a) { return (v + a - 1) / a * a; }

// Thrown by the helpers and caught only in replaceExeIcon, which puts the context before the text.
struct Failure {
    std::string what;
};

// One node of the resource tree: a directory (children) or a leaf (data).
struct ResourceNode {
    // replaceIcon fills nodes by position, so a change in the order of these fields must be made
    // there too. The root uses only children.
    bool named = false;
    std::vector<std::uint8_t> name;  // UTF-16LE units as bytes, when named
    std::uint32_t id = 0;
    bool leaf = false;
    ByteBuffer data;
    std::uint32_t codePage = 0;
    std::vector<ResourceNode> children;
};

// Works with two kinds of address: offsets inside the tree count from the root directory, while a
// leaf's data is given by its address in the loaded image. Both are brought to offsets in the
// section and checked against its size in the file before they are read. The caller must have
// checked that the section lies within the file.
class ResourceReader {
public:
    ResourceReader(ByteView file, std::size_t sectionOffset, std::uint32_t sectionRva, std::uint32_t sectionSize,
                   std::uint32_t rootRva)
        : file_(file), sectionOffset_(sectionOffset), sectionRva_(sectionRva), sectionSize_(sectionSize),
          root_(rootRva - sectionRva) {}

    // The root is depth 1, and the levels below it are type, name and language. The limit also
    // ends the recursion when a directory points back to itself or to a parent.
    ResourceNode readDirectory(std::uint32_t offset, int depth) {
        if (depth > 3) throw Failure{"the resource tree is deeper than three levels"};
        need(std::uint64_t(root_) + offset, 16);
        const std::size_t at = sectionOffset_ + root_ + offset;
        // The header counts named and numbered entries separately; they follow each other in one
        // array. Two 16-bit counts times 8 cannot overflow 32 bits.
        const std::uint32_t count = get16(file_, at + 12) + get16(file_, at + 14);
        need(std::uint64_t(root_) + offset + 16, count * 8);
        // Entries may point at the same directories and data again and again: the copies are counted.
        entries_ += count;
        if (entries_ > kMaxResourceEntries) throw Failure{"the resource tree has too many entries"};
        ResourceNode dir;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t e = at + 16 + i * 8;
            const std::uint32_t nameField = get32(file_, e), target = get32(file_, e + 4);
            ResourceNode child;
            // The high bit marks a name: the other bits give the offset of a length in UTF-16
            // units, followed by the units without a terminator. Without the bit, the field is the
            // numeric id.
            if (nameField & 0x80000000) {
                const std::uint64_t nameAt = std::uint64_t(root_) + (nameField & 0x7FFFFFFF);
                need(nameAt, 2);
                const std::uint32_t units = get16(file_, sectionOffset_ + nameAt);
                need(nameAt + 2, units * 2);
                child.named = true;
                child.name.assign(file_.begin() + sectionOffset_ + nameAt + 2,
                                  file_.begin() + sectionOffset_ + nameAt + 2 + units * 2);
            } else {
                child.id = nameField;
            }
            // Here the high bit marks a subdirectory; otherwise the target is a 16-byte entry with
            // the data's address, size and code page.
            if (target & 0x80000000) {
                const ResourceNode sub = readDirectory(target & 0x7FFFFFFF, depth + 1);
                child.children = sub.children;
            } else {
                need(std::uint64_t(root_) + target, 16);
                const std::size_t d = sectionOffset_ + root_ + target;
                const std::uint32_t dataRva = get32(file_, d), size = get32(file_, d + 4);
                // Must come before the subtractions below, which would wrap for an address in
                // front of the section.
                if (dataRva < sectionRva_) throw Failure{"a resource lies outside the resource section"};
                need(dataRva - sectionRva_, size);
                // Added up before the copy, so many entries that share one large block reach the
                // limit before they use the memory.
                dataBytes_ += size;
                if (dataBytes_ > kMaxResourceBytes) throw Failure{"the resources are too large"};
                child.leaf = true;
                child.codePage = get32(file_, d + 8);
                child.data.assign(file_.begin() + sectionOffset_ + (dataRva - sectionRva_),
                                  file_.begin() + sectionOffset_ + (dataRva - sectionRva_) + size);
            }
            dir.children.push_back(std::move(child));
        }
        return dir;
    }

private:
    // The sum is taken in 64 bits, so a large offset and size cannot wrap round to a small number
    // that passes.
    void need(std::uint64_t offset, std::uint64_t size) const {
        if (offset + size > sectionSize_) throw Failure{"the resource section is damaged"};
    }
    ByteView file_;
    std::size_t sectionOffset_;
    std::uint32_t sectionRva_, sectionSize_, root_;
    std::uint32_t entries_ = 0;
    std::uint64_t dataBytes_ = 0;
};

// Lays the tree out as the loader reads it: directories, then names, then data entries,
// then the data, each piece at an address relative to the section.
class ResourceWriter {
public:
    explicit ResourceWriter(std::uint32_t sectionRva) : sectionRva_(sectionRva) {}

    // Each kind of piece gets its own region, whose start follows from the measured sizes. A tree
    // with one type, one name and one language has three directories of 24 bytes, so without names
    // the data entry is at 72 and the data begins at 88.
    ByteBuffer write(const ResourceNode& root) {
        // Measured in 64 bits and bounded first, so the 32-bit offsets below cannot wrap.
        std::uint64_t directoriesSize = 0, namesSize = 0, leaves = 0, dataSize = 0;
        measure(root, directoriesSize, namesSize, leaves, dataSize);
        // The 8 bytes for each leaf cover the padding after its data, and the last 16 cover the
        // alignment between regions.
        if (directoriesSize + namesSize + leaves * 16 + dataSize + leaves * 8 + 16 > kMaxResourceBytes)
            throw Failure{"the rebuilt resources would be too large"};
        nextDirectory_ = 0;
        nextName_ = static_cast<std::uint32_t>(directoriesSize);
        nextEntry_ = alignUp(static_cast<std::uint32_t>(directoriesSize + namesSize), 4);
        nextData_ = alignUp(nextEntry_ + static_cast<std::uint32_t>(leaves) * 16, 8);
        out_.assign(nextData_, 0);
        writeDirectory(root);
        // A member is not moved implicitly on return; without the move the whole section would be
        // copied.
        return std::move(out_);
    }

private:
    // Must count exactly what writeDirectory writes, or the regions would run into each other.
    void measure(const ResourceNode& node, std::uint64_t& dirs, std::uint64_t& names, std::uint64_t& leaves,
                 std::uint64_t& data) {
        dirs += 16 + node.children.size() * 8;
        for (const ResourceNode& c : node.children) {
            if (c.named) names += 2 + c.name.size();
            if (c.leaf) {
                ++leaves;
                data += c.data.size();
            } else {
                measure(c, dirs, names, leaves, data);
            }
        }
    }

    // Takes its place before it descends, so the children's directories land behind it, and
    // returns that place for the parent's entry. Entries are written in the order given, so named
    // ones must already stand before numbered ones, as the two counts in the header imply.
    std::uint32_t writeDirectory(const ResourceNode& node) {
        const std::uint32_t at = nextDirectory_;
        nextDirectory_ += 16 + static_cast<std::uint32_t>(node.children.size()) * 8;
        const auto namedCount = std::count_if(node.children.begin(), node.children.end(),
                                              [](const ResourceNode& c) { return c.named; });
        set16(out_, at + 12, static_cast<std::uint32_t>(namedCount));
        set16(out_, at + 14, static_cast<std::uint32_t>(node.children.size() - namedCount));
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const ResourceNode& c = node.children[i];
            const std::size_t e = at + 16 + i * 8;
            if (c.named) {
                set32(out_, e, 0x80000000 | nextName_);
                // The name is kept as bytes, but its length is stored in UTF-16 units.
                set16(out_, nextName_, static_cast<std::uint32_t>(c.name.size() / 2));
                std::copy(c.name.begin(), c.name.end(), out_.begin() + nextName_ + 2);
                nextName_ += 2 + static_cast<std::uint32_t>(c.name.size());
            } else {
                set32(out_, e, c.id);
            }
            if (c.leaf) {
                const std::uint32_t entry = nextEntry_;
                nextEntry_ += 16;
                const std::uint32_t dataAt = nextData_;
                // Data is appended and padded with zeros to a multiple of 8, so the next leaf
                // starts aligned. The buffer may move as it grows, which is why positions are kept
                // as offsets and not as pointers.
                out_.resize(alignUp(dataAt + static_cast<std::uint32_t>(c.data.size()), 8), 0);
                std::copy(c.data.begin(), c.data.end(), out_.begin() + dataAt);
                nextData_ = static_cast<std::uint32_t>(out_.size());
                // The data's address counts from the image's base, unlike the offsets of entries,
                // names and directories, which count from the section's start.
                set32(out_, entry, sectionRva_ + dataAt);
                set32(out_, entry + 4, static_cast<std::uint32_t>(c.data.size()));
                set32(out_, entry + 8, c.codePage);
                set32(out_, e + 4, entry);
            } else {
                set32(out_, e + 4, 0x80000000 | writeDirectory(c));
            }
        }
        return at;
    }

    std::uint32_t sectionRva_;
    std::uint32_t nextDirectory_ = 0, nextName_ = 0, nextEntry_ = 0, nextData_ = 0;
    ByteBuffer out_;
};

// The pointer leads into dir.children and is good only until that vector grows or is sorted.
ResourceNode* child(ResourceNode& dir, std::uint32_t id) {
    for (ResourceNode& c : dir.children)
        if (!c.named && c.id == id) return &c;
    return nullptr;
}

// The icon's images become RT_ICON resources numbered from `firstId`; the result is the
// group resource that lists them.
ByteBuffer iconGroup(ByteView ico, std::uint32_t firstId, std::vector<ByteBuffer>& images) {
    // An .ico file begins with a zero word, the type 1 and the number of images.
    if (ico.size() < 6 || get16(ico, 0) != 0 || get16(ico, 2) != 1 || get16(ico, 4) == 0)
        throw Failure{"the icon is not an .ico file"};
    const std::uint32_t count = get16(ico, 4);
    if (count > kMaxIconImages)
        throw Failure{"the icon lists " + std::to_string(count) + " images; an icon may hold at most " +
                      std::to_string(kMaxIconImages)};
    if (6 + count * 16 > ico.size()) throw Failure{"the icon's directory is cut short"};
    std::uint64_t total = 0;
    // Adds up the sizes the directory claims before anything is copied, since several entries may
    // name the same bytes of the file.
    for (std::uint32_t i = 0; i < count; ++i) total += get32(ico, 6 + i * 16 + 8);
    if (total > kMaxIconImageBytes)
        throw Failure{"the icon's images come to " + std::to_string(total >> 20) + " MiB; an icon may hold at most " +
                      std::to_string(kMaxIconImageBytes >> 20) + " MiB"};
    ByteBuffer group(6 + count * 14, 0);
    set16(group, 2, 1);
    set16(group, 4, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t e = 6 + i * 16;
        const std::uint32_t size = get32(ico, e + 8), offset = get32(ico, e + 12);
        // A 64-bit sum again, so that the offset and size cannot wrap past the check.
        if (size == 0 || std::uint64_t(offset) + size > ico.size()) throw Failure{"an icon image lies outside the file"};
        images.emplace_back(ico.begin() + offset, ico.begin() + offset + size);
        // The two formats share the first 12 bytes of an entry. The file's entry then ends with a
        // 4-byte offset, the group's with a 2-byte resource id, hence 16 and 14 bytes. Three
        // images with firstId 5 get the ids 5, 6 and 7 in a group of 48 bytes.
        std::copy(ico.begin() + e, ico.begin() + e + 12, group.begin() + 6 + i * 14);
        set16(group, 6 + i * 14 + 12, firstId + i);
    }
    return group;
}

// The loader expects named entries first, then numbered ones in rising order. Named entries
// compare as equal here, so the stable sort keeps them in the order they were read.
void sortEntries(ResourceNode& dir) {
    std::stable_sort(dir.children.begin(), dir.children.end(), [](const ResourceNode& a, const ResourceNode& b) {
        if (a.named != b.named) return a.named;
        return !a.named && a.id < b.id;
    });
}

// Replaces the first icon group only; further groups stay in the tree. The new group and images
// take over the language and code page of that group's first entry, and its other languages go
// away.
void replaceIcon(ResourceNode& root, ByteView ico) {
    ResourceNode* groups = child(root, kIconGroupType);
    if (!groups || groups->children.empty() || groups->children[0].leaf || groups->children[0].children.empty())
        throw Failure{"the stub has no icon group"};
    ResourceNode& groupLanguages = groups->children[0];
    ResourceNode* icons = child(root, kIconType);
    if (!icons) {
        root.children.push_back(ResourceNode{false, {}, kIconType, false, {}, 0, {}});
        sortEntries(root);
        // Adding and sorting move the root's children, so the earlier lookup has to be repeated.
        icons = child(root, kIconType);
    }
    // Drop the icons the old group listed, then add the new ones after the highest id left.
    for (const ResourceNode& language : groupLanguages.children) {
        const ByteBuffer& old = language.data;
        // The listed entries start after the 6-byte header, each with its icon's id in its last
        // two bytes. A remainder shorter than an entry is ignored.
        for (std::size_t e = 6; e + 14 <= old.size(); e += 14) {
            const std::uint32_t id = get16(old, e + 12);
            icons->children.erase(std::remove_if(icons->children.begin(), icons->children.end(),
                                                 [&](const ResourceNode& c) { return !c.named && c.id == id; }),
                                  icons->children.end());
        }
    }
    // If the old group listed 1 to 3 and an icon 4 remains, the new images start at 5; with no
    // icon left they start at 1.
    std::uint32_t firstId = 1;
    for (const ResourceNode& c : icons->children)
        if (!c.named) firstId = std::max(firstId, c.id + 1);
    std::vector<ByteBuffer> images;
    const ByteBuffer group = iconGroup(ico, firstId, images);
    const ResourceNode& language = groupLanguages.children[0];
    for (std::size_t i = 0; i < images.size(); ++i) {
        ResourceNode image{false, {}, firstId + static_cast<std::uint32_t>(i), false, {}, 0, {}};
        image.children.push_back(ResourceNode{language.named, language.name, language.id, true, images[i],
                                              language.codePage, {}});
        icons->children.push_back(std::move(image));
    }
    sortEntries(*icons);
    // The new node copies what it needs from language before the assignment destroys the entry
    // that language refers to.
    groupLanguages.children = {ResourceNode{language.named, language.name, language.id, true, group,
                                            language.codePage, {}}};
}

}  // namespace

bool replaceExeIcon(const ByteBuffer& exe, ByteView ico, ByteBuffer& out, std::string& error) {
    try {
        const ByteView f(exe);
        // The DOS header takes 0x40 bytes, and its last field, at 0x3C, gives the position of the
        // PE signature.
        if (f.size() < 0x40 || get16(f, 0) != 0x5A4D) throw Failure{"not a PE image"};
        const std::uint32_t pe = get32(f, 0x3C);
        if (std::uint64_t(pe) + 24 > f.size() || get32(f, pe) != 0x4550) throw Failure{"not a PE image"};
        const std::size_t coff = pe + 4, optional = coff + 20;
        const std::uint32_t sectionCount = get16(f, coff + 2), optionalSize = get16(f, coff + 16);
        const std::uint32_t magic = get16(f, optional);
        // The data directories start 16 bytes later in a 64-bit image (0x20B) than in a 32-bit one
        // (0x10B).
        const std::size_t directories = optional + (magic == 0x20B ? 112 : 96);
        const std::size_t sections = optional + optionalSize;
        // All 16 data directories must lie inside the optional header, and the section table
        // inside the file. The reads of both below rely on this.
        if ((magic != 0x10B && magic != 0x20B) || sections + sectionCount * 40 > f.size() ||
            directories + 16 * 8 > sections)
            throw Failure{"not a PE image"};
        const std::uint32_t sectionAlignment = get32(f, optional + 32), fileAlignment = get32(f, optional + 36);
        // The file alignment is a power of two up to 64 KiB (the section is padded to it).
        if (sectionAlignment == 0 || fileAlignment == 0 || fileAlignment > 0x10000 ||
            (fileAlignment & (fileAlignment - 1)) != 0)
            throw Failure{"not a PE image"};
        // Directory 2 is the resource table and directory 5, further down, the relocations; each
        // holds an address and a size.
        const std::uint32_t resourceRva = get32(f, directories + 2 * 8);
        if (resourceRva == 0) throw Failure{"the stub has no resources"};

        // The section count stands for "not found", as it is no valid index.
        std::uint32_t index = sectionCount;
        for (std::uint32_t i = 0; i < sectionCount; ++i) {
            const std::size_t h = sections + i * 40;
            // Either size can be the larger: the one in the file includes padding, the one in
            // memory may include zeros the file leaves out.
            const std::uint32_t va = get32(f, h + 12), size = std::max(get32(f, h + 8), get32(f, h + 16));
            if (resourceRva >= va && resourceRva < va + size) index = i;
        }
        if (index == sectionCount) throw Failure{"the resources lie in no section"};
        const std::size_t header = sections + index * 40;
        const std::uint32_t rsrcVa = get32(f, header + 12), rsrcRawSize = get32(f, header + 16),
                            rsrcRaw = get32(f, header + 20);
        if (std::uint64_t(rsrcRaw) + rsrcRawSize > f.size()) throw Failure{"the resource section is cut short"};
        // Sections after the resources move with its new size: only relocations may follow.
        const std::uint32_t relocationsRva = get32(f, directories + 5 * 8);
        // Code and data refer to other sections by fixed addresses, so those could not move. The
        // relocation table is found through its directory entry, which is updated below.
        for (std::uint32_t i = index + 1; i < sectionCount; ++i) {
            if (get32(f, sections + i * 40 + 12) != relocationsRva)
                throw Failure{"a section other than relocations follows the resources"};
        }

        ResourceReader reader(f, rsrcRaw, rsrcVa, rsrcRawSize, resourceRva);
        ResourceNode root = reader.readDirectory(0, 1);
        replaceIcon(root, ico);
        const ByteBuffer resources = ResourceWriter(rsrcVa).write(root);

        // Rebuild: headers and sections before the resources as they are, the new
        // resources, then the relocation section moved behind them.
        ByteBuffer image(f.begin(), f.begin() + rsrcRaw);
        // Only headers and sections reach the result: data appended to the file after its last
        // section is not carried over, so it has to be added after this step.
        image.insert(image.end(), resources.begin(), resources.end());
        image.resize(rsrcRaw + alignUp(static_cast<std::uint32_t>(resources.size()), fileAlignment), 0);
        // The size in memory is exact, the size in the file padded: 70000 bytes at a file
        // alignment of 512 give 70000 and 70144.
        set32(image, header + 8, static_cast<std::uint32_t>(resources.size()));
        set32(image, header + 16, static_cast<std::uint32_t>(image.size()) - rsrcRaw);
        // The writer puts the root directory at the section's start, wherever it was before.
        set32(image, directories + 2 * 8, rsrcVa);
        set32(image, directories + 2 * 8 + 4, static_cast<std::uint32_t>(resources.size()));
        // With the section at 0x5000 and 70000 (0x11170) bytes of resources, they end at 0x16170,
        // and a section alignment of 0x1000 puts the next section at 0x17000. If none follows,
        // this is also the end of the image.
        std::uint32_t nextVa = alignUp(rsrcVa + static_cast<std::uint32_t>(resources.size()), sectionAlignment);
        std::uint32_t end = nextVa;
        for (std::uint32_t i = index + 1; i < sectionCount; ++i) {
            const std::size_t h = sections + i * 40;
            const std::uint32_t raw = get32(f, h + 20), rawSize = get32(f, h + 16), virtualSize = get32(f, h + 8);
            if (std::uint64_t(raw) + rawSize > f.size()) throw Failure{"a section is cut short"};
            set32(image, h + 12, nextVa);
            // Taken before the section's bytes are added, so it is the position where they will
            // start.
            set32(image, h + 20, static_cast<std::uint32_t>(image.size()));
            image.insert(image.end(), f.begin() + raw, f.begin() + raw + rawSize);
            set32(image, directories + 5 * 8, nextVa);
            end = nextVa + alignUp(std::max(virtualSize, rawSize), sectionAlignment);
            nextVa = end;
        }
        set32(image, optional + 56, end);  // size of image
        set32(image, optional + 64, 0);    // no checksum; signing writes one
        out = std::move(image);
        return true;
    } catch (const Failure& failure) {
        error = "cannot put the icon into the installer: " + failure.what;
        return false;
    }
}

}  // namespace gbsetup::packer
