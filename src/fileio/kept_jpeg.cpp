// A JPEG save that keeps the opened file's coefficients outside the touched MCUs; see
// kept_jpeg.h.
//
// The opened file's coefficients are read whole (jpeg_read_coefficients). The rows of MCUs
// holding touched ones are composed band by band and each band, cut to the MCU columns that
// hold its touched MCUs (from an MCU's left edge), is coded by a compressor set up with the opened
// file's quantisation tables and sampling (jpeg_copy_critical_parameters) into a file of its own,
// whose coefficients are read back: libjpeg's own colour conversion, downsampling, DCT and
// quantisation make them, and each MCU's come from that MCU's pixels alone (downsampling without
// smoothing and the DCT work inside a block; the picture's edge is padded from its last column and
// row, which lie in the same MCU). The touched MCUs' blocks are copied over the opened file's, and
// the lot is entropy-coded anew as one file (jpeg_write_coefficients): DC predictions, restart
// intervals and progressive scans are all written afresh, so nothing of the old entropy coding
// carries over.
//
// libjpeg's fatal errors longjmp to the setjmp of whichever small function below called into
// it; those functions own no C++ objects, and what they change lives in the caller's frame.
#include "fileio/kept_jpeg.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "editing/task_pool.h"
#include "editing/usable_cores.h"
#include "fileio/jpeg_library_glue.h"

namespace pixveil {

namespace {

// About how many pixels a band of MCU rows covers: enough that starting a compressor for it
// costs little, few enough that a large change shares out over the threads.
constexpr uint64_t kBandPixels = uint64_t(1) << 20;
// Rows composed and handed to a band's compressor at a time.
constexpr uint32_t kRowsPerWrite = 16;

// Shares of the progress: reading the opened file's coefficients, coding the touched bands,
// then writing the file.
constexpr float kReadShare = 0.3f;
constexpr float kBandsShare = 0.6f;

// The opened file read to its coefficients.
struct SourceReader {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager manager{};
    jvirt_barray_ptr* arrays = nullptr;

    SourceReader() {
        install_error_manager(manager);
        cinfo.err = &manager.base;
    }
    ~SourceReader() { jpeg_destroy_decompress(&cinfo); }
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;
};

bool read_source_header(SourceReader& reader, std::span<const uint8_t> bytes) {
    if (setjmp(reader.manager.jump)) return false;
    jpeg_create_decompress(&reader.cinfo);
    jpeg_mem_src(&reader.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    return jpeg_read_header(&reader.cinfo, TRUE) == JPEG_HEADER_OK;
}

bool read_source_coefficients(SourceReader& reader) {
    if (setjmp(reader.manager.jump)) return false;
    reader.arrays = jpeg_read_coefficients(&reader.cinfo);
    return reader.arrays != nullptr;
}

// Whether the coefficients of a file with this header can be kept for a width x height
// picture: 8-bit grey, YCbCr or RGB of that size, every component's sampling a whole fraction
// of the largest (which is all libjpeg codes).
bool keepable(const jpeg_decompress_struct& cinfo, uint32_t width, uint32_t height) {
    if (cinfo.image_width != width || cinfo.image_height != height) return false;
    if (cinfo.data_precision != 8) return false;
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1;
    const bool colour =
        (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB) &&
        cinfo.num_components == 3;
    if (!grey && !colour) return false;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        if (component.h_samp_factor <= 0 || component.v_samp_factor <= 0) return false;
        if (cinfo.max_h_samp_factor % component.h_samp_factor != 0) return false;
        if (cinfo.max_v_samp_factor % component.v_samp_factor != 0) return false;
    }
    return true;
}

// Whether every quantisation table the components use has no zero step: a decoder only
// multiplies by the steps, but a compressor divides by them.
bool usable_tables(const jpeg_decompress_struct& cinfo) {
    const auto no_zero = [](const JQUANT_TBL* table) {
        if (table == nullptr) return false;
        for (int k = 0; k < DCTSIZE2; ++k) {
            if (table->quantval[k] == 0) return false;
        }
        return true;
    };
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        if (component.quant_tbl_no < 0 || component.quant_tbl_no >= NUM_QUANT_TBLS) return false;
        if (!no_zero(cinfo.quant_tbl_ptrs[component.quant_tbl_no])) return false;
        if (component.quant_table != nullptr && !no_zero(component.quant_table)) return false;
    }
    return true;
}

// The rows of blocks of each component of the opened file, fetched once on one thread so that
// the bands can write into them from several.
struct BlockRows {
    std::array<std::vector<JBLOCKROW>, MAX_COMPONENTS> rows;
};

bool fetch_block_rows(SourceReader& reader, BlockRows& out) {
    if (setjmp(reader.manager.jump)) return false;
    for (int c = 0; c < reader.cinfo.num_components; ++c) {
        const jpeg_component_info& component = reader.cinfo.comp_info[c];
        std::vector<JBLOCKROW>& rows = out.rows[size_t(c)];
        for (JDIMENSION y = 0; y < component.height_in_blocks; ++y) {
            JBLOCKARRAY row = (*reader.cinfo.mem->access_virt_barray)(
                reinterpret_cast<j_common_ptr>(&reader.cinfo), reader.arrays[c], y, 1, TRUE);
            rows[y] = row[0];
        }
    }
    return true;
}

// One band coded from the composed pixels and read back to its coefficients.
struct BandRecoder {
    jpeg_compress_struct compress{};
    JpegErrorManager compress_errors{};
    GrowingDestination destination{};
    jpeg_decompress_struct decompress{};
    JpegErrorManager decompress_errors{};
    jvirt_barray_ptr* arrays = nullptr;

