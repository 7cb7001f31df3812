// Text with positions through Tesseract's LSTM engine, fed luminance copies of the picture
// cut into horizontal bands that engines of a shared pool read in parallel.
#include "detection/text_recognition.h"

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "editing/task_pool.h"
#include "editing/usable_cores.h"

namespace pixveil {

namespace {

// Pictures larger than this are read from a shrunk copy: the OCR's time grows with the area,
// and text small enough to vanish at this size is not legible in a shared photo either.
constexpr uint32_t kOcrMaxLongerSide = 4096;

// Pictures up to this longer side (screenshots, phone screens) are also read enlarged twice:
// the OCR misses many 10 to 13 pixel screen fonts at their own size.
constexpr uint32_t kEnlargedReadingMaxSide = 1600;

// Lines of the reading as one uniform block (which finds the lone numbers of table cells that
// the page segmentation drops as noise) are kept when the OCR is at least this sure of them.
// Read so on pictures up to kSingleBlockMaxArea (screenshots, where tables are).
constexpr float kSingleBlockConfidence = 75.0f;
constexpr uint64_t kSingleBlockMaxArea = 1'500'000;

// Pictures up to this area (screenshots at 100 and 200 %) are also read whole from their
// contrast to the local background; larger ones only in their bands with dark areas.
constexpr uint64_t kWholeContrastMaxArea = 2'600'000;

// The bands one reading is cut into are about this many rows of the copy high, and overlap by
// kBandOverlap rows, so that a line up to twice that high lies whole in one of them.
constexpr uint32_t kBandRows = 200;
constexpr uint32_t kBandOverlap = 48;
// Bands are cut smaller, down to this, when the readings have fewer bands than engines.
constexpr uint32_t kMinBandRows = 120;

// At most this many engines read at once: each holds its own copy of the language models
// (about 60 MB), and more of them gain little over the longest band.
constexpr unsigned kMaxEngines = 12;

// Debian's Tesseract splits each step of its LSTM over OpenMP threads. The steps are so short
// that the threads mostly wait for each other: one thread reads a full-HD screenshot 2.5 to 6
// times faster than several, the more so when other programs keep the cores busy. The calling
// thread's parallel regions run on itself alone from here on: with dynamic adjustment on, even
// a region that asks for a number of threads gets at most the calling thread's one (the
// settings are the calling thread's own). The functions are looked up in the OpenMP runtime
// that Tesseract brought into the process, whichever it is (a compiler's own OpenMP flag could
// bring another); a Tesseract without OpenMP brings none, and then there is nothing to do.
void keep_openmp_on_this_thread() {
    using SetInt = void (*)(int);
    static const auto set_dynamic =
        reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_dynamic"));
    static const auto set_num_threads =
        reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (set_dynamic) set_dynamic(1);
    if (set_num_threads) set_num_threads(1);
}

bool cancel_requested(void* flag, int /*words*/) {
    return static_cast<const CancelFlag*>(flag)->load();
}

std::unique_ptr<tesseract::TessBaseAPI> new_engine(const char* languages) {
    // Leptonica, which Tesseract works its images with, reports the boxes it clips at a
    // band's edge on stderr; nothing of it concerns the user.
    static const bool quiet = [] {
        setMsgSeverity(L_SEVERITY_NONE);
        return true;
    }();
    (void)quiet;
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract reports its progress and guesses on stderr unless told where else to.
    api->SetVariable("debug_file", "/dev/null");
    if (api->Init(nullptr, languages, tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
    return api;
}

// Engines ready to read, kept for the next band and the next search: loading the models
// takes a third of a second, more than reading a band. One pool per set of languages.
class EnginePool {
  public:
    struct Return {
        EnginePool* pool;
        void operator()(tesseract::TessBaseAPI* api) const { pool->give_back(api); }
    };
    using Engine = std::unique_ptr<tesseract::TessBaseAPI, Return>;

    // Never destroyed: Tesseract's own cache of dictionaries, which the engines share, is a
    // static object of its own that may go first at exit.
    static EnginePool& horizontal() {
        static EnginePool* const pool = new EnginePool(kOcrLanguages);
        return *pool;
    }
    static EnginePool& vertical() {
        static EnginePool* const pool = new EnginePool(kOcrVerticalLanguage);
        return *pool;
    }

    // An engine, or none when the language data cannot be loaded.
    Engine take() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                tesseract::TessBaseAPI* api = idle_.back().release();
                idle_.pop_back();
                return Engine(api, Return{this});
            }
        }
        return Engine(new_engine(languages_).release(), Return{this});
    }

