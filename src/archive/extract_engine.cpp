/*
 * Extracts a ZIP archive through two interfaces, ArchiveReader for its bytes and DestinationFiles
 * for folders and files. Extraction walks the central directory twice with one minizip handle:
 * first to count the members and check their layout, then to write them. minizip supplies
 * directory and header information; the data is read from the archive directly and stored,
 * inflated whole, inflated in pieces or decoded as LZMA. A member counts as done only when its
 * size and CRC-32 match. The first failure ends the run, and members already written stay.
 */
#include "archive/extract_engine.h"

#include <libdeflate.h>
#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/extract_lzma.h"
#include "archive/zip_format.h"
#include "archive/zip_names.h"
#include "package/little_endian.h"

namespace gbsetup {
namespace {

constexpr std::size_t kPieceSize = 65536;
// A deflated member whose compressed and uncompressed sizes both fit this bound is read whole
// and inflated in one call; larger ones stream through zlib in pieces. The two buffers grow to
// the largest such member, so they stay within twice the bound.
constexpr std::uint64_t kWholeMemberBound = 2u << 20;
// minizip reads headers a byte at a time; two cache slots serve those reads, so that reading a
// member's local header does not drop the central directory's next entries, and walking on in
// the directory does not drop the local header.
constexpr std::size_t kHeaderCacheSize = 4096;

bool isLzmaMethod(std::uint16_t method) { return method == kMethodLzma || method == kMethodSolidLzma2; }

// The archive as minizip sees it: a position over positioned reads.
class MinizipStream {
public:
    explicit MinizipStream(ArchiveReader& reader) : reader_(reader), size_(reader.size()) {}

    uLong read(void* buffer, uLong length) {
        auto* out = static_cast<std::uint8_t*>(buffer);
        // A read of a slot's size or more would only push headers out of the cache, so it goes
        // straight to the caller's buffer.
        if (length >= kHeaderCacheSize) return readDirect(out, length);
        CacheSlot* slot = slotHolding(length);
        if (!slot) {
            // The slot is refilled from the current position on, so the small reads that follow
            // find their bytes in it.
            slot = &slots_[leastRecent_];
            const std::int64_t got = reader_.readAt(position_, slot->bytes.data(), slot->bytes.size());
            if (got < 0) {
                // Never cleared again: minizip learns of the failure through error(), since a
                // count of 0 alone could also mean the end.
                failed_ = true;
                return 0;
            }
            slot->start = position_;
            slot->length = static_cast<std::size_t>(got);
        }
        leastRecent_ = slot == &slots_[0] ? 1 : 0;
        // Less than was asked for only near the archive's end: with 1000 bytes and position 990, a
        // read of 30 loads 10 and returns 10.
        const std::uint64_t available = slot->start + slot->length - position_;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(length, available));
        std::memcpy(out, slot->bytes.data() + (position_ - slot->start), count);
        position_ += count;
        return static_cast<uLong>(count);
    }

    long seek(ZPOS64_T offset, int origin) {
        std::uint64_t base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = position_;
        if (origin == ZLIB_FILEFUNC_SEEK_END) base = size_;
        // Written as a subtraction because base + offset could wrap. With size 100, base 60 and
        // offset 50, 60 > 50 refuses. The end itself is a valid position; minizip seeks there to
        // learn the size.
        if (offset > size_ || base > size_ - offset) return -1;
        position_ = base + offset;
        return 0;
    }

    ZPOS64_T tell() const { return position_; }
    int error() const { return failed_ ? 1 : 0; }

private:
    struct CacheSlot {
        std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kHeaderCacheSize);
        std::uint64_t start = 0;
        std::size_t length = 0;
    };

    CacheSlot* slotHolding(uLong length) {
        for (CacheSlot& slot : slots_) {
            // The request must lie wholly in the slot. With a slot over 0 to 4096, 10 bytes at
            // 4090 are a miss and load a new slot from 4090.
            if (position_ >= slot.start && position_ + length <= slot.start + slot.length) return &slot;
        }
        return nullptr;
    }

