// Thumbnail removal from XMP packets and from the PNG iTXt chunks that carry them. The packet
// is read by a small XML scanner that keeps byte offsets, so that the removal cuts exactly the
// thumbnail's bytes and leaves the rest of the packet as it was written.
#include "fileio/xmp_thumbnail.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace pixveil {

namespace {

// ---- XML scanning

constexpr std::string_view kXmlnsPrefix = "xmlns";

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool ends_name(char c) {
    return is_space(c) || c == '/' || c == '>' || c == '=' || c == '<';
}

struct Range {
    size_t begin = 0;
    size_t end = 0;
};

// A prefix bound to a namespace by the element at `depth`.
struct Binding {
    std::string_view prefix;  // empty for the default namespace
    std::string_view uri;
    size_t depth;
};

struct OpenElement {
    std::string_view name;
    size_t start;       // offset of its '<'
    bool is_thumbnail;  // removed whole when it closes
};

struct Attribute {
    std::string_view name;
    std::string_view value;
    Range with_leading_space;
};

class XmpScanner {
  public:
    explicit XmpScanner(std::string_view text) : text_(text) {}

    // Scans the whole text; false when it is not well-formed enough to be trusted.
    bool scan() {
        while (pos_ < text_.size()) {
            if (text_[pos_] != '<') {
                const size_t next = text_.find('<', pos_);
                pos_ = next == std::string_view::npos ? text_.size() : next;
                continue;
            }
            if (!markup()) return false;
        }
        return open_.empty();
    }

    // The ranges to cut, sorted and with those inside another one dropped.
    std::vector<Range> removals() const {
        std::vector<Range> sorted = removals_;
        std::sort(sorted.begin(), sorted.end(), [](const Range& a, const Range& b) {
            return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
        });
        std::vector<Range> kept;
        for (const Range& r : sorted) {
            if (!kept.empty() && r.begin < kept.back().end) {
                kept.back().end = std::max(kept.back().end, r.end);
                continue;
            }
            kept.push_back(r);
        }
        return kept;
    }

  private:
    bool starts_with_at(std::string_view s) const { return text_.substr(pos_).starts_with(s); }

    // Skips past `terminator`; false when the text ends first.
    bool skip_past(std::string_view terminator) {
        const size_t at = text_.find(terminator, pos_);
        if (at == std::string_view::npos) return false;
        pos_ = at + terminator.size();
        return true;
    }

    void skip_space() {
        while (pos_ < text_.size() && is_space(text_[pos_]))
            ++pos_;
    }

    std::string_view name() {
        const size_t begin = pos_;
        while (pos_ < text_.size() && !ends_name(text_[pos_]))
            ++pos_;
        return text_.substr(begin, pos_ - begin);
    }

    bool markup() {
        if (starts_with_at("<?")) return skip_past("?>");
        if (starts_with_at("<!--")) return skip_past("-->");
        if (starts_with_at("<![CDATA[")) return skip_past("]]>");
        if (starts_with_at("<!")) return false;  // a document type: not what XMP may hold
        if (starts_with_at("</")) return end_tag();
        return start_tag();
    }

    bool end_tag() {
        pos_ += 2;
        const std::string_view closing = name();
        skip_space();
        if (pos_ >= text_.size() || text_[pos_] != '>') return false;
        ++pos_;
        if (open_.empty() || open_.back().name != closing) return false;
        if (open_.back().is_thumbnail) removals_.push_back({open_.back().start, pos_});
        open_.pop_back();
        drop_bindings_deeper_than(open_.size());
        return true;
    }

    bool start_tag() {
        const size_t start = pos_;
        ++pos_;
        const std::string_view element = name();
        if (element.empty()) return false;
        std::vector<Attribute> attributes;
        bool empty_element = false;
        for (;;) {
            const size_t space_begin = pos_;
            skip_space();
            if (pos_ >= text_.size()) return false;
            if (starts_with_at("/>")) {
                pos_ += 2;
                empty_element = true;
                break;
            }
            if (text_[pos_] == '>') {
                ++pos_;
                break;
            }
            if (pos_ == space_begin) return false;  // attributes are separated by white space
            const std::string_view attribute = name();
            if (attribute.empty()) return false;
            skip_space();
            if (pos_ >= text_.size() || text_[pos_] != '=') return false;
            ++pos_;
            skip_space();
            if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) return false;
            const char quote = text_[pos_];
            const size_t value_begin = pos_ + 1;
            const size_t value_end = text_.find(quote, value_begin);
            if (value_end == std::string_view::npos) return false;
            pos_ = value_end + 1;
            attributes.push_back({attribute,
                                  text_.substr(value_begin, value_end - value_begin),
                                  {space_begin, pos_}});
        }
        // Declarations on this element apply to its own name and attributes.
        const size_t depth = open_.size() + 1;
        for (const Attribute& a : attributes) {
            if (a.name == kXmlnsPrefix) {
                bindings_.push_back({{}, a.value, depth});
            } else if (a.name.starts_with(kXmlnsPrefix) && a.name.size() > kXmlnsPrefix.size() &&
                       a.name[kXmlnsPrefix.size()] == ':') {
                bindings_.push_back({a.name.substr(kXmlnsPrefix.size() + 1), a.value, depth});
            }
        }
        const bool is_thumbnail = is_thumbnail_image(element, /*is_attribute=*/false);
        for (const Attribute& a : attributes) {
            if (is_thumbnail_image(a.name, /*is_attribute=*/true)) {
                removals_.push_back(a.with_leading_space);
            }
        }
        if (empty_element) {
            if (is_thumbnail) removals_.push_back({start, pos_});
            drop_bindings_deeper_than(open_.size());
        } else {
            open_.push_back({element, start, is_thumbnail});
        }
        return true;
    }

