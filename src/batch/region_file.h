// Per-file regions for pixveil-batch, read from a JSON file of this shape:
//
//   {"photos/a.jpg": {"rects": [[X0, Y0, X1, Y1], ...],
//                     "outlines": [[[X, Y], [X, Y], [X, Y], ...], ...],
//                     "block": 16},
//    ...}
//
// Every member is optional. The reader is strict: another key, a key given twice in one object
// (a file named twice, "rects" twice), one file named twice in different spellings ("a.jpg" and
// "./a.jpg", a link to it), a number that is not a whole 32-bit integer, an outline of fewer
// than three points or a block size outside 4..60 refuses the whole file, so a typing mistake
// never leaves an area unmasked.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_regions.h"

namespace pixveil::batch {

struct FileRegions {
    std::string file;  // as written in the region file
    BatchRegions regions;
    bool block_given = false;
};

// The entries in the order of the file. On failure `error` says where and why. Names are
// compared as written here; read_region_file also compares the files they mean.
std::optional<std::vector<FileRegions>> parse_region_file(std::string_view text,
                                                          std::string& error);

// False with `error` when two entries name the same file, however they spell it (names
// relative to the current directory, as the batch opens them).
bool each_file_named_once(const std::vector<FileRegions>& entries, std::string& error);

std::optional<std::vector<FileRegions>> read_region_file(const std::filesystem::path& path,
                                                         std::string& error);

}  // namespace pixveil::batch
