#include "packer/zip_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <tuple>

#include "archive/extract_lzma.h"
#include "archive/zip_format.h"
#include "package/little_endian.h"
#include "packer/compressor_pool.h"
#include "packer/files.h"
#include "packer/gbk.h"
#include "packer/lzma_compression.h"
#include "packer/markers.h"
#include "packer/names.h"

namespace gbsetup::packer {
namespace fs = std::filesystem;
namespace {

constexpr std::uint16_t kVersionMadeBy = 0x0314;  // Unix, ZIP 2.0: keeps the mode bits for Unix tools
constexpr std::uint32_t kFolderAttributes = (040755u << 16) | kDirectoryAttribute;
constexpr std::uint32_t kFileAttributes = (0100644u << 16) | 0x20;
constexpr std::uint16_t kTimestampExtraSize = 9;  // "UT", size 5, flags, modification time
constexpr std::uint64_t kZipLimit = 0xFFFFFFFFull;
constexpr std::size_t kMaxMembers = 0xFFFF;
// libdeflate at level 6 matched zip -6's size on mixed trees at under half its CPU time
// (bench/pack); level 7 costs about 40% more for 0.1% less.
constexpr int kDeflateLevel = 6;

std::uint32_t unixTime32(std::int64_t t) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(t, 315532800, 0x7FFFFFFF));
}

struct Compressed {
    bool ready = false;
    std::string error;
    std::uint16_t method = kMethodStored;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> data;  // what goes into the archive
};

// A deflate stream of one fixed-Huffman block holding every byte as a literal.
std::vector<std::uint8_t> fixedHuffmanLiterals(const std::vector<std::uint8_t>& input) {
    std::vector<std::uint8_t> out;
    out.reserve(input.size() + input.size() / 8 + 4);
    std::uint64_t bits = 0;
    int count = 0;
    auto put = [&](std::uint32_t value, int length) {
        bits |= std::uint64_t(value) << count;
        for (count += length; count >= 8; count -= 8, bits >>= 8) out.push_back(static_cast<std::uint8_t>(bits));
    };
    // Huffman codes go out most significant bit first.
    auto putCode = [&](std::uint32_t code, int length) {
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
        put(reversed, length);
    };
    put(1, 1);  // last block
    put(1, 2);  // fixed Huffman codes
    for (std::uint8_t b : input) {
        if (b < 144) putCode(0x30 + b, 8);
        else putCode(0x190 + (b - 144), 9);
    }
    putCode(0, 7);  // end of block
    if (count > 0) out.push_back(static_cast<std::uint8_t>(bits));
    return out;
}

// Deflates `input` into `result`, or stores it when deflate does not shrink it.
void deflateOrStore(std::vector<std::uint8_t>& input, Compressed& result) {
    const CompressorLoan compressor(kDeflateLevel);
    std::vector<std::uint8_t> deflated(libdeflate_deflate_compress_bound(compressor.get(), input.size()));
    const std::size_t n =
        libdeflate_deflate_compress(compressor.get(), input.data(), input.size(), deflated.data(), deflated.size());
    deflated.resize(n);
    // The member's bytes stand in the package as they are, so they must not show a package
    // marker (an installer packed inside another). Stored data would show it, and so may a
    // deflate stream, in a stored block; fixed Huffman codes never copy a byte as it is.
    const bool deflateIsSmaller = n > 0 && n < input.size();
    if (!deflateIsSmaller && !packageMarkerIn(input.data(), input.size())) {
        result.method = kMethodStored;
        result.data = std::move(input);
        return;
    }
    if (n == 0 || packageMarkerIn(deflated.data(), deflated.size())) deflated = fixedHuffmanLiterals(input);
    result.method = kMethodDeflate;
    result.data = std::move(deflated);
}

// LZMA spends about a second a megabyte on bytes that do not compress (files already
// compressed): a fast deflate pass finds them first.
bool deflateFindsNoGain(const std::vector<std::uint8_t>& input) {
    const CompressorLoan probe(1);
    std::vector<std::uint8_t> out(input.size());
    const std::size_t n = libdeflate_deflate_compress(probe.get(), input.data(), input.size(), out.data(), out.size());
    return n == 0 || n > input.size() - input.size() / 100;
}