    uLong readDirect(std::uint8_t* out, uLong length) {
        const std::int64_t got = reader_.readAt(position_, out, length);
        if (got < 0) {
            failed_ = true;
            return 0;
        }
        position_ += static_cast<std::uint64_t>(got);
        return static_cast<uLong>(got);
    }

    ArchiveReader& reader_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    bool failed_ = false;
    CacheSlot slots_[2];
    int leastRecent_ = 0;
};

MinizipStream* streamOf(voidpf stream) { return static_cast<MinizipStream*>(stream); }

// minizip passes the "path" given to unzOpen2_64 on unchanged: here the open archive.
voidpf openStream(voidpf, const void* archive, int) {
    // Owned by minizip from here on; closeStream deletes it when unzClose runs.
    return new MinizipStream(*static_cast<ArchiveReader*>(const_cast<void*>(archive)));
}
uLong readStream(voidpf, voidpf stream, void* buffer, uLong length) { return streamOf(stream)->read(buffer, length); }
// The archive is only read; a count of 0 makes a write fail.
uLong writeStream(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T tellStream(voidpf, voidpf stream) { return streamOf(stream)->tell(); }
long seekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) { return streamOf(stream)->seek(offset, origin); }
int closeStream(voidpf, voidpf stream) {
    delete streamOf(stream);
    return 0;
}
int streamError(voidpf, voidpf stream) { return streamOf(stream)->error(); }

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

// A member's information, with its local header read and its data open (raw) in minizip.
struct Member {
    Text name;
    // The name is then left empty. The member is still counted, and extractMember refuses it.
    bool nameTooLong = false;
    bool isFolder = false;
    bool encrypted = false;
    bool deflated = false;
    std::uint16_t method = kMethodStored;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t headerStart = 0;  // the local header's offset
    std::uint64_t dataStart = 0;
    // One past the last byte of compressed data.
    std::uint64_t dataEnd = 0;
    // The sizes declared by this solid member and the solid ones after it; 0 during the first
    // walk, which is what works them out.
    std::uint64_t solidBound = 0;
    MemberTimes times;
};

// Checks each decoded span against the member's declared size and passes it to its file.
class MemberOutput : public DecodedSink {
public:
    MemberOutput(OutputFile& file, std::uint64_t size) : file_(file), size_(size) {}
    bool take(const std::uint8_t* data, std::size_t length) override {
        if (length == 0) return true;
        // written_ never passes size_, so the subtraction cannot wrap. The test comes before the
        // write, so the file never grows beyond its declared size.
        if (length > size_ - written_ || !file_.write(data, length)) return false;
        crc_ = libdeflate_crc32(crc_, data, length);
        written_ += length;
        return true;
    }
    bool matches(std::uint64_t size, std::uint32_t crc) const { return written_ == size && crc_ == crc; }

private:
    OutputFile& file_;
    std::uint64_t size_;
    std::uint64_t written_ = 0;
    std::uint32_t crc_ = 0;
};

// A member's stored data, read from the archive.
class ArchiveMemberData : public MemberDataSource {
public:
    ArchiveMemberData(ArchiveReader& archive, std::uint64_t dataStart) : archive_(archive), dataStart_(dataStart) {}
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override {
        return archive_.readAt(dataStart_ + offset, buffer, length) == static_cast<std::int64_t>(length);
    }

private:
    ArchiveReader& archive_;
    std::uint64_t dataStart_;
};

// One zlib stream reused for all members by reset(). The negative window bits select raw deflate,
// without zlib's header and checksum, as ZIP stores it.
class Inflater {
public:
    Inflater() { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ready_) inflateEnd(&stream_);
    }
    // zlib's internal state points back at its z_stream, so a copy would not work and would be
    // released twice.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool reset() { return ready_ && inflateReset(&stream_) == Z_OK; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
using Decompressor = std::unique_ptr<libdeflate_decompressor, DecompressorFree>;

