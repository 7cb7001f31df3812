// JPEG over libjpeg-turbo's libjpeg interface. Decoding gives RGBA with alpha 255 (grey,
// YCbCr, RGB and Adobe CMYK/YCCK files); encoding writes 8-bit RGB at quality 75, the alpha
// byte of each pixel dropped.
//
// libjpeg reports fatal errors through a callback that must not return; it longjmps back to
// the setjmp in run_decompress / run_compress. Those two functions own no C++ objects, and
// everything they change that is read after the jump lives in the caller's frame, so the jump
// skips no destructor and reads no indeterminate local.
#include "fileio/jpeg_codec.h"

#include <algorithm>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "editing/picture_memory.h"
#include "fileio/decode_size_limit.h"
#include "fileio/row_publication.h"

namespace pixveil {

namespace {

constexpr int kJpegQuality = 75;

struct JpegErrorManager {
    jpeg_error_mgr base;  // first member: libjpeg sees this struct through a jpeg_error_mgr*
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool ran_out_of_data;  // the source ended; libjpeg inserted an end marker
    bool data_missing;     // a scan needed bits that were not there
};

[[noreturn]] void jpeg_error_exit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings are not printed. Two of them matter: on missing data libjpeg pads the picture
// with grey and carries on, which would pass a truncated file off as whole.
void jpeg_emit_message(j_common_ptr cinfo, int level) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (level >= 0) return;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) manager->ran_out_of_data = true;
    if (cinfo->err->msg_code == JWRN_HIT_MARKER) manager->data_missing = true;
}

void install_error_manager(JpegErrorManager& manager) {
    jpeg_std_error(&manager.base);
    manager.base.error_exit = jpeg_error_exit;
    manager.base.emit_message = jpeg_emit_message;
    manager.message[0] = '\0';
    manager.ran_out_of_data = false;
    manager.data_missing = false;
}

// What run_decompress hands back besides the pixels.
struct DecompressOutcome {
    RgbaImage* image;
    std::vector<uint8_t>* cmyk_row;
    std::string* error;
    ProgressSpan progress;
    RowPublication* rows;  // told of each row once it is final; may be null
    bool size_refused;
    bool multiple_scans;
    bool all_scans;  // every component coded to its last bit
    bool component_seen[MAX_COMPONENTS];
};

// Adobe CMYK and YCCK files store inverted ink values, which is what libjpeg hands back;
// plain CMYK files store ink amounts. Either way the result is RGB = (1 - ink) * (1 - black).
void cmyk_row_to_rgba(const uint8_t* cmyk, uint8_t* rgba, uint32_t width, bool inverted) {
    for (uint32_t x = 0; x < width; ++x) {
        uint32_t c = cmyk[x * 4], m = cmyk[x * 4 + 1], y = cmyk[x * 4 + 2], k = cmyk[x * 4 + 3];
        if (!inverted) {
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        }
        rgba[x * 4] = uint8_t((c * k + 127) / 255);
        rgba[x * 4 + 1] = uint8_t((m * k + 127) / 255);
        rgba[x * 4 + 2] = uint8_t((y * k + 127) / 255);
        rgba[x * 4 + 3] = 255;
    }
}

// Reads the rows of the output pass into the picture, reporting into `progress` by rows and
// publishing each row once it is final (the output pass writes every row once, from the top).
void read_rows(jpeg_decompress_struct& cinfo, bool cmyk, DecompressOutcome& outcome,
               ProgressSpan progress) {
    RgbaImage& image = *outcome.image;
    while (cinfo.output_scanline < cinfo.output_height) {
        uint8_t* target = image.pixels.data() + image.offset(0, cinfo.output_scanline);
        JSAMPROW row = cmyk ? outcome.cmyk_row->data() : target;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
        if (cmyk) cmyk_row_to_rgba(row, target, image.width, cinfo.saw_Adobe_marker);
        if (outcome.rows != nullptr) outcome.rows->publish(cinfo.output_scanline);
        progress.report(cinfo.output_scanline, cinfo.output_height);
    }
}

