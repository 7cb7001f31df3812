// JPEG over libjpeg-turbo's libjpeg interface. Decoding gives RGBA with alpha 255 (grey,
// YCbCr, RGB and Adobe CMYK/YCCK files); encoding writes 8-bit RGB at quality 75, the alpha
// byte of each pixel dropped.
//
// Large pictures are encoded in horizontal bands on several threads, each band by a compressor
// of its own, and the bands' scans joined with restart markers into one baseline file (see
// JpegBands in the header): it decodes to the same pixels as the file libjpeg writes in one go.
//
// libjpeg reports fatal errors through a callback that must not return; it longjmps back to
// the setjmp in run_decompress, or in whichever of start_band / write_band_rows / finish_band
// called into it. Those functions own no C++ objects, and everything they change that is read
// after the jump lives in the caller's frame, so the jump skips no destructor and reads no
// indeterminate local.
#include "fileio/jpeg_codec.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "editing/picture_memory.h"
#include "editing/task_pool.h"
#include "editing/usable_cores.h"
#include "fileio/decode_size_limit.h"
#include "fileio/escaped_text.h"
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
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
        manager->ran_out_of_data = true;
        // An arithmetic-coded scan that meets a marker reads zeros without a warning, as it
        // may for the last bits of a whole scan. The file ending before the scan's last row
        // of blocks, though, can only be a file cut short.
        if (cinfo->is_decompressor) {
            const auto* decompress = reinterpret_cast<const jpeg_decompress_struct*>(cinfo);
            if (decompress->arith_code &&
                decompress->input_iMCU_row + 1 < decompress->total_iMCU_rows) {
                manager->data_missing = true;
            }
        }
    }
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

// libjpeg's sample rows, the one kind of buffer its decoder reads before it has written all of
// it, as zeros. libjpeg-turbo's SIMD colour conversion reads whole vectors past a row's last
// sample, into the padding of the upsampling buffers; where a component is upsampled only
// vertically (1 x 2 beside 2 x 2, or 4:4:0) that padding is never written, so the rows handed
// out were computed in part from whatever the heap held. Rows are laid out as libjpeg-turbo
// lays them: one block, each row a multiple of 64 bytes, so every row stays aligned.
JSAMPARRAY alloc_zeroed_sarray(j_common_ptr cinfo, int pool_id, JDIMENSION samples_per_row,
                               JDIMENSION rows) {
    constexpr size_t kRowAlignment = 64;
    const size_t stride = (size_t(samples_per_row) + kRowAlignment - 1) / kRowAlignment *
                          kRowAlignment * sizeof(JSAMPLE);
    auto* pointers = static_cast<JSAMPARRAY>(
        (*cinfo->mem->alloc_small)(cinfo, pool_id, size_t(rows) * sizeof(JSAMPROW)));
    auto* block = static_cast<JSAMPLE*>((*cinfo->mem->alloc_large)(cinfo, pool_id, stride * rows));
    std::memset(block, 0, stride * rows);
    for (JDIMENSION row = 0; row < rows; ++row)
        pointers[row] = block + size_t(row) * (stride / sizeof(JSAMPLE));
    return pointers;
}

