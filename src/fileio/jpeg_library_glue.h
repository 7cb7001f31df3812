// What the JPEG encoder and the JPEG save that keeps a file's coefficients share of libjpeg:
// the error manager that turns libjpeg's fatal errors into a jump back to a setjmp, an output
// buffer from malloc that grows as libjpeg writes, and the header every saved JPEG carries.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace pixveil {

struct JpegErrorManager {
    jpeg_error_mgr base;  // first member: libjpeg sees this struct through a jpeg_error_mgr*
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool ran_out_of_data;  // the source ended; libjpeg inserted an end marker
    bool data_missing;     // a scan needed bits that were not there
};

// Fatal errors longjmp to manager.jump with the message formatted; warnings are noted in the
// two flags and not printed.
void install_error_manager(JpegErrorManager& manager);

// The output of one compressor in a buffer from malloc that it grows by doubling. It lives in
// the caller's frame, so the buffer is known and freed even when an error jumps out midway
// (libjpeg's jpeg_mem_dest does not hand its buffer back until the end). The owner frees
// `buffer` with std::free.
struct GrowingDestination {
    jpeg_destination_mgr base;  // first member: libjpeg sees this struct through cinfo.dest
    unsigned char* buffer;
    size_t capacity;
    size_t first_capacity;

    size_t size() const { return capacity - base.free_in_buffer; }
};

// Makes `destination` the compressor's output, starting with `first_capacity` bytes.
void use_growing_destination(jpeg_compress_struct& cinfo, GrowingDestination& destination,
                             size_t first_capacity);

// What every JPEG the program saves carries besides its picture, set on a compressor whose
// colour space is set, before its headers are written: the JFIF header with libjpeg's default
// (unspecified) resolution, and no other marker from the opened file. Both ways of saving a
// JPEG call it, so that what a saved JPEG keeps is decided here alone.
void set_saved_jpeg_header(jpeg_compress_struct& cinfo);

// Writes the markers a saved JPEG carries after its frame header (none besides the JFIF
// header); called between starting the compressor and writing its picture data.
void write_saved_jpeg_markers(jpeg_compress_struct& cinfo);

}  // namespace pixveil