// An LZMA member, else what deflateOrStore makes: for a file that deflate does not shrink, when
// LZMA does not shrink it either, or when its stream would show a package marker.
void lzmaOrStore(std::vector<std::uint8_t>& input, Compressed& result) {
    if (deflateFindsNoGain(input)) {
        deflateOrStore(input, result);
        return;
    }
    std::vector<std::uint8_t> compressed;
    if (!lzmaMemberData(input.data(), input.size(), compressed, result.error)) return;
    if (compressed.size() < input.size() && !packageMarkerIn(compressed.data(), compressed.size())) {
        result.method = kMethodLzma;
        result.flags = kFlagLzmaEndMarker;
        result.data = std::move(compressed);
        return;
    }
    deflateOrStore(input, result);
}

bool readMemberFile(const SourceEntry& entry, std::vector<std::uint8_t>& input, Compressed& result) {
    if (entry.size >= kZipLimit) {
        result.error =
            entry.diskPath + ": the file is 4 GiB or larger, which needs ZIP64; the installer cannot read it";
        return false;
    }
    if (!readListedFile(entry.diskPath, entry.identity, kZipLimit - 1, input, result.error)) return false;
    result.size = input.size();
    result.crc = libdeflate_crc32(0, input.data(), input.size());
    return true;
}

void compressMember(const SourceEntry& entry, bool lzma, Compressed& result) {
    std::vector<std::uint8_t> input;
    if (!readMemberFile(entry, input, result) || input.empty()) return;
    if (lzma) lzmaOrStore(input, result);
    else deflateOrStore(input, result);
}

bool isSolidFile(const SourceEntry& e) { return !e.folder && e.size > 0; }

// Which files of a solid archive its one stream holds, known before any block is coded, so
// that each block's coder can be given the stream's bytes before it.
struct SolidPlan {
    std::vector<char> inStream;  // by entry
    std::size_t last = 0;        // the entry that ends the stream
};

