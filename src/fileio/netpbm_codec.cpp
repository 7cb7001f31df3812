// Netpbm reading and writing with a small strict parser of its own. libnetpbm reads only from
// FILE streams and reports errors by exiting or by a process-wide jump buffer, which does not
// suit decoding untrusted bytes in memory; the formats themselves are simple.
//
// Accepted: P1/P4 (PBM, 1 is black), P2/P5 (PGM), P3/P6 (PPM) and P7 (PAM, depth 1 to 4:
// grey, grey + alpha, RGB, RGB + alpha), maxval 1 to 65535. Samples are scaled to 8 bits with
// rounding; a sample above maxval is an error. Only the first picture of a stream is read.
#include "fileio/netpbm_codec.h"

#include <string_view>

#include "editing/picture_memory.h"
#include "fileio/decode_size_limit.h"
#include "fileio/escaped_text.h"
#include "fileio/sample_scaling.h"

namespace pixveil {

namespace {

// ---------------------------------------------------------------------------------------
// Reading

constexpr const char* kTruncated = "the file ends before the picture is complete";

// A cursor over the caller's bytes, which it borrows and never copies, so they must outlive it.
// The position only moves forward: every parsing function takes the same reader by reference and
// picks up where the previous one stopped, which is how the header parser leaves the raster
// readers at the first raster byte.
class NetpbmReader {
  public:
    explicit NetpbmReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool at_end() const { return position_ >= bytes_.size(); }
    // This and the two below do no bounds check. The position must stay at or before the end, as
    // otherwise the subtraction wraps to a huge size and the length checks built on it would pass.
    size_t remaining() const { return bytes_.size() - position_; }
    const uint8_t* here() const { return bytes_.data() + position_; }
    void advance(size_t n) { position_ += n; }
    // Call only after at_end() has returned false.
    uint8_t peek() const { return bytes_[position_]; }

