// Text with positions through Tesseract's LSTM engine, fed a luminance copy of the picture.
#include "detection/text_recognition.h"

#include <dlfcn.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "detection/grey_image.h"

namespace pixveil {

namespace {

// Pictures larger than this are read from a shrunk copy: the OCR's time grows with the area,
// and text small enough to vanish at this size is not legible in a shared photo either.
constexpr uint32_t kOcrMaxLongerSide = 4096;

PixelRect to_picture(int x0, int y0, int x1, int y1, double scale) {
    return {int32_t(std::floor(x0 / scale)), int32_t(std::floor(y0 / scale)),
            int32_t(std::ceil(x1 / scale)), int32_t(std::ceil(y1 / scale))};
}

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

}  // namespace

RecognisedPage recognise_text(const RgbaImage& picture, const CancelFlag& cancel) {
    RecognisedPage page;
    if (picture.width == 0 || picture.height == 0) return page;
    try {
        const uint32_t longer = std::max(picture.width, picture.height);
        const uint32_t target = std::min(longer, kOcrMaxLongerSide);
        const GreyImage grey = make_grey_copy(picture, target);
        const double scale = grey_copy_scale(picture, target);
        if (cancel.load()) return {DetectionOutcome::Cancelled, {}, {}};

        keep_openmp_on_this_thread();
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        // Tesseract reports its progress and guesses on stderr unless told where else to.
        api->SetVariable("debug_file", "/dev/null");
        if (api->Init(nullptr, kOcrLanguages, tesseract::OEM_LSTM_ONLY) != 0)
            return {DetectionOutcome::NoLanguageData, kOcrLanguages, {}};
        api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
        api->SetImage(grey.pixels.data(), int(grey.width), int(grey.height), 1, int(grey.width));
        api->SetSourceResolution(96);

        tesseract::ETEXT_DESC monitor;
        monitor.cancel = cancel_requested;
        monitor.cancel_this = const_cast<CancelFlag*>(&cancel);
        const int status = api->Recognize(&monitor);
        if (cancel.load()) return {DetectionOutcome::Cancelled, {}, {}};
        if (status != 0) return {DetectionOutcome::Failed, "the text recogniser stopped", {}};

        std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
        if (!it) return page;
        do {
            if (it->Empty(tesseract::RIL_SYMBOL)) continue;
            if (page.lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                int x0, y0, x1, y1;
                RecognisedLine line{};
                if (it->BoundingBox(tesseract::RIL_TEXTLINE, &x0, &y0, &x1, &y1))
                    line.box = to_picture(x0, y0, x1, y1, scale);
                line.confidence = it->Confidence(tesseract::RIL_TEXTLINE);
                page.lines.push_back(std::move(line));
            }
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
            int x0, y0, x1, y1;
            if (!text || !it->BoundingBox(tesseract::RIL_SYMBOL, &x0, &y0, &x1, &y1)) continue;
            page.lines.back().symbols.push_back({text.get(), to_picture(x0, y0, x1, y1, scale)});
        } while (it->Next(tesseract::RIL_SYMBOL));
        api->End();
    } catch (const std::bad_alloc&) {
        return {DetectionOutcome::OutOfMemory, {}, {}};
    }
    return page;
}

}  // namespace pixveil
