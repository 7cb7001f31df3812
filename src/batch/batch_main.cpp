// pixveil-batch: masks the same areas of many pictures without a window.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_memory.h"
#include "batch/batch_options.h"
#include "batch/batch_plan.h"
#include "batch/batch_run.h"
#include "batch/region_file.h"
#include "fileio/escaped_text.h"

namespace {

using namespace pixveil::batch;

// The messages' outside parts (names, quoted bytes, libraries' texts) are escaped where they
// entered them; escaping a whole message again changes nothing of those and keeps anything
// missed off the terminal.
int refuse(const std::string& error) {
    std::fprintf(stderr, "pixveil-batch: %s\nTry 'pixveil-batch --help' for more information.\n",
                 pixveil::escaped_text(error).c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    keep_freed_memory_for_reuse();
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const BatchOptions options = parse_batch_options(arguments);
    switch (options.action) {
        case BatchOptions::Action::ShowHelp:
            std::fputs(batch_help_text().c_str(), stdout);
            return 0;
        case BatchOptions::Action::ShowVersion:
            std::fputs("pixveil-batch " PIXVEIL_VERSION "\n", stdout);
            return 0;
        case BatchOptions::Action::Refuse:
            return refuse(options.error);
        case BatchOptions::Action::Run:
            break;
    }

    std::vector<FileRegions> per_file;
    if (options.regions_file) {
        std::string error;
        auto read = read_region_file(*options.regions_file, error);
        if (!read) return refuse(pixveil::escaped_text(*options.regions_file) + ": " + error);
        per_file = std::move(*read);
    }
    if (options.output_dir) {
        std::error_code error;
        std::filesystem::create_directories(*options.output_dir, error);
        if (error || !std::filesystem::is_directory(*options.output_dir)) {
            return refuse("cannot make the output directory " +
                          pixveil::escaped_text(*options.output_dir) + ": " +
                          (error ? error.message() : "a file of that name is in the way"));
        }
    }

    const std::vector<BatchJob> jobs = plan_batch(options, per_file);
    const bool terminal = isatty(STDERR_FILENO) == 1;
    const auto started = std::chrono::steady_clock::now();
    BatchReport report;
    report.failed = [&](const BatchJob& job, const std::string& error) {
        // On a terminal the progress line is cleared first, so the message stands alone.
        std::fprintf(stderr, "%spixveil-batch: %s: %s\n", terminal ? "\r\033[K" : "",
                     pixveil::escaped_path(job.input).c_str(),
                     pixveil::escaped_text(error).c_str());
    };
    if (terminal) {
        report.progress = [](const BatchProgress& p) {
            std::fprintf(stderr, "\r\033[K%zu/%zu files, %zu failed", p.done, p.total, p.failed);
            std::fflush(stderr);
        };
    }
    const BatchProgress result = run_batch(jobs, options.jobs, report);
    if (terminal) std::fputs("\r\033[K", stderr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string kept = result.jpeg_kept == 0 ? std::string()
                                                   : " (" + std::to_string(result.jpeg_kept) +
                                                         " JPEG kept outside the mask)";
    std::printf("pixveil-batch: %zu written%s, %zu failed, %.2f s\n", result.done - result.failed,
                kept.c_str(), result.failed, seconds);
    return result.failed == 0 ? 0 : 1;
}
