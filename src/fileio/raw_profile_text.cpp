// Hex-encoded profile text; see raw_profile_text.h.
#include "fileio/raw_profile_text.h"

#include <cstdio>
#include <cstring>

#include "fileio/photoshop_resources.h"

namespace pixveil {

namespace {

// Converts profiles between hex text and bytes, and tells what the bytes are. read_raw_profile
// decodes the text; raw_profile_content then judges the result by the type in the keyword and, for
// most types, by the opening bytes. raw_profile_may_hold_pictures looks at the keyword alone, so
// it can be asked before anything is decoded. The functions share no state.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits a byte make the 72 digits of a full line.
constexpr size_t kBytesPerLine = 36;

// Folds only A to Z, so the result does not depend on the locale.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool starts_with(std::span<const uint8_t> data, std::string_view prefix) {
    return data.size() >= prefix.size() &&
           std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

// Exif data is a TIFF block: "II" or "MM" gives the byte order, and the number 42 follows in that
// order. The explicit lengths are needed because a string_view made from the bare literal would
// stop at its first zero.
bool looks_like_exif(std::span<const uint8_t> data) {
    if (starts_with(data, std::string_view("Exif\0\0", 6))) data = data.subspan(6);
    return starts_with(data, std::string_view("II\x2A\0", 4)) ||
           starts_with(data, std::string_view("MM\0\x2A", 4));
}

// The namespace that opens an XMP segment of a JPEG file, with its terminating zero.
constexpr std::string_view kXmpSegmentHeader("http://ns.adobe.com/xap/1.0/\0", 29);

}  // namespace

std::optional<RawProfile> read_raw_profile(std::string_view text) {
    if (text.empty() || text[0] != '\n') return std::nullopt;
    // The search starts at 1 to pass over the leading line feed. Two line feeds in a row give an
    // empty name, which is accepted.
    const size_t name_end = text.find('\n', 1);
    if (name_end == std::string_view::npos) return std::nullopt;
    RawProfile profile;
    profile.name = std::string(text.substr(1, name_end - 1));

    size_t pos = name_end + 1;
    while (pos < text.size() && is_space(text[pos]))
        ++pos;
    // The count can never exceed what the text has room for, so it is bounded before it grows.
    uint64_t count = 0;
    const size_t digits_begin = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        count = count * 10 + uint64_t(text[pos] - '0');
        // Each byte needs two digits. In a text of 40 characters the count 100 is refused at its
        // third digit, since 100 exceeds 20; this also keeps `count` from overflowing and the
        // reserve below from asking for too much.
        if (count > text.size() / 2) return std::nullopt;
        ++pos;
    }
    if (pos == digits_begin) return std::nullopt;

    profile.data.reserve(size_t(count));
    // Holds the first digit of a pair, or -1 between pairs. It outlives white space, so "4", a
    // line feed and "d" still give 0x4D.
    int high = -1;
    while (profile.data.size() < count) {
        if (pos >= text.size()) return std::nullopt;
        const char c = text[pos++];
        if (is_space(c)) continue;
        const int value = hex_value(c);
        if (value < 0) return std::nullopt;
        if (high < 0) {
            high = value;
        } else {
            profile.data.push_back(uint8_t(high << 4 | value));
            high = -1;
        }
    }
    return profile;
}

std::string write_raw_profile(const RawProfile& profile) {
    static constexpr char kHex[] = "0123456789abcdef";
    char count[24];
    std::snprintf(count, sizeof count, "%8zu", profile.data.size());
    std::string text = "\n" + profile.name + "\n" + count;
    // Two digits a byte, a line feed before each line and one at the end: 100 bytes add 200 digits
    // and 4 line feeds.
    text.reserve(text.size() + profile.data.size() * 2 + profile.data.size() / kBytesPerLine + 2);
    for (size_t i = 0; i < profile.data.size(); ++i) {
        // The line feed goes before each line, so the first one ends the count line. An empty
        // profile has only the final line feed after its count.
        if (i % kBytesPerLine == 0) text += '\n';
        text += kHex[profile.data[i] >> 4];
        text += kHex[profile.data[i] & 0x0F];
    }
    text += '\n';
    return text;
}

RawProfileContent raw_profile_content(std::string_view keyword, std::span<const uint8_t> data,
                                      size_t& payload) {
    payload = 0;
    if (!keyword.starts_with(kRawProfileKeywordPrefix)) return RawProfileContent::Other;
    const std::string_view type = keyword.substr(kRawProfileKeywordPrefix.size());
    const bool exif = equals_ignoring_case(type, "exif");
    const bool app1 = equals_ignoring_case(type, "app1");
    // `payload` stays 0 here, so a leading "Exif\0\0" counts as part of the Exif bytes.
    if ((exif || app1) && looks_like_exif(data)) return RawProfileContent::Exif;
    if (app1 && starts_with(data, kXmpSegmentHeader)) {
        // The XMP packet begins after the namespace and its zero, at offset 29. An APP1 profile
        // that is neither Exif nor XMP falls through to Other.
        payload = kXmpSegmentHeader.size();
        return RawProfileContent::Xmp;
    }
    if (equals_ignoring_case(type, "xmp")) return RawProfileContent::Xmp;
    if (equals_ignoring_case(type, "8bim") || equals_ignoring_case(type, "iptc") ||
        equals_ignoring_case(type, "app13")) {
        // The segment header is optional, and its length becomes the payload offset only when a
        // block signature follows it.
        const size_t header =
            starts_with(data, kPhotoshopSegmentHeader) ? kPhotoshopSegmentHeader.size() : 0;
        if (starts_with_photoshop_signature(data.subspan(header))) {
            payload = header;
            return RawProfileContent::PhotoshopResources;
        }
        // Guards the read of data[0] below. Records are looked for at the very first byte, so
        // `payload` remains 0 for them.
        if (data.empty()) return RawProfileContent::Other;
        return data[0] == kIptcTagMarker ? RawProfileContent::Iptc
                                         : RawProfileContent::Unrecognised;
    }
    return RawProfileContent::Other;
}

bool raw_profile_may_hold_pictures(std::string_view keyword) {
    if (!keyword.starts_with(kRawProfileKeywordPrefix)) return false;
    const std::string_view type = keyword.substr(kRawProfileKeywordPrefix.size());
    // This list has to cover each type that raw_profile_content recognises; one added there alone
    // would be reported here as holding no pictures.
    for (std::string_view carrier : {"exif", "app1", "xmp", "8bim", "iptc", "app13"}) {
        if (equals_ignoring_case(type, carrier)) return true;
    }
    return false;
}

}  // namespace pixveil
