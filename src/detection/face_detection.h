// Finding faces to suggest for hiding.
#pragma once

#include "detection/detection_result.h"
#include "editing/rgba_image.h"

namespace pixveil {

// The longest side of the copy the face finder looks at: larger pictures are reduced to it.
// The finder's smallest face is about 80 pixels across, so at this size it finds faces down
// to 1/40 of the picture's longer side.
inline constexpr uint32_t kFaceSearchLongerSide = 3200;

// Smaller pictures are enlarged at most this many times: a face of 24 pixels becomes one the
// finder sees, while a larger enlargement blurs faces of 30 to 60 pixels so far that the
// finder misses them.
inline constexpr uint32_t kFaceSearchMaxEnlargement = 4;

// The longer side of the copy searched for a picture whose longer side is `longer_side`.
uint32_t face_search_longer_side(uint32_t longer_side);

// Every frontal face in the picture, as a box in picture pixels that covers the face with a
// margin for the hair and the chin, clipped to the picture. The cancel flag is read between
// the stages; a cancelled search reports Cancelled and no boxes.
DetectionResult detect_faces(const RgbaImage& picture, const CancelFlag& cancel);

}  // namespace pixveil