// A file stays out of the stream when deflate finds no gain in it (LZMA would spend about a
// second a megabyte on it), or when it shows a package marker as it is (an LZMA2 chunk left
// uncompressed would show it too): it stands between the stream's members, stored or deflated.
// A file that cannot be read stays out; its own member reports why.
SolidPlan planSolidStream(const std::vector<SourceEntry>& entries, unsigned threads) {
    SolidPlan plan;
    plan.inStream.assign(entries.size(), 0);
    std::atomic<std::size_t> next{0};
    auto classify = [&] {
        for (std::size_t i; (i = next++) < entries.size();) {
            if (!isSolidFile(entries[i])) continue;
            std::vector<std::uint8_t> input;
            std::string unused;
            if (!readListedFile(entries[i].diskPath, entries[i].identity, kZipLimit - 1, input, unused)) continue;
            plan.inStream[i] = !deflateFindsNoGain(input) && !packageMarkerIn(input.data(), input.size());
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(classify);
    classify();
    for (std::thread& t : pool) t.join();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (plan.inStream[i]) plan.last = i;
    return plan;
}

// A file whose bytes went into a block's preset: the writer checks that its member holds the
// same, since the block's coder read it once more.
struct PresetSource {
    std::size_t entry = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// The stream's bytes before entries[first], as SolidStreamWriter takes them.
bool streamPreset(const std::vector<SourceEntry>& entries, const SolidPlan& plan, std::size_t first,
                  std::vector<std::uint8_t>& preset, std::vector<PresetSource>& sources, std::string& error) {
    std::deque<std::vector<std::uint8_t>> tail;  // the files' bytes, last first
    std::uint64_t held = 0;
    for (std::size_t i = first; held < kMaxLzmaDictionary && i-- > 0;) {
        if (!plan.inStream[i]) continue;
        std::vector<std::uint8_t> input;
        if (!readListedFile(entries[i].diskPath, entries[i].identity, kZipLimit - 1, input, error)) return false;
        sources.push_back({i, libdeflate_crc32(0, input.data(), input.size()), input.size()});
        held += input.size();
        tail.push_front(std::move(input));
    }
    preset.clear();
    for (const std::vector<std::uint8_t>& bytes : tail) preset.insert(preset.end(), bytes.begin(), bytes.end());
    if (preset.size() > kMaxLzmaDictionary) preset.erase(preset.begin(), preset.end() - kMaxLzmaDictionary);
    return true;
}

// A block of a solid archive's files: those the plan puts into the stream become its members,
// coded with the stream's bytes before the block as the preset; the others stand between them.
// Should a member's part show a package marker (the coder's bytes by chance), the block is coded
// again with another match search.
void compressSolidBlock(const std::vector<SourceEntry>& entries, const SolidPlan& plan, std::size_t first,
                        std::size_t count, Compressed* results, std::vector<PresetSource>& sources) {
    std::vector<std::uint8_t> preset;
    if (!streamPreset(entries, plan, first, preset, sources, results[0].error)) return;
    constexpr int kVariants = 3;
    for (int variant = 0; variant < kVariants; ++variant) {
        SolidStreamWriter stream(preset.data(), preset.size(), variant);
        bool markerShown = false;
        for (std::size_t i = 0; i < count && !markerShown; ++i) {
            Compressed& result = results[i];
            result = Compressed();
            std::vector<std::uint8_t> input;
            if (!readMemberFile(entries[first + i], input, result)) return;
            if (!plan.inStream[first + i]) {
                deflateOrStore(input, result);
                continue;
            }
            if (!stream.addMember(input.data(), input.size(), first + i == plan.last, result.data, result.error))
                return;
            result.method = kMethodSolidLzma2;
            markerShown = packageMarkerIn(result.data.data(), result.data.size()) != nullptr;
        }
        if (!markerShown) return;
    }
    results[0].error = entries[first].diskPath +
                       ": its solid block shows a package marker however it is coded; pack "
                       "with compression = \"lzma\"";
}

// What the workers take: one member, or the files of a solid block.
struct Job {
    std::size_t first = 0;
    std::size_t count = 1;
    std::uint64_t bytes = 0;
    bool solid = false;
};

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A solid archive keeps its folders and empty files first, then the files by extension and by
// file name, so that similar files, and the copies or builds of one file in other folders, stand
// close in the stream (within its dictionary's reach); the listed order decides the rest.
std::vector<SourceEntry> solidOrder(const std::vector<SourceEntry>& entries) {
    struct Key {
        std::string extension, fileName;
        std::size_t index;
        bool operator<(const Key& o) const {
            return std::tie(extension, fileName, index) < std::tie(o.extension, o.fileName, o.index);
        }
    };
    std::vector<SourceEntry> ordered;
    std::vector<Key> files;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!isSolidFile(entries[i])) {
            ordered.push_back(entries[i]);
            continue;
        }
        const std::string& name = entries[i].name;
        const std::size_t slash = name.rfind('/');
        const std::string fileName = lowerCase(slash == std::string::npos ? name : name.substr(slash + 1));
        const std::size_t dot = fileName.rfind('.');
        files.push_back({dot == std::string::npos ? std::string() : fileName.substr(dot + 1), fileName, i});
    }
    std::sort(files.begin(), files.end());
    for (const Key& file : files) ordered.push_back(entries[file.index]);
    return ordered;
}

std::vector<Job> planJobs(const std::vector<SourceEntry>& entries, const ArchiveOptions& options) {
    std::vector<Job> jobs;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool solid = options.compression == ArchiveCompression::Solid && isSolidFile(entries[i]);
        if (solid && !jobs.empty() && jobs.back().solid && jobs.back().bytes < options.solidBlockBytes) {
            ++jobs.back().count;
            jobs.back().bytes += entries[i].size;
            continue;
        }
        jobs.push_back(Job{i, 1, entries[i].size, solid});
    }
    return jobs;
}