bool run_decompress(jpeg_decompress_struct& cinfo, JpegErrorManager& manager,
                    std::span<const uint8_t> bytes, DecompressOutcome& outcome) {
    if (setjmp(manager.jump)) return false;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->alloc_sarray = alloc_zeroed_sarray;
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

// ---- Encoding

// libjpeg's default chroma subsampling for colour, 2 x 2: an MCU covers 16 x 16 pixels.
constexpr uint32_t kMcuPixels = 16;
// The most MCUs a restart interval can count (DRI holds 16 bits).
constexpr uint32_t kMaxRestartInterval = 65535;
// About how many pixels a band covers: enough that starting a compressor for it costs little
// beside encoding it, few enough that the bands of a large picture share out evenly over the
// threads. A picture of up to about this size is one band.
constexpr uint64_t kBandPixels = uint64_t(1) << 20;

// The output of one compressor in a buffer from malloc that it grows by doubling. It lives in
// the caller's frame, so the buffer is known and freed even when an error jumps out midway
// (libjpeg's jpeg_mem_dest does not hand its buffer back until the end).
struct GrowingDestination {
    jpeg_destination_mgr base;  // first member: libjpeg sees this struct through cinfo.dest
    unsigned char* buffer;
    size_t capacity;
    size_t first_capacity;
};

void start_destination(j_compress_ptr cinfo) {
    auto* destination = reinterpret_cast<GrowingDestination*>(cinfo->dest);
    destination->buffer = static_cast<unsigned char*>(std::malloc(destination->first_capacity));
    if (destination->buffer == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    destination->capacity = destination->first_capacity;
    destination->base.next_output_byte = destination->buffer;
    destination->base.free_in_buffer = destination->capacity;
}

// Called with the buffer full.
boolean grow_destination(j_compress_ptr cinfo) {
    auto* destination = reinterpret_cast<GrowingDestination*>(cinfo->dest);
    const size_t grown = destination->capacity * 2;
    auto* bigger = static_cast<unsigned char*>(std::realloc(destination->buffer, grown));
    if (bigger == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    destination->buffer = bigger;
    destination->base.next_output_byte = bigger + destination->capacity;
    destination->base.free_in_buffer = grown - destination->capacity;
    destination->capacity = grown;
    return TRUE;
}

void end_destination(j_compress_ptr) {}

struct FreeBytes {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

// One band's file, as one compressor writes it.
struct EncodedBand {
    std::unique_ptr<unsigned char, FreeBytes> bytes;
    size_t size = 0;
};

// A compressor of one band and everything it writes into. Its functions below each set their
// own jump target and own no C++ objects, so an error jumps over no destructor; this object,
// in the frame that calls them, destroys the compressor and frees its output whatever happened.
struct BandCompressor {
    jpeg_compress_struct cinfo{};
    JpegErrorManager manager{};
    GrowingDestination destination{};

    BandCompressor() {
        install_error_manager(manager);
        cinfo.err = &manager.base;
    }
    ~BandCompressor() {
        jpeg_destroy_compress(&cinfo);
        std::free(destination.buffer);
    }
    BandCompressor(const BandCompressor&) = delete;
    BandCompressor& operator=(const BandCompressor&) = delete;

    // The finished file, taken out of the compressor.
    EncodedBand take() {
        EncodedBand band;
        band.size = destination.capacity - destination.base.free_in_buffer;
        band.bytes.reset(destination.buffer);
        destination.buffer = nullptr;
        return band;
    }
};

bool start_band(BandCompressor& compressor, uint32_t width, uint32_t rows,
                uint32_t restart_interval) {
    jpeg_compress_struct& cinfo = compressor.cinfo;
    if (setjmp(compressor.manager.jump)) return false;
    jpeg_create_compress(&cinfo);
    GrowingDestination& destination = compressor.destination;
    destination.base.init_destination = start_destination;
    destination.base.empty_output_buffer = grow_destination;
    destination.base.term_destination = end_destination;
    // Photographs at quality 75 take about a byte for every 16 pixels: the first guess is
    // seldom grown more than once or twice.
    destination.first_capacity = std::max<size_t>(4096, size_t(width) * rows / 16);
    cinfo.dest = &destination.base;
    cinfo.image_width = width;
    cinfo.image_height = rows;
    // libjpeg-turbo reads 4-byte pixels and ignores the fourth byte: the alpha drops out
    // without an RGB copy of the picture.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
    // Every band is exactly one interval long, so libjpeg writes no marker inside one; the
    // headers then carry the DRI marker the joined file needs.
    cinfo.restart_interval = restart_interval;
    jpeg_start_compress(&cinfo, TRUE);
    return true;
}

bool write_band_rows(BandCompressor& compressor, JSAMPROW* rows, uint32_t count) {
    if (setjmp(compressor.manager.jump)) return false;
    for (uint32_t done = 0; done < count;)
        done += jpeg_write_scanlines(&compressor.cinfo, rows + done, count - done);
    return true;
}

bool finish_band(BandCompressor& compressor) {
    if (setjmp(compressor.manager.jump)) return false;
    jpeg_finish_compress(&compressor.cinfo);
    return true;
}

uint32_t read_u16(const unsigned char* bytes) {
    return uint32_t(bytes[0]) << 8 | bytes[1];
}

// Where the entropy-coded data of a file libjpeg wrote begins: after its SOS header. Calls
// `on_marker(position)` with the position of every marker before it.
template <class OnMarker>
size_t scan_data_start(const unsigned char* bytes, size_t size, const OnMarker& on_marker) {
    size_t at = 2;  // after SOI
    while (at + 4 <= size) {
        assert(bytes[at] == 0xFF && "libjpeg writes its markers back to back");
        const uint8_t marker = bytes[at + 1];
        const size_t length = read_u16(bytes + at + 2);
        on_marker(at);
        at += 2 + length;
        if (marker == 0xDA) return at;  // SOS
    }
    assert(false && "libjpeg writes a scan");
    return size;
}

// Joins the bands' files into one: the first band's headers with the picture's full height,
// then every band's entropy-coded data, each after the first led by the next restart marker
// RST0..RST7 in turn, then EOI. libjpeg resets the DC predictions and pads to a whole byte at
// a restart marker exactly as it ends a file, so the join is the one scan libjpeg would write
// with that restart interval.
void join_bands(std::vector<EncodedBand>& bands, uint32_t height, std::vector<uint8_t>& out) {
    constexpr size_t kEndMarker = 2;  // every band's file ends with EOI
    std::vector<size_t> data_start(bands.size());
    size_t total = 0;
    for (size_t b = 0; b < bands.size(); ++b) {
        const unsigned char* bytes = bands[b].bytes.get();
        data_start[b] = b == 0 ? 0 : scan_data_start(bytes, bands[b].size, [](size_t) {});
        total += bands[b].size - data_start[b] - kEndMarker + 2;  // + RSTn, or EOI at the end
    }
    unsigned char* first = bands[0].bytes.get();
    scan_data_start(first, bands[0].size, [first, height](size_t at) {
        if (first[at + 1] >= 0xC0 && first[at + 1] <= 0xC2) {  // SOF: precision, height, width
            first[at + 5] = uint8_t(height >> 8);
            first[at + 6] = uint8_t(height);
        }
    });
    out.clear();
    out.reserve(total);
    for (size_t b = 0; b < bands.size(); ++b) {
        if (b > 0) out.insert(out.end(), {0xFF, uint8_t(0xD0 + (b - 1) % 8)});
        const unsigned char* bytes = bands[b].bytes.get();
        out.insert(out.end(), bytes + data_start[b], bytes + bands[b].size - kEndMarker);
    }
    out.insert(out.end(), {0xFF, 0xD9});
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
        error = manager.message[0] != '\0' ? escaped_text(manager.message)
                                           : "the picture data is incomplete";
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

JpegBands jpeg_bands(uint32_t width, uint32_t height) {
    const JpegBands one{height, 1, 0};
    // Sizes libjpeg refuses stay one band, so that it refuses them as a whole.
    if (width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return one;
    const uint32_t mcus_per_row = (width + kMcuPixels - 1) / kMcuPixels;
    const uint32_t mcu_rows = (height + kMcuPixels - 1) / kMcuPixels;
    const uint64_t pixels_per_mcu_row = uint64_t(mcus_per_row) * kMcuPixels * kMcuPixels;
    const uint32_t band_mcu_rows = uint32_t(std::clamp<uint64_t>(
        kBandPixels / pixels_per_mcu_row, 1, kMaxRestartInterval / mcus_per_row));
    const uint32_t count = (mcu_rows + band_mcu_rows - 1) / band_mcu_rows;
    if (count <= 1) return one;
    return {band_mcu_rows * kMcuPixels, count, band_mcu_rows * mcus_per_row};
}

bool encode_jpeg(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error,
                 ProgressSpan progress) {
    return encode_jpeg_rows(
        image.width, image.height,
        [&image](uint32_t y0, uint32_t, std::vector<uint8_t>&) {
            return image.pixels.data() + image.offset(0, y0);
        },
        out, error, progress);
}

bool encode_jpeg_rows(uint32_t width, uint32_t height, const JpegRowSource& rows,
                      std::vector<uint8_t>& out, std::string& error, ProgressSpan progress) {
    const JpegBands layout = jpeg_bands(width, height);
    std::vector<EncodedBand> bands(layout.count);
    struct Worker {
        std::vector<uint8_t> scratch;
        std::array<JSAMPROW, kJpegBandRows> pointers;
    };
    std::vector<Worker> workers(std::min<size_t>(usable_cores(), layout.count));
    std::atomic<bool> failed{false};
    std::mutex mutex;  // over the two below
    std::string first_error;
    uint64_t rows_done = 0;

    const size_t stride = size_t(width) * 4;
    run_tasks(unsigned(workers.size()), layout.count, [&](size_t band, unsigned w) {
        if (failed.load()) return;
        Worker& worker = workers[w];
        const uint32_t y0 = uint32_t(band) * layout.rows;
        const uint32_t y1 = std::min(height, y0 + layout.rows);
        BandCompressor compressor;
        bool fine = start_band(compressor, width, y1 - y0, layout.restart_interval);
        for (uint32_t y = y0; fine && y < y1 && !failed.load();) {
            const uint32_t end = std::min(y1, y + kJpegBandRows);
            const uint8_t* first = rows(y, end, worker.scratch);
            // libjpeg's row type is non-const; the encoder only reads it.
            for (uint32_t j = 0; j < end - y; ++j)
                worker.pointers[j] = const_cast<uint8_t*>(first + j * stride);
            fine = write_band_rows(compressor, worker.pointers.data(), end - y);
            if (fine && progress.active()) {
                const std::lock_guard<std::mutex> lock(mutex);
                rows_done += end - y;
                progress.report(rows_done, height);
            }
            y = end;
        }
        if (fine && !failed.load()) fine = finish_band(compressor);
        if (!fine) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!failed.exchange(true)) first_error = compressor.manager.message;
            return;
        }
        if (!failed.load()) bands[band] = compressor.take();
    });
    if (failed.load()) {
        error = first_error;
        return false;
    }
    if (layout.count == 1) {
        out.assign(bands[0].bytes.get(), bands[0].bytes.get() + bands[0].size);
    } else {
        join_bands(bands, height, out);
    }
    return true;
}

}  // namespace pixveil