// In a file of several scans, reading the scans takes about as long as making the rows from
// them: each gets half of the decode's share.
constexpr float kScanReadingShare = 0.5f;

// Whether the scans read so far code every coefficient of every component to its last bit.
// Sequential scans code all of a component at once; progressive ones leave libjpeg's
// coef_bits at -1 (never coded) or above 0 (refinement bits missing) until they are complete.
bool scans_complete(const jpeg_decompress_struct& cinfo, const bool* component_seen) {
    for (int c = 0; c < cinfo.num_components; ++c) {
        if (!cinfo.progressive_mode) {
            if (!component_seen[c]) return false;
            continue;
        }
        for (int k = 0; k < DCTSIZE2; ++k) {
            if (cinfo.coef_bits[c][k] != 0) return false;
        }
    }
    return true;
}

// Marks the components that the scan whose header was just read codes.
void note_scan_components(const jpeg_decompress_struct& cinfo, DecompressOutcome& outcome) {
    for (int i = 0; i < cinfo.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const int index = cinfo.cur_comp_info[i]->component_index;
        if (index >= 0 && index < MAX_COMPONENTS) outcome.component_seen[index] = true;
    }
}

bool run_decompress(jpeg_decompress_struct& cinfo, JpegErrorManager& manager,
                    std::span<const uint8_t> bytes, DecompressOutcome& outcome) {
    if (setjmp(manager.jump)) return false;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    note_scan_components(cinfo, outcome);  // reading the header reads the first scan's header
    if (!check_decoded_size(cinfo.image_width, cinfo.image_height, *outcome.error)) {
        outcome.size_refused = true;
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    // A file of several scans (progressive, or sequential with components in separate scans)
    // is read whole first, noting what each scan codes, so that a file cut between two scans
    // is told from a complete one. A file of one scan is decoded row by row.
    outcome.multiple_scans = jpeg_has_multiple_scans(&cinfo);
    cinfo.buffered_image = outcome.multiple_scans ? TRUE : FALSE;
    jpeg_start_decompress(&cinfo);

    RgbaImage& image = *outcome.image;
    image.width = cinfo.output_width;
    image.height = cinfo.output_height;
    if (outcome.rows != nullptr) outcome.rows->announce(image.width, image.height);
    resize_picture_bytes(image.pixels, size_t(image.width) * image.height * 4);
    if (cmyk) outcome.cmyk_row->resize(size_t(image.width) * 4);
    if (outcome.rows != nullptr)
        outcome.rows->begin(image.width, image.height, image.pixels.data());
    if (!outcome.multiple_scans) {
        read_rows(cinfo, cmyk, outcome, outcome.progress);
        // jpeg_finish_decompress is not called: it would only read on to the end marker, and
        // a file missing data after the last scanline is still a complete picture.
        outcome.all_scans = true;
        return cinfo.output_scanline == cinfo.output_height;
    }
    for (;;) {
        const int status = jpeg_consume_input(&cinfo);
        if (status == JPEG_REACHED_EOI || status == JPEG_SUSPENDED) break;
        if (status == JPEG_REACHED_SOS) note_scan_components(cinfo, outcome);
        outcome.progress.part(0.0f, kScanReadingShare)
            .report(bytes.size() - cinfo.src->bytes_in_buffer, bytes.size());
    }
    outcome.all_scans = scans_complete(cinfo, outcome.component_seen);
    jpeg_start_output(&cinfo, cinfo.input_scan_number);
    read_rows(cinfo, cmyk, outcome, outcome.progress.part(kScanReadingShare, 1.0f));
    const bool rows_read = cinfo.output_scanline == cinfo.output_height;
    jpeg_finish_output(&cinfo);
    return rows_read;
}

struct CompressOutcome {
    unsigned char* buffer;
    unsigned long size;
};

// `band` holds kJpegBandRows row pointers, made by the caller: nothing here may own memory,
// since an error jumps out past every destructor.
bool run_compress(jpeg_compress_struct& cinfo, JpegErrorManager& manager, uint32_t width,
                  uint32_t height, const RowBands& rows, JSAMPROW* band, ProgressSpan progress,
                  CompressOutcome& outcome) {
    if (setjmp(manager.jump)) return false;
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &outcome.buffer, &outcome.size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    // libjpeg-turbo reads 4-byte pixels and ignores the fourth byte: the alpha drops out
    // without an RGB copy of the picture.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = size_t(width) * 4;
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t y0 = cinfo.next_scanline;
        const uint32_t y1 = std::min(height, y0 + kJpegBandRows);
        const uint8_t* first = rows(y0, y1);
        // libjpeg's row type is non-const; the encoder only reads it.
        for (uint32_t j = 0; j < y1 - y0; ++j)
            band[j] = const_cast<uint8_t*>(first + j * stride);
        for (uint32_t done = 0; done < y1 - y0;)
            done += jpeg_write_scanlines(&cinfo, band + done, y1 - y0 - done);
        progress.report(cinfo.next_scanline, cinfo.image_height);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace

std::optional<RgbaImage> decode_jpeg(std::span<const uint8_t> bytes, std::string& error,
                                     ProgressSpan progress) {
    return decode_jpeg(bytes, error, progress, nullptr);
}

std::optional<RgbaImage> decode_jpeg(std::span<const uint8_t> bytes, std::string& error,
                                     ProgressSpan progress, RowPublication* rows) {
    RgbaImage image;
    WithdrawUnlessHandedOn withdraw(rows);  // before `image` goes, on every failure
    std::vector<uint8_t> cmyk_row;
    DecompressOutcome outcome{&image, &cmyk_row, &error, progress, rows, false, false, false, {}};
    jpeg_decompress_struct cinfo{};
    JpegErrorManager manager{};
    install_error_manager(manager);
    cinfo.err = &manager.base;
    bool finished = false;
    try {
        finished = run_decompress(cinfo, manager, bytes, outcome);
    } catch (const std::bad_alloc&) {
        // The picture's buffer could not be had: libjpeg's own memory goes back too.
        jpeg_destroy_decompress(&cinfo);
        throw;
    }
    jpeg_destroy_decompress(&cinfo);
    if (outcome.size_refused) return std::nullopt;
    if (!finished) {
        error = manager.message[0] != '\0' ? manager.message : "the picture data is incomplete";
        return std::nullopt;
    }
    // A file that lacks only its end marker still has every pixel. Data is missing when a
    // scan ran out of bits, or when whole scans are missing: that leaves no trace but the
    // missing end marker, so then the scans read must cover every component completely.
    if (manager.data_missing || (manager.ran_out_of_data && !outcome.all_scans)) {
        error = manager.ran_out_of_data ? "the file ends before the picture is complete"
                : manager.data_missing  ? "the picture data is damaged (a scan ends early)"
                                        : "the picture data is incomplete (scans are missing)";
        return std::nullopt;
    }
    withdraw.handed_on();
    return image;
}

bool encode_jpeg(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error,
                 ProgressSpan progress) {
    return encode_jpeg_rows(
        image.width, image.height,
        [&image](uint32_t y0, uint32_t) { return image.pixels.data() + image.offset(0, y0); }, out,
        error, progress);
}

bool encode_jpeg_rows(uint32_t width, uint32_t height, const RowBands& rows,
                      std::vector<uint8_t>& out, std::string& error, ProgressSpan progress) {
    CompressOutcome outcome{nullptr, 0};
    std::vector<JSAMPROW> band(kJpegBandRows);
    jpeg_compress_struct cinfo{};
    JpegErrorManager manager{};
    install_error_manager(manager);
    cinfo.err = &manager.base;
    const bool finished =
        run_compress(cinfo, manager, width, height, rows, band.data(), progress, outcome);
    jpeg_destroy_compress(&cinfo);
    try {
        if (finished) out.assign(outcome.buffer, outcome.buffer + outcome.size);
    } catch (const std::bad_alloc&) {
        std::free(outcome.buffer);
        throw;
    }
    std::free(outcome.buffer);
    if (!finished) error = manager.message;
    return finished;
}

}  // namespace pixveil
