/*
 * Decodes archive members one at a time from a data source into a sink: either a self-contained
 * LZMA stream, or one member's share of an LZMA2 stream that runs on through several members.
 * Stored bytes arrive in pieces, and the decoder writes into a dictionary that wraps round, each
 * new span going straight to the sink. Decoders, dictionary and input buffer outlive a call, so
 * the members of a solid stream must come in their order, with no failure between them. A failing
 * call may already have passed on part of the output.
 */
#include "archive/extract_lzma.h"

#include <Lzma2Dec.h>
#include <LzmaDec.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gbsetup {
namespace {

constexpr std::size_t kInputPiece = 65536;
constexpr std::uint8_t kMaxLzma2DictionaryProperty = 40;

void* allocate(ISzAllocPtr, size_t size) { return std::malloc(size); }
void release(ISzAllocPtr, void* address) { std::free(address); }
const ISzAlloc kAllocator = {allocate, release};

// Even properties give 2 and odd ones 3, shifted left by property / 2 + 11: 0 gives 2 << 11 =
// 4096, 1 gives 3 << 11 = 6144, 24 gives 2 << 23 = 16 MiB. 40 does not follow the formula, and
// callers refuse anything above it first.
std::uint64_t lzma2DictionarySize(std::uint8_t property) {
    if (property == kMaxLzma2DictionaryProperty) return 0xFFFFFFFFu;
    return std::uint64_t(2 | (property & 1)) << (property / 2 + 11);
}

// A member's stored bytes, read piece by piece.
class Input {
public:
    Input(MemberDataSource& source, std::uint64_t size, std::vector<std::uint8_t>& buffer)
        : source_(source), size_(size), buffer_(buffer) {}

    // Makes unread bytes available unless the member's are all read; false when a read fails.
    bool fill() {
        // True with nothing available means the member's bytes are used up, so callers check
        // available() or exhausted() as well. After a failed read length_ already counts bytes
        // that never arrived, so the caller must give up on the member.
        if (position_ < length_ || read_ == size_) return true;
        length_ = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), size_ - read_));
        position_ = 0;
        if (!source_.read(read_, buffer_.data(), length_)) return false;
        read_ += length_;
        return true;
    }
    // Takes `count` bytes from the front, all of them when they are there.
    bool take(std::uint8_t* out, std::size_t count) {
        while (count > 0) {
            if (!fill() || available() == 0) return false;
            const std::size_t n = std::min(count, available());
            std::memcpy(out, data(), n);
            advance(n);
            out += n;
            count -= n;
        }
        return true;
    }
    const std::uint8_t* data() const { return buffer_.data() + position_; }
    std::size_t available() const { return length_ - position_; }
    void advance(std::size_t count) { position_ += count; }
    bool exhausted() const { return position_ == length_ && read_ == size_; }

private:
    MemberDataSource& source_;
    std::uint64_t size_;
    std::vector<std::uint8_t>& buffer_;
    // read_ is the offset in the member of the next read; position_ and length_ bound the unread
    // part of the buffer.
    std::uint64_t read_ = 0;
    std::size_t position_ = 0, length_ = 0;
};

}  // namespace

struct LzmaDecoding::State {
    CLzmaDec lzma;
    CLzma2Dec lzma2;
    bool solidOpen = false;
    std::uint8_t solidProperty = 0;
    // One dictionary for both kinds: a method 14 member is refused while a solid stream is open.
    std::vector<std::uint8_t> dictionary;
    std::vector<std::uint8_t> input = std::vector<std::uint8_t>(kInputPiece);

    State() {
        std::memset(&lzma, 0, sizeof lzma);
        std::memset(&lzma2, 0, sizeof lzma2);
        LzmaDec_Construct(&lzma);
        Lzma2Dec_Construct(&lzma2);
    }
    // Only the probability tables are freed here. The decoders' dic points into the vector, which
    // releases that memory itself.
    ~State() {
        LzmaDec_FreeProbs(&lzma, &kAllocator);
        Lzma2Dec_FreeProbs(&lzma2, &kAllocator);
    }

