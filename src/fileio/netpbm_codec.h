// The Netpbm codec: PBM, PGM, PPM (plain and raw) and PAM, read with one small parser that
// accepts any of these kinds, and written as the kind that the extension names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editing/rgba_image.h"

namespace pixveil {

// Reads the first picture of a P1 to P7 stream. On failure the result is empty and `error`
// holds the reason.
std::optional<RgbaImage> decode_netpbm(std::span<const uint8_t> bytes, std::string& error);

// Raw PBM (P4): a pixel is black when its grey value (as encode_pgm computes it) is below 128.
bool encode_pbm(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error);
// Raw PGM (P5), maxval 255: grey = (299 R + 587 G + 114 B + 500) / 1000; alpha dropped.
bool encode_pgm(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error);
// Raw PPM (P6), maxval 255: alpha dropped.
bool encode_ppm(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error);
// PAM (P7), maxval 255, TUPLTYPE RGB_ALPHA: every byte kept.
bool encode_pam(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error);

}  // namespace pixveil
