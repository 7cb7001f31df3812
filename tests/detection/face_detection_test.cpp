// Face suggestions: a portrait, groups made of the same face at the smallest sizes promised
// (1/40 of a large picture's longer side, 24 pixels in a small one) and larger, and pictures
// without faces; and the scan spread over threads against dlib's own detector.
#include "detection/face_detection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "detection/face_scan.h"
#include "detection/grey_image.h"
#include "detection_test_support.h"

namespace pixveil {
namespace {

// The portrait's face, marked by hand: brows to chin, ear to ear.
const PixelRect kPortraitFace{180, 80, 268, 176};

// Pastes src scaled by `scale` (bilinear) with its top-left at (x, y).
void paste_scaled(RgbaImage& dst, const RgbaImage& src, PixelRect from, double scale, int32_t x,
                  int32_t y) {
    const int32_t w = int32_t(std::lround(from.width() * scale));
    const int32_t h = int32_t(std::lround(from.height() * scale));
    for (int32_t dy = 0; dy < h; ++dy)
        for (int32_t dx = 0; dx < w; ++dx) {
            const double sx = std::clamp(from.x0 + (dx + 0.5) / scale - 0.5, double(from.x0),
                                         double(from.x1 - 2));
            const double sy = std::clamp(from.y0 + (dy + 0.5) / scale - 0.5, double(from.y0),
                                         double(from.y1 - 2));
            const auto ix = uint32_t(sx), iy = uint32_t(sy);
            const double fx = sx - ix, fy = sy - iy;
            for (int c = 0; c < 4; ++c) {
                auto at = [&](uint32_t px, uint32_t py) {
                    return src.pixels[src.offset(px, py) + c];
                };
                const double v = (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
                                 (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
                dst.pixels[dst.offset(uint32_t(x + dx), uint32_t(y + dy)) + c] =
                    uint8_t(std::lround(v));
            }
        }
}

RgbaImage plain_background(uint32_t width, uint32_t height) {
    RgbaImage image = make_blank_image(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[image.offset(x, y)];
            p[0] = uint8_t(120 + (x * 40) / width);
            p[1] = uint8_t(130 + (y * 40) / height);
            p[2] = 150;
            p[3] = 255;
        }
    return image;
}

PixelRect scaled_box(PixelRect box, PixelRect from, double scale, int32_t x, int32_t y) {
    return {x + int32_t((box.x0 - from.x0) * scale), y + int32_t((box.y0 - from.y0) * scale),
            x + int32_t((box.x1 - from.x0) * scale), y + int32_t((box.y1 - from.y0) * scale)};
}

TEST(FaceDetection, ThePortraitsFaceIsCoveredAndTheBadgeIsNot) {
    const RgbaImage portrait = detection_fixture("astronaut.png");
    CancelFlag never{false};
    const DetectionResult result = detect_faces(portrait, never);
    ASSERT_EQ(result.outcome, DetectionOutcome::Found);
    // One face; the round mission badge on the suit is not taken for one.
    ASSERT_EQ(result.boxes.size(), 1u);
    EXPECT_TRUE(contains(result.boxes[0], kPortraitFace));
    EXPECT_LT(result.boxes[0].width(), 2 * kPortraitFace.width()) << "box much wider than the face";
}

// The portrait's head pasted three times into a 4000 x 2667 picture, its face 1/40, 1/20 and
// 1/10 of the longer side wide; `faces` gets the faces' boxes.
RgbaImage group_picture(std::vector<PixelRect>* faces = nullptr) {
    const RgbaImage portrait = detection_fixture("astronaut.png");
    const PixelRect head{130, 20, 320, 220};
    RgbaImage group = plain_background(4000, 2667);
    struct Placed {
        int32_t face_width;  // as a share of the picture's longer side: 1/40, 1/20, 1/10
        int32_t x, y;
    } placed[] = {{100, 300, 300}, {200, 1500, 900}, {400, 2800, 1200}};
    for (const Placed& p : placed) {
        const double scale = double(p.face_width) / kPortraitFace.width();
        paste_scaled(group, portrait, head, scale, p.x, p.y);
        if (faces) faces->push_back(scaled_box(kPortraitFace, head, scale, p.x, p.y));
    }
    return group;
}

// The finder finds faces in `group`, one box for each expected face and a box over each.
void expect_faces_found(const RgbaImage& group, const std::vector<PixelRect>& expected) {
    CancelFlag never{false};
    const DetectionResult result = detect_faces(group, never);
    ASSERT_EQ(result.outcome, DetectionOutcome::Found);
    EXPECT_EQ(result.boxes.size(), expected.size());
    for (const PixelRect& face : expected) {
        bool covered = false;
        for (const PixelRect& box : result.boxes)
            covered = covered || contains(box, face);
        EXPECT_TRUE(covered) << "face " << face.width() << " px wide at " << face.x0 << ","
                             << face.y0 << " not covered";
    }
}

TEST(FaceDetection, FindsFacesFromAFortiethOfTheLongerSideUp) {
    std::vector<PixelRect> expected;
    const RgbaImage group = group_picture(&expected);
    ASSERT_NO_FATAL_FAILURE(expect_faces_found(group, expected));
}

// A small picture is enlarged only so far that its faces of 24 to 60 pixels stay sharp enough
// for the finder (enlarged to the large pictures' 3200 pixels, the 40 px face was lost).
TEST(FaceDetection, FindsTheSmallFacesOfASmallPicture) {
    const RgbaImage portrait = detection_fixture("astronaut.png");
    const PixelRect head{130, 20, 320, 220};
    RgbaImage group = plain_background(500, 330);
    std::vector<PixelRect> expected;
    struct Placed {
        int32_t face_width, x, y;
    } placed[] = {{24, 30, 40}, {33, 140, 180}, {40, 250, 60}, {60, 370, 150}};
    for (const Placed& p : placed) {
        const double scale = double(p.face_width) / kPortraitFace.width();
        paste_scaled(group, portrait, head, scale, p.x, p.y);
        expected.push_back(scaled_box(kPortraitFace, head, scale, p.x, p.y));
    }
    ASSERT_NO_FATAL_FAILURE(expect_faces_found(group, expected));
    // Never enlarged past 4 times, nor searched above 3200 pixels.
    for (const auto& [longer, searched] : {std::pair<uint32_t, uint32_t>{1, 4},
                                           {500, 2000},
                                           {800, 3200},
                                           {3200, 3200},
                                           {6000, 3200}}) {
        EXPECT_EQ(face_search_longer_side(longer), searched) << longer;
    }
}

TEST(FaceDetection, PicturesWithoutFacesGiveNoSuggestions) {
    CancelFlag never{false};
    struct Case {
        const char* rule;
        RgbaImage picture;
    } cases[] = {
        {"text only", detection_fixture("screenshot.png")},
        {"smooth background", plain_background(800, 600)},
        {"a single pixel", plain_background(1, 1)},
        {"empty", RgbaImage{}},
    };
    for (const Case& c : cases) {
        const DetectionResult result = detect_faces(c.picture, never);
        EXPECT_EQ(result.outcome, DetectionOutcome::Found) << c.rule;
        EXPECT_TRUE(result.boxes.empty()) << c.rule;
    }
}

TEST(FaceDetection, ACancelledSearchFindsNothing) {
    CancelFlag cancelled{true};
    const DetectionResult result = detect_faces(detection_fixture("astronaut.png"), cancelled);
    EXPECT_EQ(result.outcome, DetectionOutcome::Cancelled);
    EXPECT_TRUE(result.boxes.empty());
}

// The threaded scan must give dlib's detector's hits exactly (boxes, confidences, filters and
// order), whatever the number of threads: at the finder's threshold, and with the threshold
// lowered so that many hits of several filters compete in the merge.
TEST(FaceDetection, TheScanOnThreadsGivesExactlyTheHitsOfDlibsDetector) {
    struct Picture {
        const char* name;
        GreyImage grey;
        size_t least_hits_below;  // at the lowered threshold, so that the merge has work
    };
    // Smaller than the finder's copies, to keep the test short (the sanitizer build takes seconds
    // for each search); the scan depends on the size only through the number of pyramid levels.
    const std::vector<Picture> pictures = {
        {"portrait", make_grey_copy(detection_fixture("astronaut.png"), 1600), 10},
        {"portrait, small", make_grey_copy(detection_fixture("astronaut.png"), 300), 0},
    };
    for (const Picture& p : pictures) {
        for (const double adjust : {0.2, -1.2}) {
            const std::vector<FaceHit> expected = dlib_face_hits(p.grey, adjust);
            if (adjust < 0) {
                ASSERT_GE(expected.size(), p.least_hits_below) << p.name;
            }
            for (const unsigned threads : {1u, 2u, 8u}) {
                EXPECT_EQ(scan_for_faces(p.grey, adjust, threads), expected)
                    << p.name << ", threshold adjusted by " << adjust << ", " << threads
                    << " threads";
            }
        }
    }
}

}  // namespace
}  // namespace pixveil