    // Whether the language data loads (read once; an optional model may be missing).
    bool available() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!available_) {
            std::unique_ptr<tesseract::TessBaseAPI> api = new_engine(languages_);
            available_ = api != nullptr;
            if (api) idle_.push_back(std::move(api));
        }
        return *available_;
    }

  private:
    explicit EnginePool(const char* languages) : languages_(languages) {}

    void give_back(tesseract::TessBaseAPI* api) {
        if (!api) return;
        api->Clear();
        const std::lock_guard<std::mutex> lock(mutex_);
        idle_.emplace_back(api);
    }

    const char* languages_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle_;
    std::optional<bool> available_;
};

// One copy of the picture to read: copy pixels = picture pixels * scale.
struct Reading {
    GreyImage image;
    double scale = 1;
    uint32_t x = 0, y = 0;  // where the copy's top left lies in the full-size copy's pixels
    EnginePool* engines = &EnginePool::horizontal();
    tesseract::PageSegMode mode = tesseract::PSM_AUTO;
    // Read only in bands with dark areas (light-on-dark text, shadows, photos): elsewhere the
    // plain reading's own threshold does as well.
    bool only_where_dark = false;
};

// A band of a reading: rows [first, end) are read; lines whose middle lies in [core_first,
// core_end) are kept, the others belong to the neighbouring band.
struct Band {
    size_t reading = 0;
    uint32_t first = 0, end = 0;
    uint32_t core_first = 0, core_end = 0;
};

// How busy row y is: the sum of the steps between neighbouring pixels. Rows between lines of
// text have almost none.
uint64_t row_activity(const GreyImage& image, uint32_t y) {
    const uint8_t* row = image.pixels.data() + size_t(y) * image.width;
    uint64_t sum = 0;
    for (uint32_t x = 1; x < image.width; ++x)
        sum += uint32_t(std::abs(int(row[x]) - int(row[x - 1])));
    return sum;
}

// The bands of one reading: cut near every kBandRows rows, at the quietest row within a
// quarter band of the even cut, so that the cuts fall between lines where there are any.
void add_bands(const Reading& reading, size_t index, uint32_t least_count,
               std::vector<Band>& bands) {
    const uint32_t height = reading.image.height;
    const uint32_t count = std::max(
        {1u, (height + kBandRows / 2) / kBandRows, std::min(least_count, height / kMinBandRows)});
    std::vector<uint32_t> cuts{0};
    for (uint32_t i = 1; i < count; ++i) {
        const uint32_t even = uint32_t(uint64_t(height) * i / count);
        const uint32_t reach = height / count / 4;
        uint32_t best = even;
        uint64_t quietest = UINT64_MAX;
        for (uint32_t y = even - reach; y <= even + reach && y < height; ++y) {
            const uint64_t activity = row_activity(reading.image, y);
            if (activity < quietest) quietest = activity, best = y;
        }
        cuts.push_back(std::max(best, cuts.back() + 1));
    }
    cuts.push_back(height);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        Band band{index, cuts[i] > kBandOverlap ? cuts[i] - kBandOverlap : 0,
                  std::min(height, cuts[i + 1] + kBandOverlap), cuts[i], cuts[i + 1]};
        bands.push_back(band);
    }
}

// Whether rows [first, end) of `plain` (the reading the band's copy was made from, at the same
// scale) hold a dark area: more than an eighth of their pixels below mid-grey. Text on a
// light page inks far less than that.
bool has_dark_area(const GreyImage& plain, const Band& band) {
    uint64_t dark = 0;
    for (uint32_t y = band.first; y < band.end; ++y) {
        const uint8_t* row = plain.pixels.data() + size_t(y) * plain.width;
        for (uint32_t x = 0; x < plain.width; ++x)
            dark += row[x] < 128;
    }
    return dark * 8 > uint64_t(band.end - band.first) * plain.width;
}

PixelRect to_picture(int x0, int y0, int x1, int y1, int dy, const Reading& reading) {
    const double scale = reading.scale;
    const double x = reading.x, y = reading.y + dy;
    return {int32_t(std::floor((x0 + x) / scale)), int32_t(std::floor((y0 + y) / scale)),
            int32_t(std::ceil((x1 + x) / scale)), int32_t(std::ceil((y1 + y) / scale))};
}

