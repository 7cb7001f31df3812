// Writing --report's JSON lines; see batch_report_file.h.
#include "batch/batch_report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "fileio/path_text.h"

namespace pixveil::batch {

std::string report_line(const BatchJob& job, const JobOutcome& outcome) {
    // Milliseconds are as fine as a file's time needs, and keep the lines short.
    const double seconds = std::round(outcome.seconds * 1000.0) / 1000.0;
    const nlohmann::ordered_json line = {
        {"input", path_text(job.input)},           {"output", path_text(job.output)},
        {"status", status_name(outcome.status)},   {"error", outcome.error},
        {"areas", outcome.counts.areas},           {"faces", outcome.counts.faces},
        {"text_lines", outcome.counts.text_lines}, {"seconds", seconds},
    };
    // A library's message may hold bytes that are not UTF-8 either.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<BatchReportFile> BatchReportFile::create(const std::string& path,
                                                       std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    return BatchReportFile(fd);
}

BatchReportFile::BatchReportFile(BatchReportFile&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

BatchReportFile& BatchReportFile::operator=(BatchReportFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

BatchReportFile::~BatchReportFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool BatchReportFile::add(const BatchJob& job, const JobOutcome& outcome) {
    const std::string line = report_line(job, outcome) + "\n";
    // One write for the whole line, so that whenever the process is killed a line is in the
    // file whole or not at all; after a short write (a full disk) the rest is tried again.
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t put = ::write(fd_, line.data() + written, line.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        written += size_t(put);
    }
    return true;
}

}  // namespace pixveil::batch