// Good for one run: the progress, the stop flag and the solid members' records start empty and are
// not reset. The archive, the files and the handler are held by reference and must outlive the
// object.
class Extraction {
public:
    Extraction(ArchiveReader& archive, DestinationFiles& files, const ProgressHandler& onProgress)
        : archive_(archive), files_(files), onProgress_(onProgress), in_(kPieceSize), out_(kPieceSize) {}

    ExtractionResult run(const Text& destinationFolder) {
        // Comes before the archive is looked at, so a refused archive can leave an empty
        // destination folder.
        if (!createFolderPath(files_, destinationFolder)) return fail();
        if (!archivePassesSignatureTest()) return fail();

        zlib_filefunc64_def functions{openStream, readStream,  writeStream, tellStream,
                                      seekStream, closeStream, streamError, nullptr};
        zip_.reset(unzOpen2_64(&archive_, &functions));
        unz_global_info64 global{};
        if (!zip_ || unzGetGlobalInfo64(zip_.get(), &global) != UNZ_OK) return fail();
        entryCount_ = global.number_entry;

        std::uint32_t count = 0;
        if (!countMembers(count)) return fail();
        progress_.memberCount = count;

        std::uint64_t index = 0;
        Member member;
        for (; readMember(index, member); ++index) {
            const bool extracted = solidInOrder(member) && extractMember(member, destinationFolder);
            // Comes before the failure is acted on, so both outcomes close the member. For an LZMA
            // member minizip has nothing open, and the error it then returns is ignored.
            unzCloseCurrentFile(zip_.get());
            if (!extracted) return fail();
            // The index, not the count: three members report 0, 33 and 66 percent, and the closing
            // report gives 100.
            progress_.membersDone = static_cast<std::uint32_t>(index);
            report();
            // A stop is asked for between members, so the last file is whole. It counts as
            // Complete but gets no closing report.
            if (stopRequested_) return ExtractionResult::Complete;
        }
        // A walk ending before the last entry of the end-of-central-directory record is incomplete.
        if (index < entryCount_ || lzma_.solidStreamOpen()) return fail();
        progress_.membersDone = progress_.memberCount;
        report();
        return ExtractionResult::Complete;
    }

private:
    ExtractionResult fail() {
        // A memberCount of 0 is how the handler recognises a failure; currentPath still names the
        // last member that worked.
        progress_.memberCount = 0;
        progress_.membersDone = 0;
        report();
        return ExtractionResult::Failed;
    }

    void report() {
        progress_.percent = progressPercent(progress_.membersDone, progress_.memberCount);
        // Without a handler the run simply goes on, and None counts as Continue. Once set, the
        // stop stays set.
        if (onProgress_ && onProgress_(progress_) == ProgressAnswer::Stop) stopRequested_ = true;
    }

    bool archivePassesSignatureTest() {
        std::uint8_t head[kSignatureTestBytes];
        const std::int64_t got = archive_.readAt(0, head, sizeof head);
        return got >= 0 && passesSignatureTest(ByteView(head, static_cast<std::size_t>(got)));
    }

    // Reads every member once, and refuses archives whose members share bytes. Notes, for each
    // solid member, what it and the solid members after it declare.
    bool countMembers(std::uint32_t& count) {
        // From the local header to the end of the data, end excluded. Gaps between spans are
        // allowed.
        struct Span {
            std::uint64_t start, end;
        };
        std::vector<Span> spans;
        Member member;
        std::vector<std::uint64_t> solidSizes;
        // An entry that cannot be read only cuts this count short. The second walk stops at the
        // same entry, and run fails there, after the members before it have been written.
        for (std::uint64_t index = 0; readMember(index, member); ++index) {
            unzCloseCurrentFile(zip_.get());
            spans.push_back({member.headerStart, member.dataEnd});
            solidSizes.push_back(member.method == kMethodSolidLzma2 ? member.size : 0);
        }
        solidBounds_.assign(solidSizes.size(), 0);
        // Summed from the back; other methods add 0 and do not break the sum. A solid member of
        // 100, a stored one and a solid one of 50 give 150, 50, 50.
        for (std::size_t i = solidSizes.size(); i-- > 0;)
            solidBounds_[i] = solidSizes[i] + (i + 1 < solidSizes.size() ? solidBounds_[i + 1] : 0);
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
        for (std::size_t i = 1; i < spans.size(); ++i) {
            // In start order, comparing neighbours covers all pairs. 0 to 120 followed by 120 to
            // 300 passes; a second span from 100 on is refused.
            if (spans[i].start < spans[i - 1].end) return false;
        }
        count = static_cast<std::uint32_t>(spans.size());
        return true;
    }

