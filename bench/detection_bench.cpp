// The detectors on the pictures they are meant for: faces and text in a 24-megapixel photo
// (the portrait fixture enlarged into a 6000 x 4000 frame), text, personal details and a typed
// word in the evaluation set's dense full-HD screen. Each search is set against a single plain
// Tesseract pass over the same picture in the same run (automatic page segmentation, one
// thread), against a memcpy of the picture, and against the time a user may wait.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "detection/face_detection.h"
#include "detection/personal_details.h"
#include "detection/text_detection.h"
#include "detection/text_recognition.h"
#include "fileio/image_codec.h"
#include "ratio_reporter.h"

namespace pixveil::bench {
namespace {

// Loads a picture from the "detection" fixtures and hands its bytes to the PNG decoder. A picture
// the decoder turns down ends the process with status 1, so the benchmarks below can use the
// result without checking it.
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
    // Built on the first call and kept for the life of the process, so the pointers that main
    // registers stay valid and later calls only return the reference.
    static const RgbaImage photo = [] {
        const RgbaImage portrait = fixture("astronaut.png");
        RgbaImage out = make_blank_image(6000, 4000);
        for (uint32_t y = 0; y < out.height; ++y)
            for (uint32_t x = 0; x < out.width; ++x) {
                uint8_t* p = &out.pixels[out.offset(x, y)];
                // The portrait takes columns 1000 to 4999 over the full height, which leaves a
                // grey band 1000 pixels wide on each side.
                if (x >= 1000 && x < 5000) {
                    // Maps the 4000 x 4000 square back onto the portrait's 512 x 512 pixels.
                    // Multiplying before dividing keeps the fraction until the end: x = 4999 gives
                    // 3999 * 512 / 4000 = 511, the last column. A portrait smaller than 512 on
                    // either side would be read out of range.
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

// Decoded once, like the photo. The warm-up in main makes the first call, so the runs do not time
// the decoding.
const RgbaImage& screenshot() {
    static const RgbaImage shot = fixture("eval/dense_1x.png");
    return shot;
}

// The yardstick for the text searches. The picture comes as a pointer because the library keeps a
// copy of each registered argument, and the photo alone holds 96 MB of pixels. The flag is not
// raised, so each pass runs to its end.
void one_plain_pass(benchmark::State& bench, const RgbaImage* picture) {
    CancelFlag never{false};
    for (auto _ : bench) {
        RecognisedPage page = recognise_text_once(*picture, never);
        benchmark::DoNotOptimize(page.lines.data());
    }
}

// Takes any picture and, unlike text_lines, accepts an empty result: the time counts here, not the
// find.
void text_lines_of(benchmark::State& bench, const RgbaImage* picture) {
    CancelFlag never{false};
    for (auto _ : bench) {
        DetectionResult found = detect_text_lines(*picture, never);
        benchmark::DoNotOptimize(found.boxes.data());
    }
}

void personal_details(benchmark::State& bench) {
    CancelFlag never{false};
    for (auto _ : bench) {
        DetectionResult found = detect_personal_details(screenshot(), {}, never);
        benchmark::DoNotOptimize(found.boxes.data());
    }
}

// The target is allocated and zero-filled before the loop, so its pages are already touched when
// the timing starts. ClobberMemory makes the compiler treat the copied bytes as read, which keeps
// the copy from being dropped.
void memcpy_of(benchmark::State& bench, const RgbaImage* picture) {
    std::vector<uint8_t> to(picture->pixels.size());
    for (auto _ : bench) {
        std::memcpy(to.data(), picture->pixels.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// An empty result marks the benchmark as failed, so that a search which gave up early does not
// pass for a fast one.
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

// Depends on the word "mosaic" standing in the dense screenshot; another fixture needs another
// word.
void typed_word(benchmark::State& bench) {
    CancelFlag never{false};
    for (auto _ : bench) {
        DetectionResult found = find_phrase(screenshot(), "mosaic", never);
        if (found.boxes.empty()) bench.SkipWithError("the word was not found");
        benchmark::DoNotOptimize(found.boxes.data());
    }
}

// Does no work and reports the given seconds as its time. A waiting limit thereby becomes an
// ordinary benchmark entry that print_ratio can look up by name. It needs UseManualTime at
// registration, or the given time is not the one used.
void target(benchmark::State& bench, double seconds) {
    for (auto _ : bench)
        bench.SetIterationTime(seconds);
}

}  // namespace
}  // namespace pixveil::bench

// Loads the engines, registers, runs, then prints ratios from the times the reporter gathered. The
// ratios find their benchmarks by full name, so a name changed at registration must change in the
// print_ratio calls too.
int main(int argc, char** argv) {
    using namespace pixveil::bench;
    // The engines are loaded once per process; the first search pays for it, not the runs.
    {
        pixveil::CancelFlag never{false};
        (void)pixveil::detect_text_lines(screenshot(), never);
    }
    // Fixes three iterations and wall-clock time, which also covers work done on other threads.
    // Both settings become part of the benchmark's name, which the suffix `t` below has to match.
    const auto timed = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    };
    // Taking the address here builds the photo before any benchmark runs. With no fixed iterations
    // and no real time, this name gets no suffix and is looked up as plain "memcpy/24MP".
    benchmark::RegisterBenchmark("memcpy/24MP", memcpy_of, &photo_24mp())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("memcpy/1080p", memcpy_of, &screenshot())
        ->Unit(benchmark::kMillisecond);
    timed(benchmark::RegisterBenchmark("one_plain_pass/1080p", one_plain_pass, &screenshot()));
    timed(benchmark::RegisterBenchmark("one_plain_pass/24MP", one_plain_pass, &photo_24mp()));
    timed(benchmark::RegisterBenchmark("detect_faces/24MP", faces));
    timed(benchmark::RegisterBenchmark("detect_text_lines/1080p", text_lines));
    timed(benchmark::RegisterBenchmark("detect_text_lines/24MP", text_lines_of, &photo_24mp()));
    timed(benchmark::RegisterBenchmark("detect_personal_details/1080p", personal_details));
    timed(benchmark::RegisterBenchmark("find_phrase/1080p", typed_word));
    // One entry for each limit used below. A single iteration is enough, since the time is a
    // constant.
    benchmark::RegisterBenchmark("wait_allowed/1.5s", target, 1.5)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("wait_allowed/1s", target, 1.0)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("wait_allowed/0.8s", target, 0.8)->UseManualTime()->Iterations(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The library appends these parts to the registered name, iterations first: the face search is
    // reported as "detect_faces/24MP/iterations:3/real_time".
    const std::string t = "/iterations:3/real_time";
    const std::string wait = "/iterations:1/manual_time";
    std::printf("\nAgainst one plain Tesseract pass over the same picture\n");
    reporter.print_ratio("  text lines, 1920 x 1080", "detect_text_lines/1080p" + t,
                         "one_plain_pass/1080p" + t);
    reporter.print_ratio("  personal details, 1920 x 1080", "detect_personal_details/1080p" + t,
                         "one_plain_pass/1080p" + t);
    reporter.print_ratio("  typed word, 1920 x 1080", "find_phrase/1080p" + t,
                         "one_plain_pass/1080p" + t);
    reporter.print_ratio("  text lines, 24 MP", "detect_text_lines/24MP" + t,
                         "one_plain_pass/24MP" + t);
    std::printf("\nAgainst a memcpy of the same picture\n");
    reporter.print_ratio("  faces, 24 MP", "detect_faces/24MP" + t, "memcpy/24MP");
    reporter.print_ratio("  text lines, 1920 x 1080", "detect_text_lines/1080p" + t,
                         "memcpy/1080p");
    std::printf("\nAgainst the time a user may wait (at most 1.0)\n");
    // A search that takes 0.6 s against the 1 s entry gives 0.6; above 1.0 the user waits too
    // long. The result is printed and does not change the exit status.
    reporter.print_ratio("  faces, 24 MP (1 s)", "detect_faces/24MP" + t, "wait_allowed/1s" + wait);
    reporter.print_ratio("  text lines, 1920 x 1080 (0.8 s)", "detect_text_lines/1080p" + t,
                         "wait_allowed/0.8s" + wait);
    reporter.print_ratio("  text lines, 24 MP (1.5 s)", "detect_text_lines/24MP" + t,
                         "wait_allowed/1.5s" + wait);
    reporter.print_ratio("  personal details, 1920 x 1080 (1 s)",
                         "detect_personal_details/1080p" + t, "wait_allowed/1s" + wait);
    return 0;
}