// The fields that the local header and the central directory entry share, in their order:
// from the version needed to extract to the extra field's length.
void appendSharedHeaderFields(std::string& out, const SourceEntry& e, const Compressed& c) {
    const std::uint32_t dos = dosDateTime(e.modified);
    // The version needed to extract: 1.0 stored, 2.0 deflate, 6.3 LZMA.
    appendLe16(out, c.method == kMethodStored ? 10 : c.method == kMethodDeflate ? 20 : 63);
    appendLe16(out, c.flags);
    appendLe16(out, c.method);
    appendLe16(out, dos & 0xFFFF);
    appendLe16(out, dos >> 16);
    appendLe32(out, c.crc);
    appendLe32(out, static_cast<std::uint32_t>(c.data.size()));
    appendLe32(out, static_cast<std::uint32_t>(c.size));
    appendLe16(out, static_cast<std::uint32_t>(e.name.size()));
    appendLe16(out, kTimestampExtraSize);
}

// The extended timestamp with the modification time alone.
void appendTimestampExtra(std::string& out, const SourceEntry& e) {
    appendLe16(out, 0x5455);
    appendLe16(out, 5);
    out += '\x01';
    appendLe32(out, unixTime32(e.modified));
}

std::string localHeader(const SourceEntry& e, const Compressed& c) {
    std::string h;
    appendLe32(h, kLocalHeaderSignature);
    appendSharedHeaderFields(h, e, c);
    h += e.name;
    appendTimestampExtra(h, e);
    return h;
}

void appendCentralHeader(std::string& cd, const SourceEntry& e, const Compressed& c, std::uint32_t offset) {
    appendLe32(cd, kCentralHeaderSignature);
    appendLe16(cd, kVersionMadeBy);
    appendSharedHeaderFields(cd, e, c);
    appendLe16(cd, 0);  // comment
    appendLe16(cd, 0);  // disk
    appendLe16(cd, 0);  // internal attributes
    appendLe32(cd, e.folder ? kFolderAttributes : kFileAttributes);
    appendLe32(cd, offset);
    cd += e.name;
    appendTimestampExtra(cd, e);
}

class TreeLister {
public:
    TreeLister(std::optional<std::int64_t> fixedTime, std::vector<SourceEntry>& entries, std::string& error)
        : fixedTime_(fixedTime), entries_(entries), error_(error) {}

    bool addFolder(const fs::path& path, const std::string& name) {
        FileFacts facts;
        if (!readFileFacts(path.u8string(), true, facts, error_)) return false;
        if (!name.empty()) add(SourceEntry{"", name, true, time(facts), 0, {}});
        std::vector<fs::directory_entry> children;
        std::error_code ec;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) children.push_back(*it);
        if (ec) return fail(path.u8string() + ": cannot list the folder: " + ec.message());
        std::sort(children.begin(), children.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
            return a.path().filename().u8string() < b.path().filename().u8string();
        });
        std::map<std::string, std::string>
            byWindowsName;  // the names Windows takes for the same, and the first one seen
        for (const fs::directory_entry& child : children) {
            if (entries_.size() > kMaxMembers)
                return fail(
                    "the source holds more than 65535 files and folders, which needs ZIP64; the installer cannot read "
                    "it");
            const std::string utf8 = child.path().filename().u8string();
            const std::string childPath = child.path().u8string();
            std::string gbk, why;
            if (!utf8ToGbk(utf8, gbk, why)) return fail(childPath + ": the name " + why);
            const auto [first, added] = byWindowsName.emplace(windowsNameKey(gbk), utf8);
            if (!added)
                return fail(path.u8string() + ": \"" + first->second + "\" and \"" + utf8 +
                            "\" differ only in letter case; on Windows they would be one");
            const std::string memberName = name + gbk;
            FileFacts cst;
            if (!readFileFacts(childPath, false, cst, error_)) return false;
            if (cst.kind == FileKind::Link)
                return fail(childPath + ": is a symbolic link; the installer cannot carry links");
            if (cst.kind == FileKind::Folder) {
                if (!checkName(child.path(), memberName) || !addFolder(child.path(), memberName + "/")) return false;
            } else if (cst.kind == FileKind::File) {
                if (!checkName(child.path(), memberName)) return false;
                add(SourceEntry{childPath, memberName, false, time(cst), cst.size, cst.identity});
            } else {
                return fail(childPath + ": is neither a file nor a folder");
            }
        }
        return true;
    }

