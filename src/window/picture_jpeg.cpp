#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "window/picture_decoders.h"

namespace gbsetup {
namespace {

// A progressive file can ask for any number of scans, each a pass over the whole image.
constexpr int kMaxScans = 500;
// The whole-image buffers of progressive and multi-scan files; more fails instead of swapping.
constexpr long kMaxDecoderMemory = 160L * 1024 * 1024;

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void failJpeg(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

// Warnings are dropped, except that data ending early makes the picture undecodable.
void onJpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) failJpeg(cinfo);
}

// No message is ever shown: the library's message table stays out of the program.
void formatNoMessage(j_common_ptr, char* buffer) { buffer[0] = '\0'; }
void outputNoMessage(j_common_ptr) {}
void resetErrors(j_common_ptr cinfo) {
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
}

void limitScans(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) failJpeg(cinfo);
}

std::uint8_t cmykChannel(unsigned ink, unsigned black, bool inverted) {
    return inverted ? std::uint8_t(ink * black / 255) : std::uint8_t((255 - ink) * (255 - black) / 255);
}

// libjpeg leaves this frame with longjmp on any error: only C objects may live in it.
bool readJpeg(jpeg_decompress_struct* cinfo, JpegErrors* errors, jpeg_progress_mgr* progress, ByteView file,
              Picture& out) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMaxDecoderMemory;
    progress->progress_monitor = limitScans;
    cinfo->progress = progress;
    jpeg_mem_src(cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->image_width > kMaxPictureSide || cinfo->image_height > kMaxPictureSide ||
        std::int64_t(cinfo->image_width) * cinfo->image_height > kMaxPicturePixels)
        return false;
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(cinfo);
    const JDIMENSION width = cinfo->output_width;
    if (!makeCanvas(out, width, cinfo->output_height)) return false;
    JSAMPARRAY inks =
        cmyk ? (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, width * 4, 1) : nullptr;
    const bool inverted = cinfo->saw_Adobe_marker;  // Adobe's writers store the inks inverted
    while (cinfo->output_scanline < cinfo->output_height) {
        std::uint8_t* row = &out.bgra[std::size_t(cinfo->output_scanline) * width * 4];
        if (!cmyk) {
            jpeg_read_scanlines(cinfo, &row, 1);
            continue;
        }
        jpeg_read_scanlines(cinfo, inks, 1);
        for (JDIMENSION x = 0; x < width; ++x) {
            const JSAMPLE* ink = inks[0] + x * 4;
            row[x * 4] = cmykChannel(ink[2], ink[3], inverted);
            row[x * 4 + 1] = cmykChannel(ink[1], ink[3], inverted);
            row[x * 4 + 2] = cmykChannel(ink[0], ink[3], inverted);
            row[x * 4 + 3] = 0xFF;
        }
    }
    return true;
}

}  // namespace

bool decodeJpeg(ByteView file, Picture& out) {
    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    jpeg_progress_mgr progress{};
    errors.manager.error_exit = failJpeg;
    errors.manager.emit_message = onJpegMessage;
    errors.manager.output_message = outputNoMessage;
    errors.manager.format_message = formatNoMessage;
    errors.manager.reset_error_mgr = resetErrors;
    cinfo.err = &errors.manager;
    const bool decoded = readJpeg(&cinfo, &errors, &progress, file, out);
    jpeg_destroy_decompress(&cinfo);
    return decoded;
}

}  // namespace gbsetup
