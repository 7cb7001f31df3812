// Saving a picture opened from a JPEG as a JPEG again without re-compressing what nobody
// marked: every MCU (the smallest group of 8 x 8 blocks of all components, 8 to 32 pixels a
// side) that the edit layer leaves wholly transparent keeps the opened file's DCT coefficients
// exactly; every MCU that the layer covers anywhere, a touched MCU, is coded afresh from the
// composed pixels of that MCU alone, with the file's own quantisation tables and sampling. A
// touched MCU's coefficients therefore carry nothing of the opened file inside it but what the
// composed picture shows.
//
// A decoder gives the opened file's pixels again wherever the MCUs are kept, except where it
// smooths subsampled colour across an MCU border (libjpeg's default "fancy" upsampling): there
// the one pixel row or column of a kept MCU next to a touched MCU, in the subsampled direction,
// may change by the rounding of the neighbouring colour sample. With 4:4:4 colour, grey files
// or plain replicating upsampling the decode is exact everywhere outside the touched MCUs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "editing/edit_layer.h"
#include "fileio/composed_bands.h"
#include "fileio/progress_sink.h"

namespace pixveil {

// The bytes of an opened JPEG file, kept beside its picture while the picture is the file's
// decode as it stands (no turn applied, no other source).
using OriginalJpeg = std::shared_ptr<const std::vector<uint8_t>>;

// Which MCUs of a picture the edit layer touches: a columns x rows grid of MCUs of
// mcu_width x mcu_height pixels, row-major, the last column and row cut by the picture's edge.
struct TouchedMcus {
    uint32_t mcu_width = 0;
    uint32_t mcu_height = 0;
    uint32_t columns = 0;
    uint32_t rows = 0;
    std::vector<uint8_t> touched;  // 1 where a pixel of the MCU has layer alpha != 0

    bool at(uint32_t column, uint32_t row) const {
        return touched[size_t(row) * columns + column] != 0;
    }
};

// The MCUs of mcu_width x mcu_height pixels that some pixel of `layer` with alpha != 0 lies in.
TouchedMcus touched_mcus(const EditLayer& layer, uint32_t mcu_width, uint32_t mcu_height);

// The JPEG file of `picture` (the source composed with its edit layer, as the save composes
// it) that keeps `original`'s coefficients outside the touched MCUs, as described above. Nothing
// when that cannot be done: `original` is no 8-bit grey, YCbCr or RGB JPEG of the picture's size
// that libjpeg reads whole, or libjpeg fails on the way; the caller then encodes as usual.
// Reports into `progress`. Memory running out throws std::bad_alloc as elsewhere.
std::optional<std::vector<uint8_t>> encode_kept_jpeg(std::span<const uint8_t> original,
                                                     const ComposedBands& picture,
                                                     ProgressSpan progress = {});

}  // namespace pixveil