// Reads the band with `api` and appends its lines, in picture pixels. False when the engine
// stopped for another reason than the cancel flag.
bool read_band(tesseract::TessBaseAPI& api, const Reading& reading, const Band& band,
               const CancelFlag& cancel, std::vector<RecognisedLine>& lines) {
    const GreyImage& image = reading.image;
    api.SetPageSegMode(reading.mode);
    api.SetImage(image.pixels.data() + size_t(band.first) * image.width, int(image.width),
                 int(band.end - band.first), 1, int(image.width));
    api.SetSourceResolution(96);
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = cancel_requested;
    monitor.cancel_this = const_cast<CancelFlag*>(&cancel);
    const int status = api.Recognize(&monitor);
    if (cancel.load()) return true;
    if (status != 0) return false;

    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return true;
    const int dy = int(band.first);
    bool keep = false;
    bool line_open = false;
    do {
        if (it->Empty(tesseract::RIL_SYMBOL)) continue;
        if (!line_open || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            line_open = true;
            int x0, y0, x1, y1;
            keep = false;
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &x0, &y0, &x1, &y1)) continue;
            const int middle = (y0 + y1) / 2 + dy;
            keep = middle >= int(band.core_first) && middle < int(band.core_end);
            const float confidence = it->Confidence(tesseract::RIL_TEXTLINE);
            // Read as one block, anything comes out as lines of text: only sure ones count.
            if (reading.mode == tesseract::PSM_SINGLE_BLOCK && confidence < kSingleBlockConfidence)
                keep = false;
            if (!keep) continue;
            RecognisedLine line{};
            line.box = to_picture(x0, y0, x1, y1, dy, reading);
            line.confidence = confidence;
            lines.push_back(std::move(line));
        }
        if (!keep) continue;
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
        int x0, y0, x1, y1;
        if (!text || !it->BoundingBox(tesseract::RIL_SYMBOL, &x0, &y0, &x1, &y1)) continue;
        const bool word_start = it->IsAtBeginningOf(tesseract::RIL_WORD);
        lines.back().symbols.push_back(
            {text.get(), to_picture(x0, y0, x1, y1, dy, reading), word_start});
    } while (it->Next(tesseract::RIL_SYMBOL));
    return true;
}

RecognisedPage read_all(const std::vector<Reading>& readings, unsigned threads,
                        const CancelFlag& cancel) {
    // Enough bands that every engine has one, when the picture allows (a dense screen read
    // in five bands would leave most engines idle). Counted for the most engines there may
    // be, not for this machine's: the bands, and so what is found, never depend on the cores.
    const auto whole = std::count_if(readings.begin(), readings.end(),
                                     [](const Reading& r) { return !r.only_where_dark; });
    const uint32_t least_count = kMaxEngines / uint32_t(std::max<std::ptrdiff_t>(1, whole));
    std::vector<Band> bands;
    for (size_t i = 0; i < readings.size(); ++i)
        add_bands(readings[i], i, least_count, bands);
    std::erase_if(bands, [&](const Band& band) {
        return readings[band.reading].only_where_dark && !has_dark_area(readings[0].image, band);
    });
    // The largest bands first, so that none is left to run alone at the end.
    std::stable_sort(bands.begin(), bands.end(), [&](const Band& a, const Band& b) {
        return uint64_t(a.end - a.first) * readings[a.reading].image.width >
               uint64_t(b.end - b.first) * readings[b.reading].image.width;
    });

    std::vector<std::vector<RecognisedLine>> found(bands.size());
    std::atomic<bool> no_data{false}, failed{false};
    run_tasks(std::clamp<unsigned>(threads, 1u, unsigned(bands.size())), bands.size(),
              [&](size_t i, unsigned) {
                  if (cancel.load() || no_data.load() || failed.load()) return;
                  keep_openmp_on_this_thread();
                  EnginePool::Engine api = readings[bands[i].reading].engines->take();
                  if (!api) {
                      no_data.store(true);
                      return;
                  }
                  if (!read_band(*api, readings[bands[i].reading], bands[i], cancel, found[i]))
                      failed.store(true);
              });
    if (cancel.load()) return {DetectionOutcome::Cancelled, {}, {}};
    if (no_data.load()) return {DetectionOutcome::NoLanguageData, kOcrLanguages, {}};
    if (failed.load()) return {DetectionOutcome::Failed, "the text recogniser stopped", {}};
    RecognisedPage page;
    for (std::vector<RecognisedLine>& lines : found)
        for (RecognisedLine& line : lines)
            page.lines.push_back(std::move(line));
    return page;
}