    static bool is_space(uint8_t c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    // Skips white space and '#' comments, which run to the end of the line.
    void skip_space_and_comments() {
        while (!at_end()) {
            if (peek() == '#') {
                // Stops on the line break without taking it; the outer loop then skips it as
                // ordinary white space.
                while (!at_end() && peek() != '\n' && peek() != '\r')
                    advance(1);
            } else if (is_space(peek())) {
                advance(1);
            } else {
                return;
            }
        }
    }

    // An unsigned decimal number after optional white space and comments. At most `limit`.
    bool read_number(uint32_t limit, uint32_t& value, std::string& error, const char* what) {
        skip_space_and_comments();
        if (at_end()) {
            error = kTruncated;
            return false;
        }
        if (peek() < '0' || peek() > '9') {
            error = std::string("the ") + what + " is not a number";
            return false;
        }
        uint64_t number = 0;
        while (!at_end() && peek() >= '0' && peek() <= '9') {
            number = number * 10 + (peek() - '0');
            // Checked after each digit, so the number is at most `limit` before it is multiplied
            // again. With a 32-bit limit the product stays far inside 64 bits, however many digits
            // the file holds.
            if (number > limit) {
                error = std::string("the ") + what + " is too large";
                return false;
            }
            advance(1);
        }
        value = uint32_t(number);
        return true;
    }

    // A line of the PAM header, without its line break.
    std::string_view read_line() {
        const size_t start = position_;
        while (!at_end() && peek() != '\n')
            advance(1);
        std::string_view line(reinterpret_cast<const char*>(bytes_.data()) + start,
                              position_ - start);
        // The line break is taken but not returned, so after the ENDHDR line the reader stands on
        // the first raster byte. A last line without a break is returned as well.
        if (!at_end()) advance(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

// The defaults matter: a bitmap header states no maximum value and keeps 1, and the PAM parser
// overwrites depth and max_value only when their lines appear.
struct NetpbmHeader {
    char kind = 0;  // '1' to '7'
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t max_value = 1;
    uint32_t depth = 1;  // samples per pixel
};

// Reads key and value lines in any order until ENDHDR, starting after the P7 line. A repeated key
// simply overwrites the earlier value. The ranges of depth and maximum value are checked once the
// loop is over, when all four fields are known to be set.
bool parse_pam_header(NetpbmReader& reader, NetpbmHeader& header, std::string& error) {
    bool have_width = false, have_height = false, have_depth = false, have_max = false;
    for (;;) {
        if (reader.at_end()) {
            error = kTruncated;
            return false;
        }
        std::string_view line = reader.read_line();
        while (!line.empty() && NetpbmReader::is_space(uint8_t(line.front())))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        const size_t key_end = line.find_first_of(" \t");
        const std::string_view key = line.substr(0, key_end);
        // A line with a key alone gets an empty value, which is fine for ENDHDR and turned into an
        // error for the numeric fields below.
        std::string_view value = key_end == std::string_view::npos ? "" : line.substr(key_end);
        while (!value.empty() && NetpbmReader::is_space(uint8_t(value.front())))
            value.remove_prefix(1);
        while (!value.empty() && NetpbmReader::is_space(uint8_t(value.back())))
            value.remove_suffix(1);
        if (key == "ENDHDR") break;
        if (key == "TUPLTYPE") continue;  // the depth says what a tuple holds
        uint32_t* field = nullptr;
        bool* seen = nullptr;
        if (key == "WIDTH") field = &header.width, seen = &have_width;
        if (key == "HEIGHT") field = &header.height, seen = &have_height;
        if (key == "DEPTH") field = &header.depth, seen = &have_depth;
        if (key == "MAXVAL") field = &header.max_value, seen = &have_max;
        if (field == nullptr) {
            // The key comes straight from the file, so it is cut to 40 characters and escaped
            // before it enters the message.
            error = "unknown PAM header line \"" + escaped_text(key.substr(0, 40)) + "\"";
            return false;
        }
        uint64_t number = 0;
        // UINT64_MAX marks an invalid value, so that empty, non-numeric and too large values all
        // end in the one test after the loop.
        if (value.empty()) number = UINT64_MAX;
        for (char c : value) {
            // The size test comes before the multiplication: a number that still fits 32 bits
            // gives at most 4294967295 * 10 + 9, which 64 bits hold, and the next digit or the
            // test after the loop catches the excess.
            if (c < '0' || c > '9' || number > UINT32_MAX) {
                number = UINT64_MAX;
                break;
            }
            number = number * 10 + uint64_t(c - '0');
        }
        if (number > UINT32_MAX) {
            error = "the PAM header value of " + std::string(key) + " is not a valid number";
            return false;
        }
        *field = uint32_t(number);
        *seen = true;
    }
    // The flags are needed because depth and max_value start at 1, so a missing line could not be
    // told from its value.
    if (!have_width || !have_height || !have_depth || !have_max) {
        error = "the PAM header lacks WIDTH, HEIGHT, DEPTH or MAXVAL";
        return false;
    }
    if (header.depth < 1 || header.depth > 4) {
        error = "PAM depth " + std::to_string(header.depth) + " is not supported (1 to 4)";
        return false;
    }
    if (header.max_value < 1 || header.max_value > 65535) {
        error = "the maximum sample value " + std::to_string(header.max_value) +
                " is outside 1 to 65535";
        return false;
    }
    return true;
}

// Fills the header and leaves the reader on the first raster byte for the raw kinds and PAM, or
// directly after the last header number for the plain kinds, whose raster readers skip white space
// themselves.
bool parse_header(NetpbmReader& reader, NetpbmHeader& header, std::string& error) {
    if (reader.remaining() < 2 || reader.here()[0] != 'P' || reader.here()[1] < '1' ||
        reader.here()[1] > '7') {
        error = "not a Netpbm file (no P1 to P7 signature)";
        return false;
    }
    header.kind = char(reader.here()[1]);
    reader.advance(2);
    if (header.kind == '7') {
        if (reader.at_end() || reader.peek() != '\n') {
            if (reader.at_end()) {
                error = kTruncated;
                return false;
            }
            // Accepts a P7 line that ends in a carriage return and line feed or has trailing
            // blanks; whatever else stands on that line is dropped.
            if (reader.peek() == '\r' || reader.peek() == ' ') {
                reader.read_line();
            } else {
                error = "not a Netpbm file (no P1 to P7 signature)";
                return false;
            }
        } else {
            reader.advance(1);
        }
        return parse_pam_header(reader, header, error);
    }
    if (!reader.read_number(UINT32_MAX, header.width, error, "width") ||
        !reader.read_number(UINT32_MAX, header.height, error, "height")) {
        return false;
    }
    const bool bitmap = header.kind == '1' || header.kind == '4';
    header.depth = (header.kind == '3' || header.kind == '6') ? 3 : 1;
    if (!bitmap) {
        // The limit of 65535 keeps every sample within two bytes, which read_raw_samples relies
        // on. Zero is refused separately because read_number has no lower limit.
        if (!reader.read_number(65535, header.max_value, error, "maximum sample value")) {
            return false;
        }
        if (header.max_value == 0) {
            error = "the maximum sample value is 0";
            return false;
        }
    }
    // Raw rasters start after exactly one white-space byte.
    if (header.kind >= '4') {
        if (reader.at_end()) {
            error = kTruncated;
            return false;
        }
        if (!NetpbmReader::is_space(reader.peek())) {
            error = "the header does not end in white space";
            return false;
        }
        // Only one byte may be skipped: raster bytes can have the values of white space or '#',
        // and skipping further would eat pixels.
        reader.advance(1);
    }
    return true;
}

// Writes one pixel from its `depth` samples, already checked against max_value.
void store_pixel(const uint32_t* samples, const NetpbmHeader& header, uint8_t* out) {
    const auto scale = [&](uint32_t v) { return scale_to_8(v, header.max_value); };
    switch (header.depth) {
        case 1:
        case 2:
            out[0] = out[1] = out[2] = scale(samples[0]);
            out[3] = header.depth == 2 ? scale(samples[1]) : 255;
            break;
        default:
            out[0] = scale(samples[0]);
            out[1] = scale(samples[1]);
            out[2] = scale(samples[2]);
            out[3] = header.depth == 4 ? scale(samples[3]) : 255;
            break;
    }
}

void store_bit(bool black, uint8_t* out) {
    out[0] = out[1] = out[2] = black ? 0 : 255;
    out[3] = 255;
}

// Rows are padded to whole bytes, the leftmost pixel in the highest bit. At a width of 10 a row
// takes 2 bytes, and pixel 10 of a wider row sits in byte 1 at shift 7 - 2 = 5. The padding bits
// are ignored.
bool read_raw_bitmap(NetpbmReader& reader, RgbaImage& image, std::string& error) {
    const size_t row_bytes = (size_t(image.width) + 7) / 8;
    // Dividing instead of multiplying keeps the test free of overflow. Passing it covers every
    // row, so the loops below read without further checks.
    if (reader.remaining() / row_bytes < image.height) {
        error = kTruncated;
        return false;
    }
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = reader.here();
        for (uint32_t x = 0; x < image.width; ++x) {
            store_bit((row[x / 8] >> (7 - x % 8)) & 1, image.pixels.data() + image.offset(x, y));
        }
        reader.advance(row_bytes);
    }
    return true;
}

bool read_plain_bitmap(NetpbmReader& reader, RgbaImage& image, std::string& error) {
    // Plain PBM digits need no separators: "0110" is four pixels.
    for (size_t i = 0; i < size_t(image.width) * image.height; ++i) {
        // Runs before every digit, so comments and line breaks may stand anywhere between pixels.
        reader.skip_space_and_comments();
        if (reader.at_end()) {
            error = kTruncated;
            return false;
        }
        const uint8_t c = reader.peek();
        if (c != '0' && c != '1') {
            error = "a plain PBM pixel is neither 0 nor 1";
            return false;
        }
        store_bit(c == '1', image.pixels.data() + i * 4);
        reader.advance(1);
    }
    return true;
}

// Serves raw PGM, raw PPM and PAM alike, since they differ only in depth and sample size. A sample
// takes two bytes as soon as the maximum value exceeds 255.
bool read_raw_samples(NetpbmReader& reader, const NetpbmHeader& header, RgbaImage& image,
                      std::string& error) {
    const size_t sample_bytes = header.max_value > 255 ? 2 : 1;
    const size_t pixel_bytes = sample_bytes * header.depth;
    const size_t pixel_count = size_t(image.width) * image.height;
    // Counts whole pixels by division, as in read_raw_bitmap. From here on `in` walks the raster
    // by itself and the reader is moved once at the end.
    if (reader.remaining() / pixel_bytes < pixel_count) {
        error = kTruncated;
        return false;
    }
    const uint8_t* in = reader.here();
    // With a maximum of 255 no byte can be out of range and scaling would change nothing. Grey
    // pictures take the slower path because their sample has to be spread over three channels.
    if (sample_bytes == 1 && header.max_value == 255 && header.depth >= 3) {
        // The common case (PPM, PAM RGB or RGBA at 8 bits) needs neither checks nor scaling.
        uint8_t* out = image.pixels.data();
        for (size_t i = 0; i < pixel_count; ++i, in += header.depth, out += 4) {
            out[0] = in[0], out[1] = in[1], out[2] = in[2];
            out[3] = header.depth == 4 ? in[3] : 255;
        }
        reader.advance(pixel_count * pixel_bytes);
        return true;
    }
    uint32_t samples[4];
    for (size_t i = 0; i < pixel_count; ++i) {
        for (uint32_t s = 0; s < header.depth; ++s, in += sample_bytes) {
            // Two-byte samples have the high byte first: the bytes 1 and 44 give 1 * 256 + 44 =
            // 300.
            samples[s] = sample_bytes == 2 ? uint32_t(in[0]) << 8 | in[1] : in[0];
            if (samples[s] > header.max_value) {
                error = "a sample is larger than the maximum sample value " +
                        std::to_string(header.max_value);
                return false;
            }
        }
        store_pixel(samples, header, image.pixels.data() + i * 4);
    }
    reader.advance(pixel_count * pixel_bytes);
    return true;
}

bool read_plain_samples(NetpbmReader& reader, const NetpbmHeader& header, RgbaImage& image,
                        std::string& error) {
    uint32_t samples[4];
    for (size_t i = 0; i < size_t(image.width) * image.height; ++i) {
        for (uint32_t s = 0; s < header.depth; ++s) {
            if (!reader.read_number(header.max_value, samples[s], error, "sample value")) {
                // Matches the text that read_number builds from "sample value", to give the same
                // message as the raw reader. The wording here and there must change together;
                // other errors pass through as they are.
                if (error == "the sample value is too large") {
                    error = "a sample is larger than the maximum sample value " +
                            std::to_string(header.max_value);
                }
                return false;
            }
        }
        store_pixel(samples, header, image.pixels.data() + i * 4);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Writing

uint8_t grey_of(const uint8_t* px) {
    // The weights add up to 1000, so white gives 255500 / 1000 = 255 and the result always fits a
    // byte. The 500 rounds to nearest: pure red gives 76745 / 1000 = 76.
    return uint8_t((299u * px[0] + 587u * px[1] + 114u * px[2] + 500u) / 1000u);
}

void append_text(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// `max_value` brings its own line break. A bitmap passes an empty text, so its header ends with
// the break after the height, the single white-space byte that must precede the raster.
std::string size_header(const char* magic, const RgbaImage& image, const char* max_value) {
    return std::string(magic) + "\n" + std::to_string(image.width) + " " +
           std::to_string(image.height) + "\n" + max_value;
}

// The fewest raster bytes a picture of this header can take: raw rasters exactly their size,
// plain ones at least one character per sample (or per pixel of a plain bitmap).
uint64_t least_raster_bytes(const NetpbmHeader& header) {
    // Widened before multiplying, since two 32-bit sides can exceed 32 bits. For the plain kinds
    // the result is only a lower bound, so their readers still check for the end at every pixel or
    // sample.
    const uint64_t pixels = uint64_t(header.width) * header.height;
    switch (header.kind) {
        case '1':
            return pixels;
        case '4':
            return (uint64_t(header.width) + 7) / 8 * header.height;
        case '2':
        case '3':
            return pixels * header.depth;
        default:
            return pixels * header.depth * (header.max_value > 255 ? 2 : 1);
    }
}

}  // namespace

// The steps go from cheap to costly: header, size limit, length of the file, and only then the
// allocation. Whichever step fails has already put its reason in `error`. A picture that fails
// half way is discarded, never returned in part.
std::optional<RgbaImage> decode_netpbm(std::span<const uint8_t> bytes, std::string& error) {
    NetpbmReader reader(bytes);
    NetpbmHeader header;
    if (!parse_header(reader, header, error)) return std::nullopt;
    if (!check_decoded_size(header.width, header.height, error)) return std::nullopt;
    // A header promising more than the rest of the file can hold is refused before the
    // picture is allocated.
    if (reader.remaining() < least_raster_bytes(header)) {
        error = "the file is too short for a picture of " + std::to_string(header.width) + " x " +
                std::to_string(header.height) + " pixels";
        return std::nullopt;
    }
    RgbaImage image{header.width, header.height, {}};
    // The raster readers write by index into the buffer, so it must have its full size, four bytes
    // a pixel, before any of them runs.
    resize_picture_bytes(image.pixels, size_t(image.width) * image.height * 4);
    bool ok = false;
    switch (header.kind) {
        case '1':
            ok = read_plain_bitmap(reader, image, error);
            break;
        case '4':
            ok = read_raw_bitmap(reader, image, error);
            break;
        case '2':
        case '3':
            ok = read_plain_samples(reader, header, image, error);
            break;
        // Kinds 5, 6 and 7: once the header is parsed, a PAM raster reads like any other raw one.
        default:
            ok = read_raw_samples(reader, header, image, error);
            break;
    }
    if (!ok) return std::nullopt;
    return image;
}

// Like the encoders below, appends to `out` and writes its raster from `start`, so bytes already
// there are kept. None of them has a failure to report, hence the unnamed error parameter.
bool encode_pbm(const RgbaImage& image, std::vector<uint8_t>& out, std::string&) {
    append_text(out, size_header("P4", image, ""));
    const size_t row_bytes = (size_t(image.width) + 7) / 8;
    const size_t start = out.size();
    // Zero bits mean white, so only black pixels are set below and the padding at the end of a row
    // stays zero.
    out.resize(start + row_bytes * image.height, 0);
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = out.data() + start + row_bytes * y;
        for (uint32_t x = 0; x < image.width; ++x) {
            if (grey_of(image.pixels.data() + image.offset(x, y)) < 128) {
                // The leftmost pixel goes to the highest bit, mirroring read_raw_bitmap: x = 10
                // sets 0x20 in byte 1.
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
    }
    return true;
}

bool encode_pgm(const RgbaImage& image, std::vector<uint8_t>& out, std::string&) {
    append_text(out, size_header("P5", image, "255\n"));
    const size_t start = out.size();
    const size_t count = size_t(image.width) * image.height;
    out.resize(start + count);
    for (size_t i = 0; i < count; ++i)
        out[start + i] = grey_of(image.pixels.data() + i * 4);
    return true;
}

bool encode_ppm(const RgbaImage& image, std::vector<uint8_t>& out, std::string&) {
    append_text(out, size_header("P6", image, "255\n"));
    const size_t start = out.size();
    const size_t count = size_t(image.width) * image.height;
    // Three bytes a pixel against four in the source, so the two pointers advance at different
    // steps.
    out.resize(start + count * 3);
    uint8_t* dst = out.data() + start;
    for (size_t i = 0; i < count; ++i, dst += 3) {
        const uint8_t* px = image.pixels.data() + i * 4;
        dst[0] = px[0], dst[1] = px[1], dst[2] = px[2];
    }
    return true;
}

bool encode_pam(const RgbaImage& image, std::vector<uint8_t>& out, std::string&) {
    append_text(out, "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " +
                         std::to_string(image.height) +
                         "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
    // The pixel bytes already have the order and packing that the header announces, four samples a
    // pixel without row padding, so they are copied in one piece.
    out.insert(out.end(), image.pixels.begin(), image.pixels.end());
    return true;
}

}  // namespace pixveil