private:
    bool fail(const std::string& what) {
        error_ = what;
        return false;
    }
    bool checkName(const fs::path& path, const std::string& memberName) {
        const std::string problem = memberNameProblem(memberName);
        if (problem.empty()) return true;
        return fail(path.u8string() + ": the archive name \"" + gbkToUtf8(memberName) + "\" " + gbkToUtf8(problem));
    }
    std::int64_t time(const FileFacts& facts) const { return fixedTime_ ? *fixedTime_ : facts.modified; }
    void add(SourceEntry e) { entries_.push_back(std::move(e)); }

    std::optional<std::int64_t> fixedTime_;
    std::vector<SourceEntry>& entries_;
    std::string& error_;
};

}  // namespace

std::uint32_t dosDateTime(std::int64_t utcSeconds) {
    const std::int64_t earliest = 315532800;  // 1980-01-01
    const std::int64_t latest = 4354819198;   // 2107-12-31 23:59:58
    const std::time_t t = static_cast<std::time_t>(std::clamp(utcSeconds, earliest, latest));
    std::tm tm{};
    gmtime_r(&t, &tm);
    const std::uint32_t date = ((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday;
    const std::uint32_t timeOfDay = (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2);
    return date << 16 | timeOfDay;
}

bool listSourceTree(const std::string& root, const std::string& topFolderGbk, std::optional<std::int64_t> fixedTime,
                    std::vector<SourceEntry>& entries, std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(fs::u8path(root), ec)) {
        error = root + ": is not a folder";
        return false;
    }
    std::vector<SourceEntry> listed;
    TreeLister lister(fixedTime, listed, error);
    if (!lister.addFolder(fs::u8path(root), topFolderGbk.empty() ? std::string() : topFolderGbk + "/")) return false;
    if (std::none_of(listed.begin(), listed.end(), [](const SourceEntry& e) { return !e.folder; })) {
        error = root + ": the folder holds no files";
        return false;
    }
    entries = std::move(listed);
    return true;
}

bool writeArchive(const std::vector<SourceEntry>& listed, const ArchiveSink& sink, const ArchiveOptions& options,
                  std::string& error) {
    if (listed.size() > kMaxMembers) {
        error = "the archive would hold more than 65535 members, which needs ZIP64; the installer cannot read it";
        return false;
    }
    const std::vector<SourceEntry> entries =
        options.compression == ArchiveCompression::Solid ? solidOrder(listed) : listed;
    const std::vector<Job> jobs = planJobs(entries, options);
    const bool lzma = options.compression != ArchiveCompression::Deflate;
    const std::uint64_t limit = options.maxArchiveBytes ? std::min(options.maxArchiveBytes, kZipLimit) : kZipLimit;
    std::uint64_t totalBytes = 0;
    for (const SourceEntry& e : entries) totalBytes += e.size;

    // Workers compress jobs ahead of the writer, bounded in count and in bytes held.
    const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    const SolidPlan plan =
        options.compression == ArchiveCompression::Solid ? planSolidStream(entries, threads) : SolidPlan();
    std::vector<std::vector<PresetSource>> presetSources(jobs.size());
    const std::size_t maxAhead = threads * 4;
    const std::uint64_t maxBytesAhead = 256ull << 20;
    std::vector<Compressed> results(entries.size());
    std::vector<bool> jobReady(jobs.size(), false);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0, jobsWritten = 0;
    std::uint64_t bytesAhead = 0;
    bool stop = false;

    auto worker = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] {
                return stop || next >= jobs.size() ||
                       (next < jobsWritten + maxAhead &&
                        (bytesAhead == 0 || bytesAhead + jobs[next].bytes <= maxBytesAhead));
            });
            if (stop || next >= jobs.size()) return;
            const std::size_t j = next++;
            const Job& job = jobs[j];
            bytesAhead += job.bytes;
            lock.unlock();
            std::vector<Compressed> done(job.count);
            std::vector<PresetSource> sources;
            try {
                if (job.solid) compressSolidBlock(entries, plan, job.first, job.count, done.data(), sources);
                else if (!entries[job.first].folder) compressMember(entries[job.first], lzma, done[0]);
            } catch (const std::bad_alloc&) {
                done.assign(job.count, Compressed());
                done[0].error = entries[job.first].diskPath + ": out of memory while compressing it";
            }
            lock.lock();
            for (std::size_t i = 0; i < job.count; ++i) results[job.first + i] = std::move(done[i]);
            presetSources[j] = std::move(sources);
            jobReady[j] = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < std::min<std::size_t>(threads, jobs.size()); ++t) pool.emplace_back(worker);

    std::string centralDirectory;
    std::uint64_t offset = 0, doneBytes = 0;
    bool ok = true;
    // The stream's members as written, for the check of the blocks' presets.
    std::vector<PresetSource> written(plan.inStream.size());
    for (std::size_t j = 0; j < jobs.size() && ok; ++j) {
        std::vector<Compressed> done(jobs[j].count);
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return bool(jobReady[j]); });
            for (std::size_t i = 0; i < done.size(); ++i) done[i] = std::move(results[jobs[j].first + i]);
            jobsWritten = j + 1;
            bytesAhead -= jobs[j].bytes;
            changed.notify_all();
        }
        // A block's coder read the stream's bytes before it once more, for its preset.
        for (const PresetSource& s : presetSources[j]) {
            if (s.size != written[s.entry].size || s.crc != written[s.entry].crc) {
                error = entries[s.entry].diskPath + ": the file changed while it was packed";
                ok = false;
            }
        }
        for (std::size_t k = 0; k < done.size() && ok; ++k) {
            const Compressed& c = done[k];
            const SourceEntry& e = entries[jobs[j].first + k];
            if (!c.error.empty()) {
                error = c.error;
                ok = false;
                break;
            }
            if (c.method == kMethodSolidLzma2) written[jobs[j].first + k] = {jobs[j].first + k, c.crc, c.size};
            const std::string header = localHeader(e, c);
            if (offset + header.size() + c.data.size() > limit) {
                error = limit == kZipLimit
                            ? "the archive would reach 4 GiB, which needs ZIP64; the installer cannot read it"
                            : "the archive would be larger than " + std::to_string(limit >> 20) +
                                  " MiB, more than an installer may carry";
                ok = false;
                break;
            }
            appendCentralHeader(centralDirectory, e, c, static_cast<std::uint32_t>(offset));
            if (!sink(viewOf(header), error) || !sink(c.data, error)) {
                ok = false;
                break;
            }
            offset += header.size() + c.data.size();
            doneBytes += e.size;
            if (options.progress) options.progress(doneBytes, totalBytes);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        changed.notify_all();
    }
    for (std::thread& t : pool) t.join();
    if (!ok) return false;

    if (offset + centralDirectory.size() + kEndRecordSize > limit) {
        error = "the archive would be larger than the installer may carry";
        return false;
    }
    std::string end;
    appendLe32(end, kEndRecordSignature);
    appendLe16(end, 0);
    appendLe16(end, 0);
    appendLe16(end, static_cast<std::uint32_t>(entries.size()));
    appendLe16(end, static_cast<std::uint32_t>(entries.size()));
    appendLe32(end, static_cast<std::uint32_t>(centralDirectory.size()));
    appendLe32(end, static_cast<std::uint32_t>(offset));
    appendLe16(end, 0);
    centralDirectory += end;
    return sink(viewOf(centralDirectory), error);
}

}  // namespace gbsetup::packer