    BandRecoder() {
        install_error_manager(compress_errors);
        compress.err = &compress_errors.base;
        install_error_manager(decompress_errors);
        decompress.err = &decompress_errors.base;
    }
    ~BandRecoder() {
        jpeg_destroy_compress(&compress);
        jpeg_destroy_decompress(&decompress);
        std::free(destination.buffer);
    }
    BandRecoder(const BandRecoder&) = delete;
    BandRecoder& operator=(const BandRecoder&) = delete;
};

bool start_band(BandRecoder& band, j_decompress_ptr source, uint32_t columns, uint32_t rows) {
    if (setjmp(band.compress_errors.jump)) return false;
    jpeg_create_compress(&band.compress);
    use_growing_destination(band.compress, band.destination,
                            std::max<size_t>(4096, size_t(columns) * rows / 4));
    // Tables, sampling, component identifiers and colour space as in the opened file.
    jpeg_copy_critical_parameters(source, &band.compress);
    band.compress.image_width = columns;
    band.compress.image_height = rows;
    // libjpeg-turbo reads 4-byte pixels and ignores the fourth byte.
    band.compress.in_color_space = JCS_EXT_RGBX;
    band.compress.input_components = 4;
    jpeg_start_compress(&band.compress, TRUE);
    return true;
}

bool write_band_rows(BandRecoder& band, JSAMPROW* rows, uint32_t count) {
    if (setjmp(band.compress_errors.jump)) return false;
    for (uint32_t done = 0; done < count;)
        done += jpeg_write_scanlines(&band.compress, rows + done, count - done);
    return true;
}

bool finish_band(BandRecoder& band) {
    if (setjmp(band.compress_errors.jump)) return false;
    jpeg_finish_compress(&band.compress);
    return true;
}

bool read_band(BandRecoder& band) {
    if (setjmp(band.decompress_errors.jump)) return false;
    jpeg_create_decompress(&band.decompress);
    jpeg_mem_src(&band.decompress, band.destination.buffer,
                 static_cast<unsigned long>(band.destination.size()));
    jpeg_read_header(&band.decompress, TRUE);
    band.arrays = jpeg_read_coefficients(&band.decompress);
    return band.arrays != nullptr;
}

// A run of MCU rows [first, end) coded as one band, over the MCU columns
// [first_column, end_column) that hold its touched MCUs.
struct BandRows {
    uint32_t first = 0;
    uint32_t end = 0;
    uint32_t first_column = 0;
    uint32_t end_column = 0;
};

// Copies the blocks of the touched MCUs of the band, which it coded, over the opened file's.
bool copy_touched_blocks(BandRecoder& band, const TouchedMcus& touched, const BandRows& area,
                         const BlockRows& target) {
    if (setjmp(band.decompress_errors.jump)) return false;
    jpeg_decompress_struct& cinfo = band.decompress;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        const uint32_t h = uint32_t(component.h_samp_factor);
        const uint32_t v = uint32_t(component.v_samp_factor);
        const std::vector<JBLOCKROW>& rows = target.rows[size_t(c)];
        for (uint32_t y = 0; y < component.height_in_blocks; ++y) {
            const uint32_t mcu_row = area.first + y / v;
            if (mcu_row >= area.end) break;
            const size_t target_row = size_t(area.first) * v + y;
            if (target_row >= rows.size()) break;
            JBLOCKARRAY coded = (*cinfo.mem->access_virt_barray)(
                reinterpret_cast<j_common_ptr>(&cinfo), band.arrays[c], y, 1, FALSE);
            for (uint32_t column = area.first_column; column < area.end_column; ++column) {
                if (!touched.at(column, mcu_row)) continue;
                // The band starts at its first column's left edge and ends at an MCU's right
                // edge or the picture's: its MCUs have the picture's blocks.
                const uint32_t x0 = (column - area.first_column) * h;
                const uint32_t x1 = std::min<uint32_t>(x0 + h, component.width_in_blocks);
                if (x0 >= x1) continue;
                std::memcpy(rows[target_row] + column * h, coded[0] + x0,
                            sizeof(JBLOCK) * (x1 - x0));
            }
        }
    }
    return true;
}

