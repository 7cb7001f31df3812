// What a saved file carries of the opened file's metadata, format by format: by default the
// colour description and the pixel density alone (picture_metadata.h); with the metadata kept on
// purpose, a PNG file saved from a PNG file also gets the carried chunks as
// chunks_for_saved_png prepares them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fileio/picture_metadata.h"

namespace pixveil {

// The chunks a saved PNG file gets before its image data. By default, and when the opened file
// was no PNG file: an iCCP chunk with the ICC profile, the PNG colour chunks and a pHYs chunk
// with the density, each made anew from the values read. Kept on purpose, from a PNG file:
// chunks_for_saved_png of its carried chunks.
std::vector<std::vector<uint8_t>> png_chunks_for_saving(const PictureMetadata& metadata,
                                                        MetadataChoice choice);

// An iCCP chunk holding `profile`, zlib-compressed, under the name "ICC profile".
std::vector<uint8_t> make_iccp_chunk(std::span<const uint8_t> profile);

// A pHYs chunk for `resolution`: pixels per metre, or the aspect alone without a unit.
std::vector<uint8_t> make_phys_chunk(const Resolution& resolution);

// Whether a file saved with `extension` (lower case, without the dot) leaves out metadata that
// the opened file had beyond its colour description and density.
bool save_removes_metadata(const PictureMetadata& metadata, MetadataChoice choice,
                           std::string_view extension);

}  // namespace pixveil
