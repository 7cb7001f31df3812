// Opening, changing all of and saving a picture, at 24 and 96 megapixels, each against its
// baseline measured in the same run:
//   open = decode + document + first texture (filled while the decoder works, as the window's
//   frames do), against the decode alone: as the window first shows a large picture (fitted,
//   the texture reduced to the screen's resolution) and with the texture at full size;
//   a rectangle over the whole picture, its undo and its redo (each with the display brought up
//   to date), against one full composition of two plain pictures plus one full texture upload;
//   saving JPEG (composed band by band into the encoder), against libjpeg-turbo called directly
//   on a ready buffer of the same pixels, and against composing into a full buffer first;
//   saving JPEG from the opened JPEG's coefficients (a third of the picture or a plate-sized
//   rectangle marked), against the banded encode;
//   saving PNG (each deflate band composing its own rows), against composing into a full buffer
//   first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_pictures.h"
#include "copying_texture_store.h"
#include "editing/history.h"
#include "editing/layers.h"
#include "editing/regions.h"
#include "fileio/composed_bands.h"
#include "fileio/image_codec.h"
#include "fileio/kept_jpeg.h"
#include "fileio/row_publication.h"
#include "fileio/save_encoding.h"
#include "fileio/saved_pixels.h"
#include "library_codecs.h"
#include "ratio_reporter.h"
#include "ui/canvas_geometry.h"
#include "ui/display_texture.h"
#include "ui/incoming_texture.h"

