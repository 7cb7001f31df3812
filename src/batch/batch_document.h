// The batch tool's one link to the editing core: a picture file opened, masked and encoded
// exactly as the program opens, marks and saves it. Everything else in src/batch speaks only
// BatchRegions and bytes, so a change of the core's interface is met here alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_regions.h"

namespace pixveil::batch {

// The bytes of `input` masked with `regions` and encoded for a file with `extension` (without
// the dot), the same bytes the program saves after the same marks; PNG output carries the
// input's PNG metadata as the program's save does. On failure `error` says why.
std::optional<std::vector<uint8_t>> mask_picture_file(const std::filesystem::path& input,
                                                      const BatchRegions& regions,
                                                      const std::string& extension,
                                                      std::string& error);

}  // namespace pixveil::batch
