// libjpeg's error manager, a growing output buffer and a saved JPEG's header; see
// jpeg_library_glue.h.
#include "fileio/jpeg_library_glue.h"

#include <cstdlib>

#include <jerror.h>

namespace pixveil {

namespace {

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

}  // namespace

void install_error_manager(JpegErrorManager& manager) {
    jpeg_std_error(&manager.base);
    manager.base.error_exit = jpeg_error_exit;
    manager.base.emit_message = jpeg_emit_message;
    manager.message[0] = '\0';
    manager.ran_out_of_data = false;
    manager.data_missing = false;
}

void use_growing_destination(jpeg_compress_struct& cinfo, GrowingDestination& destination,
                             size_t first_capacity) {
    destination.base.init_destination = start_destination;
    destination.base.empty_output_buffer = grow_destination;
    destination.base.term_destination = end_destination;
    destination.first_capacity = first_capacity;
    cinfo.dest = &destination.base;
}

void set_saved_jpeg_header(jpeg_compress_struct& cinfo) {
    // The version and resolution libjpeg's defaults give: an aspect ratio of 1, no unit.
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
}

void write_saved_jpeg_markers(jpeg_compress_struct&) {}

}  // namespace pixveil
