// The batch tool's one link to the editing core: a picture file opened, masked and encoded
// exactly as the program opens, marks and saves it. Everything else in src/batch speaks only
// BatchRegions and bytes, so a change of the core's interface is met here alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_regions.h"
#include "editing/secure_mosaic.h"
#include "fileio/picture_metadata.h"

namespace pixveil::batch {

// What was masked in one picture.
struct MaskCounts {
    size_t areas = 0;       // rectangles, outlines and findings masked
    size_t faces = 0;       // faces found (with --faces)
    size_t text_lines = 0;  // lines of text found (with --text)
};

// Where the key of a protected mosaic comes from: draw_stroke_key, or a fixed key in tests.
using StrokeKeySource = std::function<std::optional<StrokeKey>(std::string& error)>;

// The bytes of `input` masked with `regions` and encoded for a file with `extension` (without
// the dot), the same bytes the program saves after the same marks and the same metadata
// choice ("メタデータを残す"). On failure `error` says why.
//
// The rectangles and outlines are marked first, each protected with a key of its own from
// `draw_key` as with "復元防止" ticked (plain with regions.plain), then the faces and text found
// in the opened picture are applied as the program applies all its suggestions
// (apply_suggestions, with the block size as on the slider, faces as the rectangles, text
// always protected). A search that cannot run fails the file, and so does a protected mark
// without random numbers.
// JPEG output from a JPEG input keeps the input's coefficients outside the touched MCUs where
// the program's save does (kept_jpeg.h); `jpeg_kept`, when given, tells whether it did.
// `counts`, when given, is told what was found and masked.
std::optional<std::vector<uint8_t>> mask_picture_file(
    const std::filesystem::path& input, const BatchRegions& regions, const std::string& extension,
    MetadataChoice choice, std::string& error, const StrokeKeySource& draw_key = draw_stroke_key,
    MaskCounts* counts = nullptr, bool* jpeg_kept = nullptr);

}  // namespace pixveil::batch
