// Faces through dlib's frontal face detector (a HOG sliding-window detector that needs no
// model file), run on a luminance copy: large photos reduced to a longer side of
// kFaceSearchLongerSide pixels (a fixed cost), small ones enlarged at most
// kFaceSearchMaxEnlargement times, so that their small faces stay findable.
// The detector's five filters search the copy's HOG pyramid on threads of their own.
#include "detection/face_detection.h"

#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "detection/face_scan.h"
#include "detection/grey_image.h"
#include "editing/task_pool.h"
#include "editing/usable_cores.h"
#include "fileio/escaped_text.h"

namespace pixveil {

namespace {

// Detections scoring below this are mostly round badges and textures rather than faces: the
// portrait's mission badge scores below it, the faces of dlib's example photos (37 pixels and
// up) above.
constexpr double kScoreThreshold = 0.0;

}  // namespace

// A view of our grey copy as a dlib image, so the detector reads it without another copy. The
// functions beside it are dlib's generic image interface, found by argument-dependent lookup.
namespace dlib_view {
struct GreyView {
    const GreyImage* image;
};
inline long num_rows(const GreyView& v) {
    return long(v.image->height);
}
inline long num_columns(const GreyView& v) {
    return long(v.image->width);
}
inline const void* image_data(const GreyView& v) {
    return v.image->pixels.data();
}
inline long width_step(const GreyView& v) {
    return long(v.image->width);
}
}  // namespace dlib_view

}  // namespace pixveil

namespace dlib {
template <>
struct image_traits<pixveil::dlib_view::GreyView> {
    typedef unsigned char pixel_type;
};
}  // namespace dlib

namespace pixveil {

namespace {

// Reading dlib's model (its text form, built into the library) takes about 0.3 s: once per
// process is enough. Searches share it read-only; each gets a scanner of its own.
const dlib::frontal_face_detector& face_model() {
    static const dlib::frontal_face_detector model = dlib::get_frontal_face_detector();
    return model;
}

}  // namespace

std::vector<FaceHit> scan_for_faces(const GreyImage& grey, double adjust_threshold,
                                    unsigned threads) {
    const dlib::frontal_face_detector& model = face_model();
    dlib::frontal_face_detector::image_scanner_type scanner;
    scanner.copy_configuration(model.get_scanner());
    scanner.load(dlib_view::GreyView{&grey});

    // object_detector::operator() runs its filters one after the other over the loaded
    // pyramid; detect() only reads it, so here each filter is a task of its own.
    const unsigned long filters = model.num_detectors();
    std::vector<std::vector<std::pair<double, dlib::rectangle>>> found(filters);
    std::vector<double> thresholds(filters);
    run_tasks(std::clamp<unsigned>(threads, 1u, unsigned(filters)), filters,
              [&](size_t i, unsigned) {
                  const auto& weights = model.get_w(i);
                  thresholds[i] = weights(scanner.get_num_dimensions());
                  scanner.detect(scanner.build_fhog_filterbank(weights), found[i],
                                 thresholds[i] + adjust_threshold);
              });

    // Merged as object_detector::operator() merges them: the hits in filter order, sorted by
    // confidence through the same call, then each kept unless it overlaps one kept before.
    std::vector<dlib::rect_detection> all;
    for (unsigned long i = 0; i < filters; ++i)
        for (const auto& [score, rect] : found[i])
            all.push_back({score - thresholds[i], i, rect});
    if (filters > 1) std::sort(all.rbegin(), all.rend());
    const dlib::test_box_overlap overlaps = model.get_overlap_tester();
    std::vector<FaceHit> hits;
    std::vector<dlib::rectangle> kept;
    for (const dlib::rect_detection& d : all) {
        if (std::any_of(kept.begin(), kept.end(),
                        [&](const dlib::rectangle& k) { return overlaps(k, d.rect); }))
            continue;
        kept.push_back(d.rect);
        hits.push_back({d.rect.left(), d.rect.top(), d.rect.right(), d.rect.bottom(),
                        d.detection_confidence, d.weight_index});
    }
    return hits;
}

std::vector<FaceHit> dlib_face_hits(const GreyImage& grey, double adjust_threshold) {
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    std::vector<dlib::rect_detection> found;
    detector(dlib_view::GreyView{&grey}, found, adjust_threshold);
    std::vector<FaceHit> hits;
    for (const dlib::rect_detection& d : found)
        hits.push_back({d.rect.left(), d.rect.top(), d.rect.right(), d.rect.bottom(),
                        d.detection_confidence, d.weight_index});
    return hits;
}

uint32_t face_search_longer_side(uint32_t longer_side) {
    return uint32_t(std::min<uint64_t>(kFaceSearchLongerSide,
                                       uint64_t(longer_side) * kFaceSearchMaxEnlargement));
}

DetectionResult detect_faces(const RgbaImage& picture, const CancelFlag& cancel) {
    DetectionResult result;
    if (picture.width == 0 || picture.height == 0) return result;
    try {
        const uint32_t side = face_search_longer_side(std::max(picture.width, picture.height));
        const GreyImage grey = make_grey_copy(picture, side);
        const double scale = grey_copy_scale(picture, side);
        if (cancel.load()) return {DetectionOutcome::Cancelled, {}, {}};

        const std::vector<FaceHit> found = scan_for_faces(grey, kScoreThreshold, usable_cores());
        if (cancel.load()) return {DetectionOutcome::Cancelled, {}, {}};

        const PixelRect whole{0, 0, int32_t(picture.width), int32_t(picture.height)};
        for (const FaceHit& face : found) {
            // Back to picture pixels, widened so the box takes in the forehead, the hair line
            // and the chin that the detector's tight box leaves out.
            const double x0 = face.left / scale, x1 = (face.right + 1) / scale;
            const double y0 = face.top / scale, y1 = (face.bottom + 1) / scale;
            const double w = x1 - x0, h = y1 - y0;
            const PixelRect box{
                int32_t(std::floor(x0 - 0.25 * w)), int32_t(std::floor(y0 - 0.3 * h)),
                int32_t(std::ceil(x1 + 0.25 * w)), int32_t(std::ceil(y1 + 0.25 * h))};
            const PixelRect clipped = intersected(box, whole);
            if (!clipped.empty()) result.boxes.push_back(clipped);
        }
        std::sort(result.boxes.begin(), result.boxes.end(),
                  [](const PixelRect& a, const PixelRect& b) {
                      return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0;
                  });
    } catch (const std::bad_alloc&) {
        return {DetectionOutcome::OutOfMemory, {}, {}};
    } catch (const std::exception& error) {
        return {DetectionOutcome::Failed, {}, escaped_text(error.what())};
    }
    return result;
}

}  // namespace pixveil