// The file written from the opened file's coefficients with the touched MCUs replaced.
struct KeptWriter {
    jpeg_compress_struct cinfo{};
    JpegErrorManager manager{};
    GrowingDestination destination{};

    KeptWriter() {
        install_error_manager(manager);
        cinfo.err = &manager.base;
    }
    ~KeptWriter() {
        jpeg_destroy_compress(&cinfo);
        std::free(destination.buffer);
    }
    KeptWriter(const KeptWriter&) = delete;
    KeptWriter& operator=(const KeptWriter&) = delete;
};

bool write_kept(KeptWriter& writer, SourceReader& reader, size_t original_size) {
    if (setjmp(writer.manager.jump)) return false;
    jpeg_compress_struct& cinfo = writer.cinfo;
    jpeg_create_compress(&cinfo);
    use_growing_destination(cinfo, writer.destination, original_size + 65536);
    jpeg_copy_critical_parameters(&reader.cinfo, &cinfo);
    set_saved_jpeg_header(cinfo);
    // Huffman tables made for these coefficients, the opened file's restart interval, and
    // progressive scans when the opened file had them: about the opened file's size.
    cinfo.optimize_coding = TRUE;
    cinfo.restart_interval = reader.cinfo.restart_interval;
    if (reader.cinfo.progressive_mode) jpeg_simple_progression(&cinfo);
    jpeg_write_coefficients(&cinfo, reader.arrays);
    write_saved_jpeg_markers(cinfo);
    jpeg_finish_compress(&cinfo);
    return true;
}

// The bands to code: the MCU rows holding touched MCUs, in runs of about kBandPixels pixels,
// each trimmed to its first and last touched row and column.
std::vector<BandRows> touched_bands(const TouchedMcus& touched) {
    const uint64_t row_pixels = uint64_t(touched.columns) * touched.mcu_width * touched.mcu_height;
    const uint32_t per_band = uint32_t(std::max<uint64_t>(1, kBandPixels / row_pixels));
    std::vector<BandRows> bands;
    for (uint32_t start = 0; start < touched.rows; start += per_band) {
        const uint32_t stop = std::min(touched.rows, start + per_band);
        BandRows band{stop, stop, touched.columns, 0};
        for (uint32_t row = start; row < stop; ++row) {
            for (uint32_t column = 0; column < touched.columns; ++column) {
                if (!touched.at(column, row)) continue;
                band.first = std::min(band.first, row);
                band.end = row + 1;
                band.first_column = std::min(band.first_column, column);
                band.end_column = std::max(band.end_column, column + 1);
            }
        }
        if (band.first < band.end) bands.push_back(band);
    }
    return bands;
}

// Codes one band from the composed picture and copies its touched MCUs over the opened
// file's blocks; false when libjpeg failed.
bool recode_band(const ComposedBands& picture, SourceReader& reader, const TouchedMcus& touched,
                 const BlockRows& target, const BandRows& rows, std::vector<uint8_t>& scratch) {
    const uint32_t y0 = rows.first * touched.mcu_height;
    const uint32_t y1 = std::min(picture.height(), rows.end * touched.mcu_height);
    const uint32_t x0 = rows.first_column * touched.mcu_width;
    const uint32_t x1 = std::min(picture.width(), rows.end_column * touched.mcu_width);
    BandRecoder band;
    if (!start_band(band, &reader.cinfo, x1 - x0, y1 - y0)) return false;
    std::array<JSAMPROW, kRowsPerWrite> pointers;
    const size_t stride = size_t(picture.width()) * 4;
    for (uint32_t y = y0; y < y1;) {
        const uint32_t end = std::min(y1, y + kRowsPerWrite);
        uint8_t* first = const_cast<uint8_t*>(picture.rows_into(y, end, scratch));
        for (uint32_t j = 0; j < end - y; ++j)
            pointers[j] = first + j * stride + size_t(x0) * 4;
        if (!write_band_rows(band, pointers.data(), end - y)) return false;
        y = end;
    }
    if (!finish_band(band) || !read_band(band)) return false;
    return copy_touched_blocks(band, touched, rows, target);
}

}  // namespace

