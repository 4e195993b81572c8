/*
 * Compresses file data with liblzma into two kinds of archive member: self-contained LZMA streams
 * with a small header, and consecutive parts of one LZMA2 stream. Both go through drain, which
 * grows the output until liblzma has finished the requested action. lzmaMemberData keeps nothing
 * between calls, while a SolidStreamWriter keeps its encoder, so its members must be added in
 * stream order.
 */
#include "packer/lzma_compression.h"

#include <lzma.h>

#include <algorithm>

#include "archive/extract_lzma.h"

namespace gbsetup::packer {
namespace {

// liblzma's presets. LZMA members favour speed: preset 2 (the fast mode) packs Windows code in
// 40% of preset 6's processor time, for 11% more bytes, still 0.7 of deflate's. A solid
// archive is for the smallest installer: preset 6 (the normal mode).
constexpr std::uint32_t kMemberPreset = 2;
constexpr std::uint32_t kSolidPreset = 6;
constexpr std::uint32_t kMinDictionary = 4096;

// The preset fills in every option, its own dictionary size included, so `dictionary` must be set
// after it.
lzma_options_lzma presetOptions(std::uint32_t preset, std::uint32_t dictionary) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, preset);
    options.dict_size = dictionary;
    return options;
}

std::string liblzmaError(const char* what, lzma_ret ret) {
    return std::string("liblzma: ") + what + (ret == LZMA_MEM_ERROR ? ": out of memory" : " failed");
}

// Runs `stream` with `action` until it has taken all its input (and ended the stream, for
// LZMA_FINISH), appending what it writes to `out`.
lzma_ret drain(lzma_stream& stream, lzma_action action, std::vector<std::uint8_t>& out) {
    for (;;) {
        const std::size_t before = out.size();
        // Makes room for half the remaining input, at least 64 KiB: 1 MiB of input gets 512 KiB at
        // first. The resize may move the buffer, so next_out is set anew each round, and the
        // unused tail is cut off after the call.
        out.resize(before + std::max<std::size_t>(stream.avail_in / 2, 1u << 16));
        stream.next_out = out.data() + before;
        stream.avail_out = out.size() - before;
        const lzma_ret ret = lzma_code(&stream, action);
        out.resize(out.size() - stream.avail_out);
        // liblzma reports a completed flush with LZMA_STREAM_END too, so this ends both actions;
        // LZMA_OK means there is more to write.
        if (ret == LZMA_STREAM_END) return LZMA_OK;
        if (ret != LZMA_OK) return ret;
    }
}

}  // namespace

bool lzmaMemberData(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out, std::string& error) {
    // A 100-byte file gets 4096, a 1 MiB file 1 MiB and a 20 MiB file 8 MiB, so a reader needs no
    // more memory than the file calls for.
    const auto dictionary =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(size, kMinDictionary, kMaxLzmaDictionary));
    lzma_options_lzma options = presetOptions(kMemberPreset, dictionary);
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    out.assign({LZMA_VERSION_MAJOR, LZMA_VERSION_MINOR, kLzmaPropertiesSize, 0});
    out.resize(kLzmaHeaderSize);
    lzma_ret ret = lzma_properties_encode(filters, out.data() + 4);
    if (ret != LZMA_OK) {
        error = liblzmaError("the LZMA properties", ret);
        return false;
    }
    lzma_stream stream = LZMA_STREAM_INIT;
    // A raw encoder writes no header of its own, which is why the properties were stored in `out`
    // beforehand.
    ret = lzma_raw_encoder(&stream, filters);
    if (ret == LZMA_OK) {
        stream.next_in = data;
        stream.avail_in = size;
        ret = drain(stream, LZMA_FINISH, out);
    }
    lzma_end(&stream);
    if (ret != LZMA_OK) {
        error = liblzmaError("LZMA compression", ret);
        return false;
    }
    return true;
}

// `filters` points at `options` in the same object, so an Encoder must not be copied or moved.
struct SolidStreamWriter::Encoder {
    lzma_options_lzma options = presetOptions(kSolidPreset, kMaxLzmaDictionary);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    std::uint8_t property = 0;
    bool started = false;
    bool ended = false;
    ~Encoder() { lzma_end(&stream); }
};

SolidStreamWriter::SolidStreamWriter(const std::uint8_t* preset, std::size_t presetSize, int variant)
    : encoder_(new Encoder) {
    lzma_options_lzma& options = encoder_->options;
    // Preset 6 has a nice_len of 64 and liblzma accepts at most 273, so variants 0 to 13 fit (64 +
    // 16 * 13 = 272).
    options.nice_len += 16 * static_cast<std::uint32_t>(variant);
    if (presetSize > 0) {
        // Only the pointer is kept, and liblzma reads the bytes when the first addMember sets up
        // the encoder, so they must stay valid until then.
        options.preset_dict = preset;
        options.preset_dict_size = static_cast<std::uint32_t>(presetSize);
    }
}
SolidStreamWriter::~SolidStreamWriter() = default;

bool SolidStreamWriter::addMember(const std::uint8_t* data, std::size_t size, bool last, std::vector<std::uint8_t>& out,
                                  std::string& error) {
    Encoder& e = *encoder_;
    if (e.ended || size == 0) {
        error = "liblzma: a solid member after the stream's end, or an empty one";
        return false;
    }
    // Set up here rather than in the constructor, which could not return liblzma's error.
    if (!e.started) {
        lzma_ret ret = lzma_properties_encode(e.filters, &e.property);
        if (ret == LZMA_OK) ret = lzma_raw_encoder(&e.stream, e.filters);
        if (ret != LZMA_OK) {
            error = liblzmaError("the solid stream", ret);
            return false;
        }
        e.started = true;
    }
    out.assign(1, e.property);
    e.stream.next_in = data;
    e.stream.avail_in = size;
    // A flush ends the chunk at the member's last byte; the coder's state goes on in the next.
    const lzma_ret ret = drain(e.stream, last ? LZMA_FINISH : LZMA_SYNC_FLUSH, out);
    // Set even when drain failed, so a last member cannot be tried again on the same stream.
    e.ended = last;
    if (ret != LZMA_OK) {
        error = liblzmaError("solid compression", ret);
        return false;
    }
    return true;
}

}  // namespace gbsetup::packer
