// The detectors on the pictures they are meant for: faces in a 24-megapixel photo (the
// portrait fixture enlarged into a 6000 x 4000 frame) and text in a full-HD screenshot, each
// against a memcpy of its picture, and against the time a user may wait (1.5 s and 1 s).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "detection/face_detection.h"
#include "detection/text_detection.h"
#include "fileio/image_codec.h"
#include "ratio_reporter.h"

namespace pixveil::bench {
namespace {

RgbaImage fixture(const char* name) {
    const auto path = std::filesystem::path(PIXVEIL_FIXTURES_DIR) / "detection" / name;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    std::string error;
    auto image = decode_image(bytes, "png", error);
    if (!image) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), error.c_str());
        std::exit(1);
    }
    return *image;
}

// The portrait enlarged (nearest neighbour) to 4000 x 4000 inside a grey 6000 x 4000 frame.
const RgbaImage& photo_24mp() {
    static const RgbaImage photo = [] {
        const RgbaImage portrait = fixture("astronaut.png");
        RgbaImage out = make_blank_image(6000, 4000);
        for (uint32_t y = 0; y < out.height; ++y)
            for (uint32_t x = 0; x < out.width; ++x) {
                uint8_t* p = &out.pixels[out.offset(x, y)];
                if (x >= 1000 && x < 5000) {
                    std::memcpy(
                        p,
                        &portrait.pixels[portrait.offset((x - 1000) * 512 / 4000, y * 512 / 4000)],
                        4);
                } else {
                    p[0] = p[1] = p[2] = 128;
                    p[3] = 255;
                }
            }
        return out;
    }();
    return photo;
}

const RgbaImage& screenshot() {
    static const RgbaImage shot = fixture("screenshot.png");
    return shot;
}

void memcpy_of(benchmark::State& bench, const RgbaImage* picture) {
    std::vector<uint8_t> to(picture->pixels.size());
    for (auto _ : bench) {
        std::memcpy(to.data(), picture->pixels.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void faces(benchmark::State& bench) {
    CancelFlag never{false};
    for (auto _ : bench) {
        DetectionResult found = detect_faces(photo_24mp(), never);
        if (found.boxes.empty()) bench.SkipWithError("the portrait's face was not found");
        benchmark::DoNotOptimize(found.boxes.data());
    }
}

void text_lines(benchmark::State& bench) {
    CancelFlag never{false};
    for (auto _ : bench) {
        DetectionResult found = detect_text_lines(screenshot(), never);
        if (found.boxes.empty()) bench.SkipWithError("no text found");
        benchmark::DoNotOptimize(found.boxes.data());
    }
}

void typed_word(benchmark::State& bench) {
    CancelFlag never{false};
    for (auto _ : bench) {
        DetectionResult found = find_phrase(screenshot(), "yamada", never);
        if (found.boxes.empty()) bench.SkipWithError("the word was not found");
        benchmark::DoNotOptimize(found.boxes.data());
    }
}

void target(benchmark::State& bench, double seconds) {
    for (auto _ : bench)
        bench.SetIterationTime(seconds);
}

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    using namespace pixveil::bench;
    benchmark::RegisterBenchmark("memcpy/24MP", memcpy_of, &photo_24mp())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("memcpy/1080p", memcpy_of, &screenshot())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("detect_faces/24MP", faces)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("detect_text_lines/1080p", text_lines)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("find_phrase/1080p", typed_word)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("wait_allowed/faces", target, 1.5)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("wait_allowed/text", target, 1.0)->UseManualTime()->Iterations(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAgainst a memcpy of the same picture\n");
    reporter.print_ratio("  faces, 24 MP", "detect_faces/24MP/iterations:3/real_time",
                         "memcpy/24MP");
    reporter.print_ratio("  text lines, 1920 x 1080",
                         "detect_text_lines/1080p/iterations:3/real_time", "memcpy/1080p");
    std::printf("\nAgainst the time a user may wait (at most 1.0)\n");
    reporter.print_ratio("  faces, 24 MP (1.5 s)", "detect_faces/24MP/iterations:3/real_time",
                         "wait_allowed/faces/iterations:1/manual_time");
    reporter.print_ratio("  text lines, 1920 x 1080 (1 s)",
                         "detect_text_lines/1080p/iterations:3/real_time",
                         "wait_allowed/text/iterations:1/manual_time");
    reporter.print_ratio("  typed word, 1920 x 1080 (1 s)",
                         "find_phrase/1080p/iterations:3/real_time",
                         "wait_allowed/text/iterations:1/manual_time");
    return 0;
}