    // The dictionary for what a stream can still produce; false when that is over the bound.
    bool takeDictionary(CLzmaDec& decoder, std::uint64_t dictionarySize, std::uint64_t canProduce) {
        // A 16 MiB dictionary declared for a member of 1000 bytes takes only 1000, as no distance
        // can reach further back than the output. The minimum of 1 keeps the buffer from being
        // empty for an empty member.
        const std::uint64_t needed = std::max<std::uint64_t>(std::min(dictionarySize, canProduce), 1);
        if (needed > kMaxLzmaDictionary) return false;
        // A new stream keeps nothing of the last one's: freed first, never both held.
        if (needed > dictionary.capacity()) std::vector<std::uint8_t>().swap(dictionary);
        dictionary.resize(static_cast<std::size_t>(needed));
        decoder.dic = dictionary.data();
        decoder.dicBufSize = dictionary.size();
        // The decoder refuses distances beyond this, so it never reads outside the buffer.
        decoder.prop.dicSize = static_cast<UInt32>(needed);
        return true;
    }

    // Decodes into `decoder`'s dictionary until `size` bytes are out, passing each span on.
    template <typename Decode>
    bool produce(CLzmaDec& decoder, Input& in, std::uint64_t size, ELzmaFinishMode lastFinish, DecodedSink& sink,
                 Decode decode, ELzmaStatus& status) {
        std::uint64_t produced = 0;
        status = LZMA_STATUS_NOT_SPECIFIED;
        while (produced < size) {
            if (!in.fill()) return false;
            // The position wraps only once the buffer is full, so each span is contiguous. With
            // 4096 bytes, a position of 3000 and 2000 to produce, the passes give 1096 and then
            // 904.
            if (decoder.dicPos == decoder.dicBufSize) decoder.dicPos = 0;
            const SizeT start = decoder.dicPos;
            const SizeT room = decoder.dicBufSize - start;
            const bool last = size - produced <= room;
            const SizeT limit = start + (last ? static_cast<SizeT>(size - produced) : room);
            SizeT used = in.available();
            const SRes result = decode(limit, in.data(), &used, last ? lastFinish : LZMA_FINISH_ANY, &status);
            in.advance(used);
            const SizeT got = decoder.dicPos - start;
            // Bytes decoded before an error still go to the sink; the result is checked only
            // afterwards.
            if (got > 0 && !sink.take(decoder.dic + start, got)) return false;
            produced += got;
            if (result != SZ_OK) return false;
            if (produced < size) {
                if (status == LZMA_STATUS_FINISHED_WITH_MARK) return false;  // ends before its size
                if (got == 0 && used == 0 && (status != LZMA_STATUS_NEEDS_MORE_INPUT || in.exhausted()))
                    return false;  // cut short
            }
        }
        return true;
    }

    bool decodeLzma(const LzmaMember& member, MemberDataSource& data, DecodedSink& sink) {
        // Refusing here leaves the open solid stream as it was, so its next member can still be
        // decoded.
        if (solidOpen) return false;
        Input in(data, member.compressedSize, input);
        std::uint8_t header[kLzmaHeaderSize];
        if (!in.take(header, sizeof header)) return false;
        // Bytes 2 and 3 hold the length of the properties, low byte first; the properties follow
        // at offset 4.
        if (header[2] != kLzmaPropertiesSize || header[3] != 0) return false;
        std::uint8_t* properties = header + 4;
        CLzmaProps decoded;
        if (LzmaProps_Decode(&decoded, properties, kLzmaPropertiesSize) != SZ_OK) return false;
        if (LzmaDec_AllocateProbs(&lzma, properties, kLzmaPropertiesSize, &kAllocator) != SZ_OK) return false;
        // This has to come after AllocateProbs, which sets the decoder's properties from the
        // header and would undo the reduced dicSize.
        if (!takeDictionary(lzma, decoded.dicSize, member.size)) return false;
        LzmaDec_Init(&lzma);
        ELzmaStatus status;
        const auto decode = [this](SizeT limit, const Byte* src, SizeT* used, ELzmaFinishMode finish, ELzmaStatus* st) {
            return LzmaDec_DecodeToDic(&lzma, limit, src, used, finish, st);
        };
        if (!produce(lzma, in, member.size, LZMA_FINISH_END, sink, decode, status)) return false;
        // Past the last byte comes the stream's end: an end marker, or none and no bytes left.
        while (status != LZMA_STATUS_FINISHED_WITH_MARK && status != LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK) {
            // NOT_SPECIFIED is what an empty member arrives with, since produce() never ran the
            // decoder for it.
            if (status != LZMA_STATUS_NEEDS_MORE_INPUT && status != LZMA_STATUS_NOT_SPECIFIED) return false;
            if (!in.fill() || in.available() == 0) return false;
            SizeT used = in.available();
            // The limit is the current position, so no further output can appear. A call that
            // consumes nothing fails, or the loop might never end.
            if (decode(lzma.dicPos, in.data(), &used, LZMA_FINISH_END, &status) != SZ_OK || used == 0) return false;
            in.advance(used);
        }
        // Stored bytes left over after the stream's end fail the member.
        return in.fill() && in.exhausted();
    }

