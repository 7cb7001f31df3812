// JPEG-compressed YCbCr TIFF pages read strip by strip (or tile by tile) with the program's own
// JPEG decoder instead of libtiff's. Through libtiff, libjpeg-turbo converts the colours of
// subsamplings such as 4 x 2 partly from the unwritten padding of its upsampling buffers;
// the JPEG decoder gives libjpeg buffers that are written before they are read.
#pragma once

#include <tiffio.h>

#include <span>
#include <string>

#include "editing/rgba_image.h"
#include "fileio/progress_sink.h"

namespace pixveil {

// Whether the current page is 8-bit contiguous YCbCr in JPEG compression (TIFF's own, with
// its JPEGTables field): the layout read_tiff_jpeg_pieces reads.
bool is_jpeg_ycbcr_page(TIFF* tif);

// Decodes each strip or tile of the page into `image`, whose size is the page's and whose
// bytes are 0. False with `error` when a piece is missing, damaged or not of its place's size.
bool read_tiff_jpeg_pieces(TIFF* tif, std::span<const uint8_t> file, RgbaImage& image,
                           ProgressSpan progress, std::string& error);

}  // namespace pixveil
