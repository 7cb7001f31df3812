// Thumbnail removal from XMP packets and from the PNG text chunks that carry them, and the
// tiff:Orientation property read and reset. The packet is read by a small XML scanner that keeps
// byte offsets, so that an edit touches exactly the bytes concerned and leaves the rest of the
// packet as it was written.
#include "fileio/xmp_thumbnail.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fileio/png_text_chunk.h"

namespace pixveil {

namespace {

// ---- XML scanning

constexpr std::string_view kXmlnsPrefix = "xmlns";

// A property by namespace and local name, with the prefixes that count for it even where a
// packet forgets to declare them.
struct Property {
    std::string_view uri;
    std::string_view local;
    std::string_view usual_prefixes[2];
};

// Properties that hold a picture of the unedited scene: the XMP thumbnail, and the full-size
// primary image and depth maps that phone cameras keep beside a portrait shot.
constexpr Property kPictureProperties[] = {
    {kXmpImageNamespace, "image", {"xmpGImg", "xapGImg"}},
    {"http://ns.google.com/photos/1.0/image/", "Data", {"GImage", {}}},
    {"http://ns.google.com/photos/1.0/depthmap/", "Data", {"GDepth", {}}},
    {"http://ns.google.com/photos/1.0/depthmap/", "Confidence", {"GDepth", {}}},
};

constexpr Property kOrientationProperty = {
    "http://ns.adobe.com/tiff/1.0/", "Orientation", {"tiff", {}}};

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
    size_t start;         // offset of its '<'
    size_t content;       // offset just past its start tag
    bool is_thumbnail;    // removed whole when it closes
    bool is_orientation;  // its content is an orientation value
};

struct Attribute {
    std::string_view name;
    std::string_view value;
    Range with_leading_space;
    Range value_range;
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

    // The values of every tiff:Orientation property, attribute or element content, in order.
    const std::vector<Range>& orientation_values() const { return orientations_; }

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
        const size_t tag_start = pos_;
        pos_ += 2;
        const std::string_view closing = name();
        skip_space();
        if (pos_ >= text_.size() || text_[pos_] != '>') return false;
        ++pos_;
        if (open_.empty() || open_.back().name != closing) return false;
        if (open_.back().is_thumbnail) removals_.push_back({open_.back().start, pos_});
        if (open_.back().is_orientation) orientations_.push_back({open_.back().content, tag_start});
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
                                  {space_begin, pos_},
                                  {value_begin, value_end}});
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
        const bool is_thumbnail = is_picture(element, NameKind::Element);
        const bool is_orientation = names(element, NameKind::Element, kOrientationProperty);
        for (const Attribute& a : attributes) {
            if (is_picture(a.name, NameKind::Attribute)) removals_.push_back(a.with_leading_space);
            if (names(a.name, NameKind::Attribute, kOrientationProperty)) {
                orientations_.push_back(a.value_range);
            }
        }
        if (empty_element) {
            if (is_thumbnail) removals_.push_back({start, pos_});
            drop_bindings_deeper_than(open_.size());
        } else {
            open_.push_back({element, start, pos_, is_thumbnail, is_orientation});
        }
        return true;
    }

    void drop_bindings_deeper_than(size_t depth) {
        while (!bindings_.empty() && bindings_.back().depth > depth)
            bindings_.pop_back();
    }

    enum class NameKind { Element, Attribute };

    // Whether a qualified name is `property`, its prefix resolved as declared.
    bool names(std::string_view qualified, NameKind kind, const Property& property) const {
        const size_t colon = qualified.find(':');
        const std::string_view prefix =
            colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
        const std::string_view local =
            colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
        if (local != property.local) return false;
        // Attributes without a prefix belong to no namespace.
        if (kind == NameKind::Attribute && prefix.empty()) return false;
        for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
            if (it->prefix == prefix) return it->uri == property.uri;
        }
        return !prefix.empty() &&
               (prefix == property.usual_prefixes[0] || prefix == property.usual_prefixes[1]);
    }

    bool is_picture(std::string_view qualified, NameKind kind) const {
        return std::any_of(std::begin(kPictureProperties), std::end(kPictureProperties),
                           [&](const Property& p) { return names(qualified, kind, p); });
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::vector<OpenElement> open_;
    std::vector<Binding> bindings_;
    std::vector<Range> removals_;
    std::vector<Range> orientations_;
};

// ---- Edits

// The orientation value as a number, when it is one of 1 to 8 with only white space around it.
std::optional<int> orientation_number(std::string_view value) {
    while (!value.empty() && is_space(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && is_space(value.back()))
        value.remove_suffix(1);
    if (value.size() != 1 || value[0] < '1' || value[0] > '8') return std::nullopt;
    return value[0] - '0';
}

// `xmp` with the thumbnails cut and, with `reset_orientation`, every orientation value that
// lies outside them written as 1.
std::optional<std::string> edited(std::string_view xmp, bool reset_orientation) {
    XmpScanner scanner(xmp);
    if (!scanner.scan()) return std::nullopt;
    struct Edit {
        Range range;
        std::string_view replacement;
    };
    std::vector<Edit> edits;
    for (const Range& r : scanner.removals())
        edits.push_back({r, {}});
    if (reset_orientation) {
        for (const Range& r : scanner.orientation_values()) {
            const bool inside_removal = std::any_of(edits.begin(), edits.end(), [&](const Edit& e) {
                return e.replacement.empty() && e.range.begin <= r.begin && r.end <= e.range.end;
            });
            if (!inside_removal) edits.push_back({r, "1"});
        }
    }
    std::sort(edits.begin(), edits.end(),
              [](const Edit& a, const Edit& b) { return a.range.begin < b.range.begin; });
    std::string out;
    out.reserve(xmp.size());
    size_t at = 0;
    for (const Edit& e : edits) {
        out.append(xmp.substr(at, e.range.begin - at));
        out.append(e.replacement);
        at = e.range.end;
    }
    out.append(xmp.substr(at));
    return out;
}

}  // namespace

// ---- Public operations

std::optional<std::string> xmp_without_thumbnails(std::string_view xmp) {
    return edited(xmp, /*reset_orientation=*/false);
}

std::optional<std::string> xmp_for_saved_file(std::string_view xmp) {
    return edited(xmp, /*reset_orientation=*/true);
}

std::optional<int> xmp_orientation(std::string_view xmp) {
    XmpScanner scanner(xmp);
    if (!scanner.scan()) return std::nullopt;
    for (const Range& r : scanner.orientation_values()) {
        if (const std::optional<int> value =
                orientation_number(xmp.substr(r.begin, r.end - r.begin))) {
            return value;
        }
    }
    return std::nullopt;
}

std::vector<uint8_t> xmp_chunk_without_thumbnail(std::span<const uint8_t> chunk) {
    return rewrite_png_text_chunk(
        chunk, [](std::string_view keyword) { return keyword == kXmpKeyword; },
        [](std::string_view, const std::string& text) { return xmp_without_thumbnails(text); });
}

}  // namespace pixveil