    bool decodeSolid(const LzmaMember& member, MemberDataSource& data, DecodedSink& sink) {
        const bool continues = solidOpen;
        // Closed until this member has fully succeeded, so any early return ends the stream and
        // the next solid member has to start a new one.
        solidOpen = false;
        Input in(data, member.compressedSize, input);
        std::uint8_t property;
        if (!in.take(&property, 1) || property > kMaxLzma2DictionaryProperty) return false;
        if (continues) {
            // Each member repeats the property byte. A continuing one keeps decoder, dictionary
            // and position, since its matches may reach into earlier members; its solidBound is
            // not used.
            if (property != solidProperty) return false;
        } else {
            if (Lzma2Dec_AllocateProbs(&lzma2, property, &kAllocator) != SZ_OK) return false;
            if (!takeDictionary(lzma2.decoder, lzma2DictionarySize(property), member.solidBound)) return false;
            Lzma2Dec_Init(&lzma2);  // the first chunk must then reset the dictionary
            solidProperty = property;
        }
        ELzmaStatus status;
        const auto decode = [this](SizeT limit, const Byte* src, SizeT* used, ELzmaFinishMode finish, ELzmaStatus* st) {
            return Lzma2Dec_DecodeToDic(&lzma2, limit, src, used, finish, st);
        };
        // LZMA_FINISH_ANY, because the stream may go on after this member's last byte.
        if (!produce(lzma2.decoder, in, member.size, LZMA_FINISH_ANY, sink, decode, status)) return false;
        // The member ends at a chunk's end: the stream's end byte, or nothing, follows.
        if (!in.fill()) return false;
        SizeT used = in.available();
        if (decode(lzma2.decoder.dicPos, in.data(), &used, LZMA_FINISH_END, &status) != SZ_OK) return false;
        in.advance(used);
        if (!in.fill() || !in.exhausted()) return false;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK) return true;
        // With the input used up, the decoder must be waiting for a new chunk. Sizes still
        // outstanding mean the member stopped inside one, and the next member could not continue
        // from there.
        if (status != LZMA_STATUS_NEEDS_MORE_INPUT || lzma2.unpackSize != 0 || lzma2.packSize != 0) return false;
        solidOpen = true;
        return true;
    }
};

LzmaDecoding::LzmaDecoding() : state_(new State) {}
LzmaDecoding::~LzmaDecoding() = default;

bool LzmaDecoding::decodeMember(const LzmaMember& member, MemberDataSource& data, DecodedSink& sink) {
    if (member.method == kMethodLzma) return state_->decodeLzma(member, data, sink);
    if (member.method == kMethodSolidLzma2) return state_->decodeSolid(member, data, sink);
    return false;
}

bool LzmaDecoding::solidStreamOpen() const { return state_->solidOpen; }

void LzmaDecoding::releaseDictionary() {
    // An open solid stream still needs its history, so the call then does nothing. Otherwise the
    // memory can go, as every new stream takes its dictionary afresh.
    if (!state_->solidOpen) std::vector<std::uint8_t>().swap(state_->dictionary);
}

}  // namespace gbsetup
