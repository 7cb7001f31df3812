// Times the program's own opening and saving of picture files, for scripts/bench-peers.sh,
// which measures libvips and Pillow on the same files in the same run:
//   open = read_picture_file + open_picture into a fresh document (what the program does
//          between the dialog and the picture it shows, apart from the first upload);
//   save = save_picture of that document (encode, then the atomic write and its fsync), with
//          encode_document_for_saving alone timed beside it, so the write's share shows.
// Each is repeated and the median printed, one "key value" line per figure, in milliseconds.
// The thread count follows the affinity mask, so `taskset -c` decides the cores.
//
//   open_save_timer make WIDTH HEIGHT STEM      writes STEM.jpg (quality 75) and STEM.png of a
//                                               photo-like picture, as the program writes them
//   open_save_timer open FILE REPS
//   open_save_timer save FILE EXTENSION REPS OUT_DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "bench_pictures.h"
#include "editing/document.h"
#include "editing/usable_cores.h"
#include "fileio/image_codec.h"
#include "fileio/open_image.h"
#include "fileio/save_image.h"
#include "plain_timing.h"

namespace pixveil::bench {
namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "open_save_timer: %s\n", what.c_str());
    std::exit(1);
}

OpenedPicture read_or_fail(const std::filesystem::path& file) {
    OpenResult result = read_picture_file(file);
    if (auto* failure = std::get_if<OpenFailure>(&result))
        fail(file.string() + ": " + failure->description);
    return std::move(std::get<OpenedPicture>(result));
}

int make(uint32_t width, uint32_t height, const std::string& stem) {
    const RgbaImage picture = photo_like_picture(width, height);
    for (const char* extension : {"jpg", "png"}) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!encode_image(picture, extension, bytes, error)) fail(extension + (": " + error));
        std::ofstream out(stem + "." + extension, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) fail("cannot write " + stem + "." + extension);
    }
    return 0;
}

// The process's resident memory now, in KiB, from /proc/self/status.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

int time_open(const std::filesystem::path& file, int reps) {
    std::vector<double> times;
    long resident = -1;
    for (int i = 0; i < reps; ++i) {
        auto doc = std::make_unique<Document>();
        const Clock::time_point start = Clock::now();
        OpenedPicture opened = read_or_fail(file);
        if (!open_picture(*doc, std::move(opened.picture))) fail("open_picture failed");
        times.push_back(ms_since(start));
        // What stays resident with the picture open (the peak while opening is higher: the
        // file's bytes are held while they are decoded).
        resident = resident_kib();
        // The document goes away outside the timed part: the program replaces it later.
    }
    std::printf("cores %u\nopen_ms %.1f\nresident_kib %ld\n", usable_cores(), median(times),
                resident);
    return 0;
}

int time_save(const std::filesystem::path& file, const std::string& extension, int reps,
              const std::filesystem::path& out_dir) {
    Document doc;
    OpenedPicture opened = read_or_fail(file);
    if (!open_picture(doc, std::move(opened.picture))) fail("open_picture failed");
    const std::filesystem::path out = out_dir / ("pixveil-out." + extension);
    std::vector<double> save_times, encode_times;
    for (int i = 0; i < reps; ++i) {
        const Clock::time_point start = Clock::now();
        SaveResult result = save_picture(doc, opened.metadata, MetadataChoice::Essential, out);
        save_times.push_back(ms_since(start));
        if (auto* failure = std::get_if<SaveFailure>(&result)) fail(failure->description);
    }
    for (int i = 0; i < reps; ++i) {
        std::string error;
        const Clock::time_point start = Clock::now();
        auto bytes = encode_document_for_saving(doc, opened.metadata, MetadataChoice::Essential,
                                                extension, error);
        encode_times.push_back(ms_since(start));
        if (!bytes) fail(error);
    }
    std::printf("cores %u\nsave_ms %.1f\nencode_ms %.1f\nbytes %ju\n", usable_cores(),
                median(save_times), median(encode_times),
                uintmax_t(std::filesystem::file_size(out)));
    return 0;
}

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    using namespace pixveil::bench;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "make")
        return make(uint32_t(std::stoul(args[1])), uint32_t(std::stoul(args[2])), args[3]);
    if (args.size() == 3 && args[0] == "open") return time_open(args[1], std::stoi(args[2]));
    if (args.size() == 5 && args[0] == "save")
        return time_save(args[1], args[2], std::stoi(args[3]), args[4]);
    std::fprintf(stderr,
                 "usage: open_save_timer make WIDTH HEIGHT STEM\n"
                 "       open_save_timer open FILE REPS\n"
                 "       open_save_timer save FILE EXTENSION REPS OUT_DIR\n");
    return 2;
}
