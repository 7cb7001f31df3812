// Faces through dlib's frontal face detector (a HOG sliding-window detector that needs no
// model file), run on a luminance copy scaled so that the longer side is
// kFaceSearchLongerSide pixels: large photos cost a fixed amount, small faces stay findable.
#include "detection/face_detection.h"

#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "detection/grey_image.h"

namespace pixveil {

namespace {

// Detections scoring below this are mostly round badges and textures rather than faces; the
// faces of our fixtures score 0.5 and more.
constexpr double kScoreThreshold = 0.2;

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

DetectionResult detect_faces(const RgbaImage& picture, const CancelFlag& cancel) {
    DetectionResult result;
    if (picture.width == 0 || picture.height == 0) return result;
    try {
        const GreyImage grey = make_grey_copy(picture, kFaceSearchLongerSide);
        const double scale = grey_copy_scale(picture, kFaceSearchLongerSide);
        if (cancel.load()) return {DetectionOutcome::Cancelled, {}, {}};

        dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
        std::vector<dlib::rect_detection> found;
        const dlib_view::GreyView view{&grey};
        detector(view, found, kScoreThreshold);
        if (cancel.load()) return {DetectionOutcome::Cancelled, {}, {}};

        const PixelRect whole{0, 0, int32_t(picture.width), int32_t(picture.height)};
        for (const dlib::rect_detection& face : found) {
            // Back to picture pixels, widened so the box takes in the forehead, the hair line
            // and the chin that the detector's tight box leaves out.
            const double x0 = face.rect.left() / scale, x1 = (face.rect.right() + 1) / scale;
            const double y0 = face.rect.top() / scale, y1 = (face.rect.bottom() + 1) / scale;
            const double w = x1 - x0, h = y1 - y0;
            const PixelRect box{int32_t(std::floor(x0 - 0.2 * w)),
                                int32_t(std::floor(y0 - 0.3 * h)), int32_t(std::ceil(x1 + 0.2 * w)),
                                int32_t(std::ceil(y1 + 0.15 * h))};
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
        return {DetectionOutcome::Failed, {}, error.what()};
    }
    return result;
}

}  // namespace pixveil
