// Finding faces to suggest for hiding.
#pragma once

#include "detection/detection_result.h"
#include "editing/rgba_image.h"

namespace pixveil {

// The longer side of the copy the face finder looks at. Its smallest face is about 80 pixels
// across, so at this size it finds faces down to 1/40 of the picture's longer side.
inline constexpr uint32_t kFaceSearchLongerSide = 3200;

// Every frontal face in the picture, as a box in picture pixels that covers the face with a
// margin for the hair and the chin, clipped to the picture. The cancel flag is read between
// the stages; a cancelled search reports Cancelled and no boxes.
DetectionResult detect_faces(const RgbaImage& picture, const CancelFlag& cancel);

}  // namespace pixveil