    // Moves minizip one entry on: the index only tells the first from the next, so calls must run
    // 0, 1, 2 without a gap. After true the caller closes the current file. After false nothing is
    // left open and member is unchanged.
    bool readMember(std::uint64_t index, Member& member) {
        if (index >= entryCount_) return false;
        unzFile zip = zip_.get();
        if ((index == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip)) != UNZ_OK) return false;
        unz_file_info64 info{};
        // Longer names are cut to the buffer by minizip, which is why the length in info is
        // compared below before the name is used.
        char name[kMaxPathBytes + 1];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        const auto method = static_cast<std::uint16_t>(info.compression_method);
        std::uint64_t headerStart = 0, dataStart = 0;
        if (isLzmaMethod(method)) {
            if (!openLzmaMember(info, headerStart, dataStart)) return false;
        } else {
            if (method != kMethodStored && method != kMethodDeflate) return false;
            // The last argument asks for raw mode: minizip reads and checks the local header but
            // does not inflate.
            if (unzOpenCurrentFile2(zip, nullptr, nullptr, 1) != UNZ_OK) return false;
            // A null buffer asks for the length only. The local extra field may differ from the
            // central one, and the data's start depends on the local one.
            const int extraSize = unzGetLocalExtrafield(zip, nullptr, 0);
            extra_.resize(extraSize > 0 ? static_cast<std::size_t>(extraSize) : 0);
            if (extraSize < 0 || (extraSize > 0 && unzGetLocalExtrafield(zip, extra_.data(), extraSize) != extraSize)) {
                unzCloseCurrentFile(zip);
                return false;
            }
            dataStart = unzGetCurrentFileZStreamPos64(zip);
            // Reckoned backwards, since minizip gives only the data's start. With data at 150, the
            // 30-byte header, a name of 10 and an extra field of 28, the header starts at 82.
            headerStart = dataStart - kLocalHeaderSize - info.size_filename - extra_.size();
        }
        member = Member();
        member.method = method;
        member.nameTooLong = info.size_filename > kMaxPathBytes;
        if (!member.nameTooLong) member.name.assign(name, info.size_filename);
        const auto attributes = static_cast<std::uint32_t>(info.external_fa);
        // Either the DOS attribute or the Unix mode bit makes a folder; a trailing "/" in the name
        // alone does not.
        member.isFolder = (attributes & (kDirectoryAttribute | kUnixDirectoryBit)) != 0;
        member.encrypted = (info.flag & 1) != 0;
        member.deflated = info.compression_method == Z_DEFLATED;
        member.crc = static_cast<std::uint32_t>(info.crc);
        member.compressedSize = info.compressed_size;
        member.size = info.uncompressed_size;
        member.dataStart = dataStart;
        member.headerStart = headerStart;
        member.dataEnd = member.dataStart + info.compressed_size;
        // Skipped in the first walk, while solidBounds_ is still empty.
        if (index < solidBounds_.size()) member.solidBound = solidBounds_[index];
        member.times.dosDate = static_cast<std::uint16_t>(info.dosDate >> 16);
        member.times.dosTime = static_cast<std::uint16_t>(info.dosDate & 0xFFFF);
        // extra_ holds this member's local extra field, whichever branch above filled it.
        readExtendedTimestamp(ByteView(extra_), member.times);
        return true;
    }

    // minizip opens stored and deflate members only. The local header of an LZMA member is found
    // through its central directory entry, which must say what minizip read, and must agree with it.
    bool openLzmaMember(const unz_file_info64& info, std::uint64_t& headerStart, std::uint64_t& dataStart) {
        std::uint8_t central[kCentralHeaderSize];
        const std::uint64_t centralStart = unzGetOffset64(zip_.get());
        if (archive_.readAt(centralStart, central, sizeof central) != static_cast<std::int64_t>(sizeof central))
            return false;
        // The fields have the same order in both headers, starting at byte 10 in the central one
        // and byte 8 in the local one, so one comparison serves both; time and date are passed
        // over. Since the 32-bit fields must equal minizip's values, an LZMA member with Zip64
        // sizes, or with sizes left to a data descriptor, is refused.
        const auto sameFields = [&info](const std::uint8_t* fields) {  // from the method to the name's length
            return readLe16(fields) == info.compression_method && readLe32(fields + 6) == info.crc &&
                   readLe32(fields + 10) == info.compressed_size && readLe32(fields + 14) == info.uncompressed_size &&
                   readLe16(fields + 18) == info.size_filename;
        };
        if (readLe32(central) != kCentralHeaderSignature || !sameFields(central + 10)) return false;
        headerStart = readLe32(central + 42);
        std::uint8_t local[kLocalHeaderSize];
        if (archive_.readAt(headerStart, local, sizeof local) != static_cast<std::int64_t>(sizeof local)) return false;
        if (readLe32(local) != kLocalHeaderSignature || !sameFields(local + 8)) return false;
        extra_.resize(readLe16(local + 28));
        // The central name length can be used, as sameFields has found it equal to the local one.
        const std::uint64_t extraStart = headerStart + kLocalHeaderSize + info.size_filename;
        if (!extra_.empty() &&
            archive_.readAt(extraStart, extra_.data(), extra_.size()) != static_cast<std::int64_t>(extra_.size()))
            return false;
        dataStart = extraStart + extra_.size();
        return true;
    }

    // A solid stream's members come in the order of their data.
    bool solidInOrder(const Member& member) {
        if (member.method != kMethodSolidLzma2) return true;
        // Solid members share one stream, each continuing from the data before it, so a directory
        // listing them in another order cannot be decoded. Other methods may stand between them.
        if (member.headerStart < solidEnd_) return false;
        solidEnd_ = member.dataEnd;
        return true;
    }

    bool extractMember(const Member& member, const Text& destinationFolder) {
        if (member.nameTooLong) return false;
        // Normalized first, so that the check sees the very name the path is built from.
        const Text name = normalizedMemberName(member.name);
        if (!isSafeMemberName(name)) return false;
        const LeadBytes& rules = files_.pathLeadBytes();
        const Text path = memberDestinationPath(destinationFolder, name, rules);
        // The name alone has passed its limit; this one is for folder and name together.
        if (path.size() > kMaxPathBytes) return false;
        bool done;
        if (member.isFolder) {
            // A file in the place of a folder named without a trailing "/" counts as the folder:
            // nothing is created or entered there.
            done = (!endsWithBackslash(path, rules) && files_.kindAt(path) == PathKind::File) ||
                   createFolderPath(files_, path);
        } else {
            // Only files are refused: a folder entry has no data to decrypt.
            if (member.encrypted) return false;
            // Parents are made only under a relative destination without a "..\" or "../" step.
            // Otherwise missing parents stay missing, so the archive must list a folder before the
            // files in it.
            const bool createsParents = !isAbsoluteFolder(destinationFolder) &&
                                        destinationFolder.find("..\\") == Text::npos &&
                                        destinationFolder.find("../") == Text::npos;
            done = enterFolderPath(files_, parentFolder(path, rules), createsParents) && extractFile(member, path);
        }
        if (done) progress_.currentPath = path;
        return done;
    }

    bool extractFile(const Member& member, const Text& path) {
        // Null when the file cannot be created. finish, which takes the times, is reached only
        // after the data has been verified.
        auto file = files_.createFile(path);
        if (!file || !copyData(member, *file)) return false;
        file->finish(member.times);
        return true;
    }

    // Writes the member's data, never beyond its declared size; true only when the size and
    // the CRC-32 match the central directory.
    bool copyData(const Member& member, OutputFile& file) {
        // Either kind's buffers are freed before the other's are taken, so that the installer
        // never holds the deflate buffers (up to 4 MiB) and an LZMA dictionary (up to 8 MiB) at once.
        if (isLzmaMethod(member.method)) {
            // Swapping with an empty vector gives the memory back; clear() would keep it.
            std::vector<std::uint8_t>().swap(wholeIn_);
            std::vector<std::uint8_t>().swap(wholeOut_);
            MemberOutput output(file, member.size);
            ArchiveMemberData data(archive_, member.dataStart);
            LzmaMember lzmaMember;
            lzmaMember.method = member.method;
            lzmaMember.compressedSize = member.compressedSize;
            lzmaMember.size = member.size;
            lzmaMember.solidBound = member.solidBound;
            return lzma_.decodeMember(lzmaMember, data, output) && output.matches(member.size, member.crc);
        }
        // A deflated member with no compressed bytes goes to copyInPieces, which accepts it only
        // with a declared size and CRC-32 of 0.
        if (member.deflated && member.compressedSize > 0 && member.compressedSize <= kWholeMemberBound &&
            member.size <= kWholeMemberBound) {
            return inflateWhole(member, file);
        }
        return copyInPieces(member, file);
    }

    // The member's data read whole and inflated into a buffer of exactly its declared size, so a
    // stream longer than declared fails (insufficient space) before anything is written.
    bool inflateWhole(const Member& member, OutputFile& file) {
        lzma_.releaseDictionary();
        // Made at the first member that needs it and kept for the later ones.
        if (!decompressor_) decompressor_.reset(libdeflate_alloc_decompressor());
        if (!decompressor_) return false;
        const auto compressedSize = static_cast<std::size_t>(member.compressedSize);
        const auto size = static_cast<std::size_t>(member.size);
        // The buffers only grow and may be larger than this member, so the calls below pass the
        // member's sizes, not the vectors'.
        if (wholeIn_.size() < compressedSize) wholeIn_.resize(compressedSize);
        if (wholeOut_.size() < size) wholeOut_.resize(size);
        if (!readData(member, 0, wholeIn_.data(), compressedSize)) return false;
        std::size_t produced = 0;
        // With a place for the produced count, libdeflate reports success for a stream that ends
        // early too; comparing the count catches that.
        if (libdeflate_deflate_decompress_ex(decompressor_.get(), wholeIn_.data(), compressedSize, wholeOut_.data(),
                                             size, nullptr, &produced) != LIBDEFLATE_SUCCESS ||
            produced != size) {
            return false;
        }
        // Checked before the write, so wrong data never reaches the file. The other ways write as
        // they decode and find out at the end.
        if (libdeflate_crc32(0, wholeOut_.data(), size) != member.crc) return false;
        return size == 0 || file.write(wholeOut_.data(), size);
    }

    // Reads `length` bytes of the member's stored data from `offset` on (the reads go to the
    // archive directly: minizip would copy them byte by byte and sum them once more).
    bool readData(const Member& member, std::uint64_t offset, std::uint8_t* buffer, std::size_t length) {
        return archive_.readAt(member.dataStart + offset, buffer, length) == static_cast<std::int64_t>(length);
    }

    bool copyInPieces(const Member& member, OutputFile& file) {
        MemberOutput output(file, member.size);
        // Stored data has no end mark, so its size and CRC-32 decide alone. Deflate data must also
        // reach its final block.
        bool streamEnded = !member.deflated || member.compressedSize == 0;
        // Clears what the previous member left in the stream, including after a failure or an
        // early end.
        if (member.deflated && !inflater_.reset()) return false;
        z_stream& stream = inflater_.stream();
        // 150000 compressed bytes are read as 65536, 65536 and 18928.
        for (std::uint64_t offset = 0; offset < member.compressedSize;) {
            const auto got =
                static_cast<std::size_t>(std::min<std::uint64_t>(in_.size(), member.compressedSize - offset));
            if (!readData(member, offset, in_.data(), got)) return false;
            offset += got;
            if (!member.deflated) {
                if (!output.take(in_.data(), got)) return false;
                continue;
            }
            stream.next_in = in_.data();
            stream.avail_in = static_cast<uInt>(got);
            // A full output buffer may mean that zlib holds more, so it is called again on the
            // same input; room left over means that the input is used up.
            do {
                stream.next_out = out_.data();
                stream.avail_out = static_cast<uInt>(out_.size());
                const int status = inflate(&stream, Z_NO_FLUSH);
                // Z_BUF_ERROR only says that no progress was possible, as when the last call
                // filled the buffer exactly and nothing was left. It then yields no bytes, and the
                // loop ends.
                if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
                if (!output.take(out_.data(), out_.size() - stream.avail_out)) return false;
                if (status == Z_STREAM_END) streamEnded = true;
            } while (!streamEnded && stream.avail_out == 0);
            if (streamEnded) break;
        }
        // A stream cut off before its final block fails here, even if the bytes so far fit.
        return streamEnded && output.matches(member.size, member.crc);
    }

    ArchiveReader& archive_;
    DestinationFiles& files_;
    const ProgressHandler& onProgress_;
    ExtractionProgress progress_;
    bool stopRequested_ = false;
    ZipHandle zip_;
    std::uint64_t entryCount_ = 0;
    std::vector<std::uint8_t> extra_;
    std::vector<std::uint8_t> in_;
    std::vector<std::uint8_t> out_;
    std::vector<std::uint8_t> wholeIn_;
    std::vector<std::uint8_t> wholeOut_;
    Inflater inflater_;
    Decompressor decompressor_;
    LzmaDecoding lzma_;
    // Indexed like the directory; filled at the end of countMembers.
    std::vector<std::uint64_t> solidBounds_;
    // The end of the last solid member's data; 0 lets the first one pass.
    std::uint64_t solidEnd_ = 0;
};

}  // namespace