GreyImage doubled(const GreyImage& grey) {
    GreyImage out;
    out.width = grey.width * 2;
    out.height = grey.height * 2;
    out.pixels.resize(size_t(out.width) * out.height);
    for (uint32_t y = 0; y < out.height; ++y) {
        // Bilinear between the source pixels' centres.
        const double fy = std::clamp((y + 0.5) / 2 - 0.5, 0.0, double(grey.height - 1));
        const uint32_t y0 = uint32_t(fy), y1 = std::min(y0 + 1, grey.height - 1);
        const double wy = fy - y0;
        const uint8_t* r0 = grey.pixels.data() + size_t(y0) * grey.width;
        const uint8_t* r1 = grey.pixels.data() + size_t(y1) * grey.width;
        uint8_t* dst = out.pixels.data() + size_t(y) * out.width;
        for (uint32_t x = 0; x < out.width; ++x) {
            const double fx = std::clamp((x + 0.5) / 2 - 0.5, 0.0, double(grey.width - 1));
            const uint32_t x0 = uint32_t(fx), x1 = std::min(x0 + 1, grey.width - 1);
            const double wx = fx - x0;
            const double top = r0[x0] * (1 - wx) + r0[x1] * wx;
            const double bottom = r1[x0] * (1 - wx) + r1[x1] * wx;
            dst[x] = uint8_t(std::lround(top * (1 - wy) + bottom * wy));
        }
    }
    return out;
}

}  // namespace

GreyImage local_contrast(const GreyImage& grey, uint32_t radius) {
    GreyImage out{grey.width, grey.height, {}};
    if (grey.width == 0 || grey.height == 0) return out;
    const uint32_t w = grey.width, h = grey.height;
    out.pixels.resize(grey.pixels.size());
    // Sums over the rows above and to the left, one row and column of zeros in front.
    const size_t stride = size_t(w) + 1;
    std::vector<uint32_t> sums(stride * (size_t(h) + 1), 0);
    for (uint32_t y = 0; y < h; ++y) {
        uint32_t row = 0;
        for (uint32_t x = 0; x < w; ++x) {
            row += grey.pixels[size_t(y) * w + x];
            sums[(y + 1) * stride + x + 1] = sums[y * stride + x + 1] + row;
        }
    }
    // The local mean, kept in `out` for the moment.
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t y0 = y > radius ? y - radius : 0;
        const uint32_t y1 = std::min(h, y + radius + 1);
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t x0 = x > radius ? x - radius : 0;
            const uint32_t x1 = std::min(w, x + radius + 1);
            const uint32_t sum = sums[y1 * stride + x1] - sums[y0 * stride + x1] -
                                 sums[y1 * stride + x0] + sums[y0 * stride + x0];
            const uint32_t count = (y1 - y0) * (x1 - x0);
            out.pixels[size_t(y) * w + x] = uint8_t((sum + count / 2) / count);
        }
    }
    // Which way the ink goes, block by block: the background is most of a block, so where more
    // pixels are lighter than their neighbourhood than darker, the ink is the darker part.
    const uint32_t block = std::max<uint32_t>(8, radius);
    const uint32_t bw = (w + block - 1) / block, bh = (h + block - 1) / block;
    std::vector<int32_t> votes(size_t(bw) * bh, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const int d = int(grey.pixels[size_t(y) * w + x]) - int(out.pixels[size_t(y) * w + x]);
            if (d > 8 || d < -8) votes[size_t(y / block) * bw + x / block] += d > 0 ? 1 : -1;
        }
    std::vector<uint8_t> dark_ink(votes.size());
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) {
            int64_t sum = 0;
            for (uint32_t ny = by > 0 ? by - 1 : 0; ny <= std::min(bh - 1, by + 1); ++ny)
                for (uint32_t nx = bx > 0 ? bx - 1 : 0; nx <= std::min(bw - 1, bx + 1); ++nx)
                    sum += votes[size_t(ny) * bw + nx];
            dark_ink[size_t(by) * bw + bx] = sum >= 0;
        }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const size_t at = size_t(y) * w + x;
            const int d = int(grey.pixels[at]) - int(out.pixels[at]);
            const int ink = dark_ink[size_t(y / block) * bw + x / block] ? -d : d;
            // Tripled: a glyph's ink differs from the local mean by about half its contrast, and
            // less in a shadow.
            out.pixels[at] = uint8_t(255 - std::clamp(3 * ink, 0, 255));
        }
    return out;
}

