// Helpers of the detection tests: fixture pictures and box overlap.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editing/pixel_geometry.h"
#include "editing/rgba_image.h"
#include "fileio/image_codec.h"

namespace pixveil {

// Loads the pictures for the detection tests and compares boxes, both comparisons building on
// intersected. A picture that cannot be decoded is recorded as a failure but comes back as an
// empty image, so the calling test runs on.
inline RgbaImage detection_fixture(const std::string& name) {
    const auto path = std::filesystem::path(PIXVEIL_FIXTURES_DIR) / "detection" / name;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    std::string error;
    auto image = decode_image(bytes, "png", error);
    if (!image) ADD_FAILURE() << "cannot read test fixture " << path << ": " << error;
    return image ? *image : RgbaImage{};
}

// Intersection over union of two boxes, 0..1.
inline double overlap(const PixelRect& a, const PixelRect& b) {
    const PixelRect both = intersected(a, b);
    const double inter = double(both.width()) * both.height();
    // The shared area is counted in both boxes, so it is taken off once: two 10 x 10 boxes sharing
    // 5 x 10 give 50 / 150, a third.
    const double uni = double(a.width()) * a.height() + double(b.width()) * b.height() - inter;
    return uni > 0 ? inter / uni : 0.0;
}

inline bool contains(const PixelRect& outer, const PixelRect& inner) {
    return intersected(outer, inner) == inner;
}

}  // namespace pixveil
