// pixveil-batch's command line, parsed by a pure function.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_regions.h"

namespace pixveil::batch {

struct BatchOptions {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    std::string error;  // for Refuse: one line, without the program name

    BatchRegions regions;                     // --rect, --outline and --block, for every file
    bool block_given = false;                 // --block was given (else a region file's wins)
    std::optional<std::string> regions_file;  // --regions: per-file regions
    std::optional<std::string> output_dir;    // -o
    std::optional<std::string> format;        // --format, without a leading dot
    bool in_place = false;                    // --in-place: replace each input
    bool keep_metadata = false;               // --keep-metadata
    unsigned jobs = 0;                        // -j; 0 means one per hardware thread
    std::vector<std::string> files;
    std::optional<std::string> files_from;  // --files-from: a list of inputs ("-": stdin)
    bool null_separated = false;            // -0: that list's names end in NUL, not newline
    bool skip_existing = false;             // --skip-existing: an existing output is done
    std::optional<std::string> report;      // --report: one JSON line per input
};

// `arguments` are the words after the program name. Options take their value as the next word
// or after "=" (--rect=0,0,10,10); "--" ends the options.
BatchOptions parse_batch_options(std::span<const std::string_view> arguments);

std::string batch_help_text();

}  // namespace pixveil::batch