RecognisedPage recognise_text(const RgbaImage& picture, const CancelFlag& cancel) {
    if (picture.width == 0 || picture.height == 0) return {};
    try {
        const uint32_t longer = std::max(picture.width, picture.height);
        const uint32_t target = std::min(longer, kOcrMaxLongerSide);
        std::vector<Reading> readings;
        readings.reserve(4);  // `plain` below stays where it is
        readings.push_back({make_grey_copy(picture, target), grey_copy_scale(picture, target)});
        if (cancel.load()) return {DetectionOutcome::Cancelled, {}, {}};
        const GreyImage& plain = readings[0].image;
        // The neighbourhood spans a few lines of screen text: inside a chat bubble its mean
        // is the bubble's colour.
        const uint32_t radius = std::max<uint32_t>(12, std::max(plain.width, plain.height) / 160);
        // Small pictures are read whole this way too (it also finds table cells the plain
        // reading leaves); on large ones only the bands with dark areas.
        readings.push_back({local_contrast(plain, radius), readings[0].scale, 0, 0,
                            &EnginePool::horizontal(), tesseract::PSM_AUTO,
                            uint64_t(picture.width) * picture.height > kWholeContrastMaxArea});
        if (longer <= kEnlargedReadingMaxSide)
            readings.push_back({doubled(plain), readings[0].scale * 2});
        if (uint64_t(picture.width) * picture.height <= kSingleBlockMaxArea)
            readings.push_back({plain, readings[0].scale, 0, 0, &EnginePool::horizontal(),
                                tesseract::PSM_SINGLE_BLOCK});
        if (cancel.load()) return {DetectionOutcome::Cancelled, {}, {}};
        const unsigned threads = std::min(usable_cores(), kMaxEngines);
        RecognisedPage page = read_all(readings, threads, cancel);
        if (page.outcome != DetectionOutcome::Found) return page;

        // Columns of vertical Japanese: the horizontal model finds their shape but misreads
        // them. The part of the page that holds them is read again with the vertical model.
        PixelRect columns;
        for (const RecognisedLine& line : page.lines)
            if (line.box.height() >= 3 * line.box.width() && line.symbols.size() >= 3)
                columns = united(columns, line.box);
        if (!columns.empty() && EnginePool::vertical().available() && !cancel.load()) {
            const int32_t margin = std::max(columns.width(), columns.height()) / 8;
            const PixelRect part =
                intersected({columns.x0 - margin, columns.y0 - margin, columns.x1 + margin,
                             columns.y1 + margin},
                            {0, 0, int32_t(picture.width), int32_t(picture.height)});
            const double scale = readings[0].scale;
            const uint32_t x0 = uint32_t(part.x0 * scale), y0 = uint32_t(part.y0 * scale);
            const uint32_t x1 = std::min(plain.width, uint32_t(std::ceil(part.x1 * scale)));
            const uint32_t y1 = std::min(plain.height, uint32_t(std::ceil(part.y1 * scale)));
            if (x1 <= x0 || y1 <= y0) return page;
            Reading vertical{{x1 - x0, y1 - y0, {}}, scale, x0, y0, &EnginePool::vertical()};
            vertical.image.pixels.reserve(size_t(vertical.image.width) * vertical.image.height);
            for (uint32_t y = y0; y < y1; ++y) {
                const uint8_t* row = plain.pixels.data() + size_t(y) * plain.width;
                vertical.image.pixels.insert(vertical.image.pixels.end(), row + x0, row + x1);
            }
            RecognisedPage more = read_all({std::move(vertical)}, threads, cancel);
            if (more.outcome == DetectionOutcome::Cancelled) return more;
            for (RecognisedLine& line : more.lines)
                page.lines.push_back(std::move(line));
        }
        return page;
    } catch (const std::bad_alloc&) {
        return {DetectionOutcome::OutOfMemory, {}, {}};
    }
}

RecognisedPage recognise_text_once(const RgbaImage& picture, const CancelFlag& cancel) {
    if (picture.width == 0 || picture.height == 0) return {};
    try {
        const uint32_t target =
            std::min(std::max(picture.width, picture.height), kOcrMaxLongerSide);
        const Reading reading{make_grey_copy(picture, target), grey_copy_scale(picture, target)};
        keep_openmp_on_this_thread();
        const std::unique_ptr<tesseract::TessBaseAPI> api = new_engine(kOcrLanguages);
        if (!api) return {DetectionOutcome::NoLanguageData, kOcrLanguages, {}};
        const Band whole{0, 0, reading.image.height, 0, reading.image.height};
        RecognisedPage page;
        if (!read_band(*api, reading, whole, cancel, page.lines))
            return {DetectionOutcome::Failed, "the text recogniser stopped", {}};
        if (cancel.load()) return {DetectionOutcome::Cancelled, {}, {}};
        return page;
    } catch (const std::bad_alloc&) {
        return {DetectionOutcome::OutOfMemory, {}, {}};
    }
}

}  // namespace pixveil
