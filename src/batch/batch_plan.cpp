// Planning a batch: outputs, formats and regions per input.
#include "batch/batch_plan.h"

#include <optional>
#include <utility>

#include "batch/same_file_index.h"
#include "fileio/escaped_text.h"
#include "fileio/path_text.h"

namespace pixveil::batch {

namespace {

// Builds one job per input, in input order, from the options and the region file's entries. Two
// indexes are filled before the main loop, so a job is checked against inputs that come after it
// as well; a third grows as jobs are accepted and shows when two would write one file. Refused
// jobs stay in the result with their reason.
void add_regions(BatchRegions& to, const BatchRegions& from) {
    to.rects.insert(to.rects.end(), from.rects.begin(), from.rects.end());
    to.outlines.insert(to.outlines.end(), from.outlines.begin(), from.outlines.end());
}

}  // namespace

std::vector<BatchJob> plan_batch(const BatchOptions& options,
                                 const std::vector<FileRegions>& per_file) {
    // A FILE argument finds its entry however either of them spells the name.
    SameFileIndex entries;
    for (size_t i = 0; i < per_file.size(); ++i)
        entries.add(per_file[i].file, i);

    // Files on the command line win altogether: region entries for other files are then not
    // planned. Only without any does the region file supply the inputs.
    std::vector<std::string> inputs = options.files;
    if (inputs.empty()) {
        for (const FileRegions& entry : per_file)
            inputs.push_back(entry.file);
    }

    SameFileIndex input_files;
    for (size_t i = 0; i < inputs.size(); ++i)
        input_files.add(inputs[i], i);

    std::vector<BatchJob> jobs;
    SameFileIndex outputs;  // the number of the job that writes each output
    for (const std::string& input : inputs) {
        BatchJob job;
        job.input = input;
        job.regions = options.regions;
        job.keep_metadata = options.keep_metadata;
        if (const std::optional<size_t> entry = entries.find(input)) {
            const FileRegions& own = per_file[*entry];
            // Appends rectangles and outlines only; the detector switches and the phrases stay
            // those of the command line.
            add_regions(job.regions, own.regions);
            if (own.block_given && !options.block_given) {
                job.regions.block_size = own.regions.block_size;
            }
        }
        const std::optional<std::string> own_extension = path_extension(job.input);
        job.extension = options.format.value_or(own_extension.value_or(""));

        // Without a last component, the output stays empty unless in place; the refusals below
        // stop such a job either way.
        const std::optional<std::string> name = last_component(job.input);
        if (options.in_place) {
            job.output = job.input;
        } else if (name) {
            std::filesystem::path file_name = *name;
            // With --format png, "holiday.jpeg" becomes "holiday.png", and "scan" becomes
            // "scan.png".
            if (options.format) file_name.replace_extension("." + *options.format);
            // Needs output_dir to be set whenever in_place is false. The input's folder is
            // dropped, so x/a.png and y/a.png get the same output, and the later one is refused
            // below.
            job.output = std::filesystem::path(*options.output_dir) / file_name;
        }

        if (job.regions.empty()) {
            job.refusal = "no areas to mask for this file (it is not in the region file)";
        } else if (!name) {
            job.refusal = "not a file name";
        } else if (job.input.native().ends_with('/')) {
            // The system takes such a name for a folder; its output would be the file's.
            job.refusal = "not a file name: it ends with \"/\"";
        } else if (job.extension.empty()) {
            job.refusal = "the file name has no extension, so its format is unknown";
        } else if (!options.in_place && input_files.find(job.output)) {
            job.refusal = "the output " + escaped_path(job.output) +
                          " is an input; give --in-place to replace inputs";
        }
        if (job.refusal.empty()) {
            // Only a job not refused so far claims its output. jobs.size() is the index this job
            // is about to get, as refused jobs are pushed too.
            if (const std::optional<size_t> writer = outputs.add(job.output, jobs.size())) {
                job.refusal = "the output " + escaped_path(job.output) + " is also written for " +
                              escaped_path(jobs[*writer].input);
            }
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace pixveil::batch
