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

namespace pixveil::batch {

// Where the key of a protected mosaic comes from: draw_stroke_key, or a fixed key in tests.
using StrokeKeySource = std::function<std::optional<StrokeKey>(std::string& error)>;

// The bytes of `input` masked with `regions` and encoded for a file with `extension` (without
// the dot), the same bytes the program saves after the same marks; PNG output carries the
// input's PNG metadata as the program's save does. On failure `error` says why.
//
// The rectangles and outlines are marked first, each protected with a key of its own from
// `draw_key` as with "復元防止" ticked (plain with regions.plain), then the faces and text found
// in the opened picture are applied as the program applies all its suggestions
// (apply_suggestions, with the block size as on the slider, faces as the rectangles, text
// always protected). A search that cannot run fails the file, and so does a protected mark
// without random numbers.
std::optional<std::vector<uint8_t>> mask_picture_file(
    const std::filesystem::path& input, const BatchRegions& regions, const std::string& extension,
    std::string& error, const StrokeKeySource& draw_key = draw_stroke_key);

}  // namespace pixveil::batch