namespace pixveil::bench {
namespace {

struct Size {
    const char* name;
    uint32_t width, height;
};
constexpr Size kSizes[] = {{"24MP", 6000, 4000}, {"96MP", 12000, 8000}};

const std::vector<uint8_t>& jpeg_file(const Size& size) {
    static std::vector<uint8_t> files[2];
    std::vector<uint8_t>& file = files[size.width == kSizes[0].width ? 0 : 1];
    if (file.empty()) {
        std::string error;
        if (!encode_image(photo_like_picture(size.width, size.height), "jpg", file, error))
            std::abort();
    }
    return file;
}

RgbaImage decode_or_abort(const std::vector<uint8_t>& file) {
    std::string error;
    std::optional<RgbaImage> image = decode_image(file, "jpg", error);
    if (!image) std::abort();
    return std::move(*image);
}

// ---- Opening

void decode_only(benchmark::State& bench, Size size) {
    const std::vector<uint8_t>& file = jpeg_file(size);
    for (auto _ : bench) {
        RgbaImage image = decode_or_abort(file);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

// The window's frames while work runs come at most 60 times a second, and each keeps up with
// the decoder for as long as the window does (kKeepUpWithDecoder), which makes them fewer.
constexpr std::chrono::microseconds kFramePeriod{16667};

// What the program does between the dialog and the picture on screen, apart from reading the
// file. The decoder runs on a worker thread and publishes its rows; this thread stands for the
// frames drawn meanwhile, each of which uploads the rows finished since the one before into the
// new picture's texture, and those that come while it keeps up. The worker's end wakes the
// frame that installs the picture: it uploads the last rows, opens the picture into the
// document and adopts the texture.
// The canvas of the default window, which a newly opened picture is fitted to.
constexpr Vec2f kBenchCanvas{1080, 770};

// The picture fitted into the window's canvas, on a screen of `pixels_per_point` pixels per
// point: at 1, the window's first view of a large picture, with a reduced texture; with one
// pixel per image pixel, the texture at full size.
void open_and_show(benchmark::State& bench, Size size, float pixels_per_point) {
    const FirstView first{kBenchCanvas, pixels_per_point};
    const uint32_t reduction =
        display_reduction(size.width, size.height,
                          fit_zoom(float(size.width), float(size.height), kBenchCanvas.x,
                                   kBenchCanvas.y, pixels_per_point));
    const std::vector<uint8_t>& file = jpeg_file(size);
    for (auto _ : bench) {
        auto doc = std::make_unique<Document>();
        auto store = std::make_unique<CopyingTextureStore>();
        auto display = std::make_unique<DisplayTexture>();
        auto incoming = std::make_unique<IncomingTexture>();
        const std::shared_ptr<RowPublication> rows = expect_incoming_picture(*incoming);
        std::optional<RgbaImage> decoded;
        std::mutex mutex;
        std::condition_variable woken;
        bool ended = false;
        std::thread worker([&] {
            std::string error;
            decoded = decode_image(file, "jpg", error, {}, rows.get());
            const std::lock_guard<std::mutex> lock(mutex);
            ended = true;
            woken.notify_one();
        });
        const KeepUp keep_up{kKeepUpWithDecoder, [&] {
                                 const std::lock_guard<std::mutex> lock(mutex);
                                 return !ended;
                             }};
        for (auto frame = std::chrono::steady_clock::now();; frame += kFramePeriod) {
            upload_incoming_rows(*incoming, *store, keep_up, first);
            std::unique_lock<std::mutex> lock(mutex);
            if (woken.wait_until(lock, frame + kFramePeriod, [&] { return ended; })) break;
        }
        worker.join();
        upload_incoming_rows(*incoming, *store, {}, first);
        if (!decoded || !open_picture(*doc, std::move(*decoded))) std::abort();
        std::optional<TextureHandle> texture = take_incoming_texture(*incoming, *doc->source_image);
        // The texture this benchmark is about, as the window's canvas wants it.
        if (!texture || texture->reduction() != reduction) std::abort();
        adopt_display_texture(*display, *doc, std::move(*texture));
        refresh_display_texture(*display, *doc, *store, reduction);  // finds it up to date
        bench.PauseTiming();
        incoming.reset();
        display.reset();
        store.reset();
        doc.reset();
        bench.ResumeTiming();
    }
}

// ---- Whole-picture changes

// The baseline: compose two plain pictures into a fresh one and upload it whole.
void compose_and_upload(benchmark::State& bench, Size size) {
    const RgbaImage source = noise_picture(size.width, size.height);
    RgbaImage layer = make_blank_image(size.width, size.height);
    for (size_t i = 3; i < layer.pixels.size(); i += 64)
        layer.pixels[i] = 255;
    CopyingTextureStore store;
    const TextureId id =
        store.create_texture("t", size.width, size.height, source.pixels.data(), size.width);
    for (auto _ : bench) {
        const RgbaImage composed = compose_layers(source, &layer);
        store.update_texture(id, 0, 0, size.width, size.height, composed.pixels.data(), size.width);
        benchmark::DoNotOptimize(composed.pixels.data());
    }
}

enum class Step { Rectangle, Undo, Redo };

// A rectangle over the whole picture as the rectangle tool ends it (mosaic, history push) and
// the display brought up to date; or its undo, or its redo, each with the display update.
void whole_picture(benchmark::State& bench, Size size, Step step) {
    Document doc;
    open_for_bench(doc, noise_picture(size.width, size.height));
    CopyingTextureStore store;
    DisplayTexture display;
    refresh_display_texture(display, doc, store);
    const PixelPos far{int32_t(size.width), int32_t(size.height)};
    const auto rectangle = [&] {
        mosaic_rectangle(doc, {0, 0}, far, 24);
        push_history(doc);
        refresh_display_texture(display, doc, store);
    };
    const auto back = [&] {
        undo(doc);
        refresh_display_texture(display, doc, store);
    };
    const auto forward = [&] {
        redo(doc);
        refresh_display_texture(display, doc, store);
    };
    if (step != Step::Rectangle) rectangle();
    for (auto _ : bench) {
        switch (step) {
            case Step::Rectangle:
                rectangle();
                bench.PauseTiming();
                back();  // the next rectangle starts from the blank layer again
                bench.ResumeTiming();
                break;
            case Step::Undo:
                back();
                bench.PauseTiming();
                forward();
                bench.ResumeTiming();
                break;
            case Step::Redo:
                bench.PauseTiming();
                back();
                bench.ResumeTiming();
                forward();
                break;
        }
    }
}

// ---- Saving JPEG

// A picture with a third of it mosaicked, as saved.
struct EditedPicture {
    Document doc;
    explicit EditedPicture(Size size) {
        open_for_bench(doc, photo_like_picture(size.width, size.height));
        mosaic_rectangle(doc, {0, 0}, {int32_t(size.width / 3), int32_t(size.height)}, 24);
        push_history(doc);
    }
};

void save_jpeg_banded(benchmark::State& bench, Size size) {
    EditedPicture picture(size);
    size_t bytes = 0;
    for (auto _ : bench) {
        ComposedBands bands(*picture.doc.source_image, *picture.doc.edit_layer,
                            AlphaChannel::Dropped);
        std::string error;
        const std::optional<std::vector<uint8_t>> out =
            encode_for_saving(bands, "jpg", {}, MetadataChoice::Essential, error);
        if (!out) std::abort();
        bytes = out->size();
    }
    bench.counters["MiB"] = double(bytes) / (1 << 20);
}

// What saving did before: compose into a full buffer, settle it, encode it.
void save_jpeg_full_buffer(benchmark::State& bench, Size size) {
    EditedPicture picture(size);
    for (auto _ : bench) {
        const RgbaImage composed =
            pixels_for_encoder(compose_layers(*picture.doc.source_image, *picture.doc.edit_layer),
                               AlphaChannel::Dropped);
        std::string error;
        const std::optional<std::vector<uint8_t>> out =
            encode_for_saving(composed, "jpg", {}, MetadataChoice::Essential, error);
        if (!out) std::abort();
    }
}

// libjpeg-turbo on a ready buffer of the same pixels, quality 75, RGBX input.
void save_jpeg_library(benchmark::State& bench, Size size) {
    EditedPicture picture(size);
    const RgbaImage ready = compose_layers(*picture.doc.source_image, *picture.doc.edit_layer);
    for (auto _ : bench) {
        const std::vector<uint8_t> out = test::libjpeg_encode(ready);
        benchmark::DoNotOptimize(out.data());
    }
}

// Saving a picture opened from a JPEG as JPEG again: the file's coefficients kept outside the
// marked area, which is a third of the picture or a number plate's rectangle.
void save_jpeg_kept(benchmark::State& bench, Size size, bool plate) {
    const std::vector<uint8_t>& file = jpeg_file(size);
    Document doc;
    open_for_bench(doc, decode_or_abort(file));
    if (plate) {
        mosaic_rectangle(doc, {int32_t(size.width / 2), int32_t(size.height / 2)},
                         {int32_t(size.width / 2 + 600), int32_t(size.height / 2 + 200)}, 24);
    } else {
        mosaic_rectangle(doc, {0, 0}, {int32_t(size.width / 3), int32_t(size.height)}, 24);
    }
    push_history(doc);
    const auto original = std::make_shared<const std::vector<uint8_t>>(file);
    size_t bytes = 0;
    for (auto _ : bench) {
        ComposedBands bands(*doc.source_image, *doc.edit_layer, AlphaChannel::Dropped);
        std::string error;
        bool kept = false;
        const std::optional<std::vector<uint8_t>> out =
            encode_for_saving(bands, "jpg", {}, MetadataChoice::Essential, original, kept, error);
        if (!out || !kept) std::abort();
        bytes = out->size();
    }
    bench.counters["size_vs_original"] = double(bytes) / double(file.size());
}

// ---- Saving PNG

// Saving as the program does: each band of the encoder composes its own rows.
void save_png_banded(benchmark::State& bench, Size size) {
    EditedPicture picture(size);
    size_t bytes = 0;
    for (auto _ : bench) {
        ComposedBands bands(*picture.doc.source_image, *picture.doc.edit_layer, AlphaChannel::Kept);
        std::string error;
        const std::optional<std::vector<uint8_t>> out =
            encode_for_saving(bands, "png", {}, MetadataChoice::Essential, error);
        if (!out) std::abort();
        bytes = out->size();
    }
    bench.counters["MiB"] = double(bytes) / (1 << 20);
}

// What saving PNG did before: compose into a full buffer, settle it, encode it.
void save_png_full_buffer(benchmark::State& bench, Size size) {
    EditedPicture picture(size);
    for (auto _ : bench) {
        const RgbaImage composed = pixels_for_encoder(
            compose_layers(*picture.doc.source_image, *picture.doc.edit_layer), AlphaChannel::Kept);
        std::string error;
        const std::optional<std::vector<uint8_t>> out =
            encode_for_saving(composed, "png", {}, MetadataChoice::Essential, error);
        if (!out) std::abort();
    }
}

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    using namespace pixveil::bench;
    for (const Size& size : kSizes) {
        const std::string n = size.name;
        benchmark::RegisterBenchmark(("open_jpeg/decode_only/" + n).c_str(), decode_only, size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("open_jpeg/open_and_show/" + n).c_str(), open_and_show, size,
                                     1.0f)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("open_jpeg/open_and_show_full_size/" + n).c_str(),
                                     open_and_show, size,
                                     1.0f / pixveil::fit_zoom(float(size.width), float(size.height),
                                                              kBenchCanvas.x, kBenchCanvas.y, 1.0f))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("compose_and_upload/" + n).c_str(), compose_and_upload, size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (const auto& [label, step] :
             {std::pair{"rectangle", Step::Rectangle}, std::pair{"undo", Step::Undo},
              std::pair{"redo", Step::Redo}}) {
            benchmark::RegisterBenchmark(("whole_picture/" + std::string(label) + "/" + n).c_str(),
                                         whole_picture, size, step)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark(("save_jpeg/banded/" + n).c_str(), save_jpeg_banded, size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("save_jpeg/full_buffer/" + n).c_str(), save_jpeg_full_buffer,
                                     size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("save_jpeg/library_direct/" + n).c_str(), save_jpeg_library,
                                     size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("save_jpeg/kept_third/" + n).c_str(), save_jpeg_kept, size,
                                     false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("save_jpeg/kept_plate/" + n).c_str(), save_jpeg_kept, size,
                                     true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("save_png/banded/" + n).c_str(), save_png_banded, size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("save_png/full_buffer/" + n).c_str(), save_png_full_buffer,
                                     size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Size& size : kSizes) {
        const std::string n = size.name;
        std::printf("\n%s\n", size.name);
        reporter.print_ratio("  open JPEG, first view / decode alone (target <= 1.3)",
                             "open_jpeg/open_and_show/" + n + "/real_time",
                             "open_jpeg/decode_only/" + n + "/real_time");
        reporter.print_ratio("  open JPEG, full-size texture / decode alone",
                             "open_jpeg/open_and_show_full_size/" + n + "/real_time",
                             "open_jpeg/decode_only/" + n + "/real_time");
        for (const char* label : {"rectangle", "undo", "redo"}) {
            reporter.print_ratio(
                ("  whole-picture " + std::string(label) + " / compose+upload (target <= 3)")
                    .c_str(),
                "whole_picture/" + std::string(label) + "/" + n + "/real_time",
                "compose_and_upload/" + n + "/real_time");
        }
        reporter.print_ratio("  save JPEG, banded / libjpeg-turbo on a ready buffer",
                             "save_jpeg/banded/" + n + "/real_time",
                             "save_jpeg/library_direct/" + n + "/real_time");
        reporter.print_ratio("  save JPEG, full buffer first / libjpeg-turbo on a ready buffer",
                             "save_jpeg/full_buffer/" + n + "/real_time",
                             "save_jpeg/library_direct/" + n + "/real_time");
        reporter.print_ratio("  save JPEG keeping the file, a third marked / banded encode",
                             "save_jpeg/kept_third/" + n + "/real_time",
                             "save_jpeg/banded/" + n + "/real_time");
        reporter.print_ratio("  save JPEG keeping the file, a plate marked / banded encode",
                             "save_jpeg/kept_plate/" + n + "/real_time",
                             "save_jpeg/banded/" + n + "/real_time");
        reporter.print_ratio("  save PNG, banded / full buffer first",
                             "save_png/banded/" + n + "/real_time",
                             "save_png/full_buffer/" + n + "/real_time");
    }
    benchmark::Shutdown();
    return 0;
}
