// The sliding-window part of the face finder: dlib's frontal face detector over a grey copy,
// its filters spread over threads. Apart from face_detection.cpp, only tests use it directly.
#pragma once

#include <cstdint>
#include <vector>

#include "detection/grey_image.h"

namespace pixveil {

// One detection in the grey copy's pixels (dlib's inclusive corners), with dlib's confidence
// and the index of the detector's filter that found it.
struct FaceHit {
    long left = 0, top = 0, right = 0, bottom = 0;
    double confidence = 0;
    unsigned long filter = 0;
    bool operator==(const FaceHit&) const = default;
};

// What dlib's frontal_face_detector(grey, hits, adjust_threshold) gives, hit for hit and in
// its order: the HOG pyramid is made once, the detector's filters (one per head pose) search
// it on up to `threads` threads, and their hits are merged as dlib merges them (sorted by
// confidence, non-maximum suppression in that order). The detector's model is read once per
// process. Throws std::bad_alloc when memory runs out.
std::vector<FaceHit> scan_for_faces(const GreyImage& grey, double adjust_threshold,
                                    unsigned threads);

// dlib's frontal_face_detector itself, run as it comes (on the calling thread), on `grey`: the
// reference the tests hold scan_for_faces to. Compiled optimised with the finder (dlib's
// templates unoptimised take minutes for one search).
std::vector<FaceHit> dlib_face_hits(const GreyImage& grey, double adjust_threshold);

}  // namespace pixveil
