// pixveil-batch: masks the same areas of many pictures without a window.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_memory.h"
#include "batch/batch_options.h"
#include "batch/batch_plan.h"
#include "batch/batch_report_file.h"
#include "batch/batch_run.h"
#include "batch/file_list.h"
#include "batch/region_file.h"
#include "fileio/escaped_text.h"
#include "fileio/termination_signals.h"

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

// The batch being run, for the termination handler; none before it starts and after it ends.
// The handler holds the lock while it uses the batch (and ends the process holding it), so
// the batch cannot end meanwhile.
std::mutex running_batch_lock;
BatchRun* running_batch = nullptr;

void set_running_batch(BatchRun* batch) {
    const std::lock_guard<std::mutex> guard(running_batch_lock);
    running_batch = batch;
}

const char* signal_name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

}  // namespace

int main(int argc, char** argv) {
    keep_freed_memory_for_reuse();
    // Told to end, the batch gives up the files under way without leaving anything of them,
    // reports them, and ends with a status that says it was interrupted. Before the batch has
    // begun there is nothing to report.
    const auto started = std::chrono::steady_clock::now();
    const bool terminal = isatty(STDERR_FILENO) == 1;
    pixveil::watch_termination_signals([started, terminal](int signal, int) {
        const std::lock_guard<std::mutex> guard(running_batch_lock);
        if (BatchRun* batch = running_batch) {
            const BatchProgress p =
                batch->abandon(std::string("interrupted by ") + signal_name(signal) +
                               " before its file was written");
            if (terminal) std::fputs("\r\033[K", stderr);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::printf(
                "pixveil-batch: interrupted by %s: %zu written, %zu skipped, %zu failed, "
                "%zu interrupted, %zu not started, %.2f s\n",
                signal_name(signal), p.done - p.failed - p.interrupted - p.skipped, p.skipped,
                p.failed, p.interrupted, p.total - p.done, seconds);
        }
        pixveil::end_process_after_signal(signal);
    });

    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    BatchOptions options = parse_batch_options(arguments);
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

    if (options.files_from) {
        std::string error;
        const auto listed = read_file_list(
            *options.files_from,
            options.null_separated ? ListSeparator::Nul : ListSeparator::Newline, error);
        if (!listed) return refuse("cannot read the list " + pixveil::escaped_text(*options.files_from) + ": " +
                          error);
        options.files.insert(options.files.end(), listed->begin(), listed->end());
        if (options.files.empty()) {
            // An empty list is nothing to do, not every file of a region file.
            std::printf("pixveil-batch: no files in the list %s\n",
                        pixveil::escaped_text(*options.files_from).c_str());
            return 0;
        }
    }
    std::optional<BatchReportFile> report_file;
    if (options.report) {
        std::string error;
        report_file = BatchReportFile::create(*options.report, error);
        if (!report_file)
            return refuse("cannot write the report " + pixveil::escaped_text(*options.report) +
                          ": " + error);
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
    BatchReport report;
    bool report_failed = false;
    report.finished = [&](const BatchJob& job, const JobOutcome& outcome) {
        if (report_file && !report_failed && !report_file->add(job, outcome)) {
            report_failed = true;
            std::fprintf(stderr, "%spixveil-batch: cannot write the report %s: %s\n",
                         terminal ? "\r\033[K" : "", pixveil::escaped_text(*options.report).c_str(),
                         std::strerror(errno));
        }
        if (outcome.status == JobStatus::Written || outcome.status == JobStatus::Skipped) return;
        // On a terminal the progress line is cleared first, so the message stands alone.
        std::fprintf(stderr, "%spixveil-batch: %s: %s\n", terminal ? "\r\033[K" : "",
                     pixveil::escaped_path(job.input).c_str(),
                     pixveil::escaped_text(outcome.error).c_str());
    };
    if (terminal) {
        report.progress = [](const BatchProgress& p) {
            std::fprintf(stderr, "\r\033[K%zu/%zu files, %zu failed", p.done, p.total, p.failed);
            std::fflush(stderr);
        };
    }
    BatchRun batch(jobs, report,
                   options.skip_existing ? ExistingOutput::Skipped : ExistingOutput::Replaced);
    set_running_batch(&batch);
    const BatchProgress result = batch.run(options.jobs);
    set_running_batch(nullptr);
    if (terminal) std::fputs("\r\033[K", stderr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const size_t written = result.done - result.failed - result.skipped;
    const std::string kept = result.jpeg_kept == 0 ? std::string()
                                                   : " (" + std::to_string(result.jpeg_kept) +
                                                         " JPEG kept outside the mask)";
    if (options.skip_existing) {
        std::printf("pixveil-batch: %zu written%s, %zu skipped, %zu failed, %.2f s\n", written,
                    kept.c_str(), result.skipped, result.failed, seconds);
    } else {
        std::printf("pixveil-batch: %zu written%s, %zu failed, %.2f s\n", written, kept.c_str(),
                    result.failed, seconds);
    }
    return result.failed == 0 && !report_failed ? 0 : 1;
}
