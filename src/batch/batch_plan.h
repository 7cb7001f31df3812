// Planning a batch: for every input, the regions to mask, the file to write and its format,
// or the reason it cannot be processed. Looks at the file system only to recognise inputs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_regions.h"
#include "batch/region_file.h"

namespace pixveil::batch {

struct BatchJob {
    std::filesystem::path input;
    std::filesystem::path output;
    std::string extension;  // of the output format, without the dot
    BatchRegions regions;
    bool keep_metadata = false;  // --keep-metadata
    std::string refusal;         // not empty: the file is not processed, for this reason
};

// One job per input: the files of the command line, or else every file of the region file.
// Regions: the command line's for every file, plus the file's own from the region file, found
// by the file the names mean rather than by their spelling (whose block size wins unless
// --block was given). A job is refused when it has nothing to mask, when its output would
// replace any input without --in-place, or when an earlier job writes the same file.
std::vector<BatchJob> plan_batch(const BatchOptions& options,
                                 const std::vector<FileRegions>& per_file);

}  // namespace pixveil::batch
