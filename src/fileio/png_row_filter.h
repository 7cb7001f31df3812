// PNG's row filters for 8-bit RGBA rows, with the adaptive choice of filter per row: each of
// the five filters is tried and the one whose output bytes, read as signed numbers, have the
// smallest sum of magnitudes is kept (the earlier filter on a tie). This is the choice that
// libspng makes, so a row filters to the same bytes whichever of the two encoders writes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixveil {

// Writes the filter type to out[0] and the filtered `row` to out[1..row_bytes]. `previous` is
// the row above, or null for the first row (which then filters against zeros). `row_bytes`
// is a multiple of 4.
void filter_png_row(const uint8_t* row, const uint8_t* previous, size_t row_bytes, uint8_t* out);

}  // namespace pixveil
