// Planning a batch: outputs, formats and regions per input.
#include "batch/batch_plan.h"

#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "fileio/path_text.h"

namespace pixveil::batch {

namespace {

// The identity of an existing file: two names for one file (a link, "./a" and "a") compare
// equal. Nothing for a path that does not exist.
std::optional<std::pair<dev_t, ino_t>> file_identity(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::make_pair(info.st_dev, info.st_ino);
}

std::string normal_key(const std::string& file) {
    return std::filesystem::path(file).lexically_normal().string();
}

void add_regions(BatchRegions& to, const BatchRegions& from) {
    to.rects.insert(to.rects.end(), from.rects.begin(), from.rects.end());
    to.outlines.insert(to.outlines.end(), from.outlines.begin(), from.outlines.end());
}

}  // namespace

std::vector<BatchJob> plan_batch(const BatchOptions& options,
                                 const std::vector<FileRegions>& per_file) {
    std::map<std::string, const FileRegions*> regions_of;
    for (const FileRegions& entry : per_file)
        regions_of.emplace(normal_key(entry.file), &entry);

    std::vector<std::string> inputs = options.files;
    if (inputs.empty()) {
        for (const FileRegions& entry : per_file)
            inputs.push_back(entry.file);
    }

    std::set<std::pair<dev_t, ino_t>> input_files;
    for (const std::string& input : inputs) {
        if (const auto identity = file_identity(input)) input_files.insert(*identity);
    }

    std::vector<BatchJob> jobs;
    std::map<std::string, std::string> writer_of;  // output, made absolute and normal -> input
    for (const std::string& input : inputs) {
        BatchJob job;
        job.input = input;
        job.regions = options.regions;
        job.keep_metadata = options.keep_metadata;
        if (const auto found = regions_of.find(normal_key(input)); found != regions_of.end()) {
            add_regions(job.regions, found->second->regions);
            if (found->second->block_given && !options.block_given) {
                job.regions.block_size = found->second->regions.block_size;
            }
        }
        const std::optional<std::string> own_extension = path_extension(job.input);
        job.extension = options.format.value_or(own_extension.value_or(""));

        const std::optional<std::string> name = last_component(job.input);
        if (options.in_place) {
            job.output = job.input;
        } else if (name) {
            std::filesystem::path file_name = *name;
            if (options.format) file_name.replace_extension("." + *options.format);
            job.output = std::filesystem::path(*options.output_dir) / file_name;
        }

        if (job.regions.empty()) {
            job.refusal = "no areas to mask for this file (it is not in the region file)";
        } else if (!name) {
            job.refusal = "not a file name";
        } else if (job.extension.empty()) {
            job.refusal = "the file name has no extension, so its format is unknown";
        } else if (!options.in_place && file_identity(job.output) &&
                   input_files.count(*file_identity(job.output))) {
            job.refusal = "the output " + path_text(job.output) +
                          " is an input; give --in-place to replace inputs";
        }
        if (job.refusal.empty()) {
            std::error_code error;
            std::filesystem::path absolute = std::filesystem::absolute(job.output, error);
            const std::string key = (error ? job.output : absolute).lexically_normal().string();
            const auto [at, fresh] = writer_of.emplace(key, input);
            if (!fresh) {
                job.refusal = "the output " + path_text(job.output) + " is also written for " +
                              path_text(at->second);
            }
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace pixveil::batch