    void drop_bindings_deeper_than(size_t depth) {
        while (!bindings_.empty() && bindings_.back().depth > depth)
            bindings_.pop_back();
    }

    // Whether a qualified name is "image" in the XMP image namespace.
    bool is_thumbnail_image(std::string_view qualified, bool is_attribute) const {
        const size_t colon = qualified.find(':');
        const std::string_view prefix =
            colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
        const std::string_view local =
            colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
        if (local != "image") return false;
        // Attributes without a prefix belong to no namespace.
        if (is_attribute && prefix.empty()) return false;
        for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
            if (it->prefix == prefix) return it->uri == kXmpImageNamespace;
        }
        return prefix == "xmpGImg" || prefix == "xapGImg";
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::vector<OpenElement> open_;
    std::vector<Binding> bindings_;
    std::vector<Range> removals_;
};

// ---- zlib

// The largest XMP text inflated from a compressed chunk. Real packets are kilobytes to a few
// megabytes; the bound keeps a small chunk from expanding without limit.
constexpr size_t kMaxInflatedXmp = size_t(64) << 20;

std::optional<std::string> inflate_text(std::span<const uint8_t> compressed) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.avail_in = uInt(std::min<size_t>(compressed.size(), UINT32_MAX));
    std::string out;
    int rc = Z_OK;
    while (rc == Z_OK) {
        const size_t have = out.size();
        if (have >= kMaxInflatedXmp) break;
        const size_t grow = std::min<size_t>(std::max<size_t>(have, 4096), kMaxInflatedXmp - have);
        out.resize(have + grow);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        z.avail_out = uInt(grow);
        rc = inflate(&z, Z_NO_FLUSH);
        out.resize(have + grow - z.avail_out);
        // No progress with input left means the stream is damaged.
        if (rc == Z_BUF_ERROR) break;
    }
    const bool complete = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!complete) return std::nullopt;
    return out;
}

std::optional<std::vector<uint8_t>> deflate_text(std::string_view text) {
    uLongf size = compressBound(uLong(text.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                  uLong(text.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

// ---- PNG chunk bytes

uint32_t be32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void put_be32(std::vector<uint8_t>& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}

}  // namespace

// ---- Public operations

std::optional<std::string> xmp_without_thumbnails(std::string_view xmp) {
    XmpScanner scanner(xmp);
    if (!scanner.scan()) return std::nullopt;
    std::string out;
    out.reserve(xmp.size());
    size_t at = 0;
    for (const Range& r : scanner.removals()) {
        out.append(xmp.substr(at, r.begin - at));
        at = r.end;
    }
    out.append(xmp.substr(at));
    return out;
}

std::vector<uint8_t> xmp_chunk_without_thumbnail(std::span<const uint8_t> chunk) {
    std::vector<uint8_t> unchanged(chunk.begin(), chunk.end());
    if (chunk.size() < 12 || std::memcmp(chunk.data() + 4, "iTXt", 4) != 0) return unchanged;
    if (uint64_t(be32(chunk, 0)) + 12 != chunk.size()) return unchanged;
    const std::span<const uint8_t> data = chunk.subspan(8, chunk.size() - 12);

    // keyword \0 compression-flag compression-method language \0 translated-keyword \0 text
    const auto keyword_end = std::find(data.begin(), data.end(), uint8_t(0));
    const std::string_view keyword(reinterpret_cast<const char*>(data.data()),
                                   size_t(keyword_end - data.begin()));
    if (keyword != kXmpKeyword || data.end() - keyword_end < 3) return unchanged;
    const uint8_t compressed = keyword_end[1];
    const uint8_t method = keyword_end[2];
    const auto language_end = std::find(keyword_end + 3, data.end(), uint8_t(0));
    if (language_end == data.end()) return unchanged;
    const auto translated_end = std::find(language_end + 1, data.end(), uint8_t(0));
    if (translated_end == data.end()) return unchanged;
    const std::span<const uint8_t> header(data.begin(), translated_end + 1);
    const std::span<const uint8_t> stored(translated_end + 1, data.end());

    std::optional<std::string> text;
    if (compressed == 0) {
        text = std::string(reinterpret_cast<const char*>(stored.data()), stored.size());
    } else if (compressed == 1 && method == 0) {
        text = inflate_text(stored);
    }
    if (!text) return unchanged;
    const std::optional<std::string> cleaned = xmp_without_thumbnails(*text);
    if (!cleaned || *cleaned == *text) return unchanged;

    std::vector<uint8_t> new_text;
    if (compressed == 1) {
        std::optional<std::vector<uint8_t>> deflated = deflate_text(*cleaned);
        if (!deflated) return unchanged;
        new_text = std::move(*deflated);
    } else {
        new_text.assign(cleaned->begin(), cleaned->end());
    }

    std::vector<uint8_t> out;
    out.reserve(12 + header.size() + new_text.size());
    put_be32(out, uint32_t(header.size() + new_text.size()));
    out.insert(out.end(), {'i', 'T', 'X', 't'});
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), new_text.begin(), new_text.end());
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + 4, uInt(out.size() - 4));
    put_be32(out, uint32_t(crc));
    return out;
}

}  // namespace pixveil