TouchedMcus touched_mcus(const EditLayer& layer, uint32_t mcu_width, uint32_t mcu_height) {
    TouchedMcus out;
    out.mcu_width = mcu_width;
    out.mcu_height = mcu_height;
    out.columns = (layer.width() + mcu_width - 1) / mcu_width;
    out.rows = (layer.height() + mcu_height - 1) / mcu_height;
    out.touched.assign(size_t(out.columns) * out.rows, 0);
    const TileGrid grid = layer.grid();
    for (size_t index = 0; index < layer.tile_count(); ++index) {
        const LayerTile* tile = layer.tile(index);
        if (tile == nullptr) continue;
        const PixelRect rect = grid.rect(index);
        for (uint32_t y = 0; y < tile->height; ++y) {
            const uint8_t* row = tile->pixels.data() + size_t(y) * tile->width * 4;
            uint8_t* marks =
                out.touched.data() + size_t(uint32_t(rect.y0) + y) / mcu_height * out.columns;
            for (uint32_t x = 0; x < tile->width;) {
                const uint32_t column = (uint32_t(rect.x0) + x) / mcu_width;
                // The rest of this MCU within the tile.
                const uint32_t stop =
                    std::min(tile->width, (column + 1) * mcu_width - uint32_t(rect.x0));
                if (marks[column] == 0) {
                    for (uint32_t k = x; k < stop; ++k) {
                        if (row[size_t(k) * 4 + 3] != 0) {
                            marks[column] = 1;
                            break;
                        }
                    }
                }
                x = stop;
            }
        }
    }
    return out;
}

std::optional<std::vector<uint8_t>> encode_kept_jpeg(std::span<const uint8_t> original,
                                                     const ComposedBands& picture,
                                                     ProgressSpan progress) {
    SourceReader reader;
    if (!read_source_header(reader, original)) return std::nullopt;
    if (!keepable(reader.cinfo, picture.width(), picture.height())) return std::nullopt;
    if (!read_source_coefficients(reader)) return std::nullopt;
    // The file decoded whole when it was opened; one that now comes up short is not kept.
    if (reader.manager.data_missing || reader.manager.ran_out_of_data) return std::nullopt;
    if (!usable_tables(reader.cinfo)) return std::nullopt;
    progress.report(kReadShare);

    const TouchedMcus touched =
        touched_mcus(picture.layer(), uint32_t(reader.cinfo.max_h_samp_factor) * DCTSIZE,
                     uint32_t(reader.cinfo.max_v_samp_factor) * DCTSIZE);
    BlockRows target;
    for (int c = 0; c < reader.cinfo.num_components; ++c)
        target.rows[size_t(c)].resize(reader.cinfo.comp_info[c].height_in_blocks);
    if (!fetch_block_rows(reader, target)) return std::nullopt;

    const std::vector<BandRows> bands = touched_bands(touched);
    const unsigned workers = unsigned(std::min<size_t>(usable_cores(), bands.size()));
    std::vector<std::vector<uint8_t>> scratch(std::max(1u, workers));
    std::atomic<bool> failed{false};
    std::mutex progress_mutex;  // over the count below and the reports
    size_t bands_done = 0;
    run_tasks(workers, bands.size(), [&](size_t b, unsigned w) {
        if (failed.load()) return;
        if (!recode_band(picture, reader, touched, target, bands[b], scratch[w])) {
            failed.store(true);
            return;
        }
        if (!progress.active()) return;
        const std::lock_guard<std::mutex> lock(progress_mutex);
        progress.part(kReadShare, kBandsShare).report(++bands_done, bands.size());
    });
    if (failed.load()) return std::nullopt;

    KeptWriter writer;
    if (!write_kept(writer, reader, original.size())) return std::nullopt;
    std::vector<uint8_t> bytes(writer.destination.buffer,
                               writer.destination.buffer + writer.destination.size());
    progress.report(1.0f);
    return bytes;
}

}  // namespace pixveil