int enterFolderPath(DestinationFiles& files, const Text& path, bool createMissing) {
    const LeadBytes& rules = files.pathLeadBytes();
    const Text full = endsWithBackslash(path, rules) ? path : path + '\\';
    // In \\server\share\ the first level is the share.
    int separatorsToSkip = full.compare(0, 2, "\\\\") == 0 ? 3 : 0;
    // Steps by whole characters, since in double-byte code pages such as GBK a trail byte can have
    // the backslash's value.
    for (std::size_t i = 0; i < full.size(); i += rules.characterLength(full, i)) {
        if (full[i] != '\\') continue;  // a character's start: never a trail byte
        if (separatorsToSkip > 0) {
            --separatorsToSkip;
            continue;
        }
        if (files.enterFolder(full.substr(0, i + 1), createMissing) == FolderEntry::Refused) return 0;
    }
    return 1;
}

bool passesSignatureTest(ByteView head) {
    // An archive without members starts with another signature and is refused. The four bytes at
    // 24 span the upper half of the uncompressed size and the name's length: a name of 9 bytes and
    // a size below 65536 give 9 * 65536 = 589824. The value is 0 when both are 0, and negative for
    // a name of 32768 bytes or more.
    return head.size() >= kSignatureTestBytes && readLe32(head, 0) == kLocalHeaderSignature &&
           static_cast<std::int32_t>(readLe32(head, 24)) >= 1;
}

std::int32_t progressPercent(std::uint32_t membersDone, std::uint32_t memberCount) {
    // Also the answer for the report of a failure, which sets the count to 0.
    if (memberCount == 0) return 0;
    const long double quotient = static_cast<long double>(membersDone) / static_cast<long double>(memberCount);
    // Cut, not rounded: 2 of 3 gives 66.
    return static_cast<std::int32_t>(quotient * 100.0L);
}

ExtractionResult extractArchiveWith(ArchiveReader& archive, DestinationFiles& files, const Text& destinationFolder,
                                    const ProgressHandler& onProgress) {
    // Answered before anything is created or read, and without a report to the handler.
    if (destinationFolder.empty()) return ExtractionResult::NoDestination;
    return Extraction(archive, files, onProgress).run(destinationFolder);
}

}  // namespace gbsetup
