// Drives the core as the program does: open into a document, one rectangle or outline per
// region, as the rectangle and free-form tools commit them, the detectors' findings applied
// as the suggestions are, then the save's encoder.
#include "batch/batch_document.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <variant>

#include "detection/face_detection.h"
#include "detection/personal_details.h"
#include "detection/text_detection.h"
#include "detection/text_recognition.h"
#include "editing/document.h"
#include "editing/regions.h"
#include "editing/suggestions.h"
#include "fileio/open_image.h"
#include "fileio/save_image.h"

namespace pixveil::batch {

namespace {

PixelRect normalised(const PixelRect& r) {
    return PixelRect{std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1),
                     std::max(r.y0, r.y1)};
}

// The pixels an outline can touch: its points' bounding box, both ends included.
PixelRect bounding_box(const std::vector<PixelPos>& points) {
    PixelRect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const PixelPos& p : points) {
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x);
        box.y1 = std::max(box.y1, p.y);
    }
    box.x1 = box.x1 == INT32_MAX ? box.x1 : box.x1 + 1;
    box.y1 = box.y1 == INT32_MAX ? box.y1 : box.y1 + 1;
    return box;
}

bool overlap_is_empty(const PixelRect& a, const PixelRect& b) {
    return std::max(a.x0, b.x0) >= std::min(a.x1, b.x1) ||
           std::max(a.y0, b.y0) >= std::min(a.y1, b.y1);
}

std::string describe(const PixelRect& r) {
    return std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) + "," +
           std::to_string(r.y1);
}

// Why a search found nothing to go by; the file is then not written.
std::string search_failure(const char* search, const DetectionResult& result) {
    switch (result.outcome) {
        case DetectionOutcome::NoLanguageData:
            return std::string(search) + ": the OCR language data " + result.detail +
                   " cannot be loaded (Debian's tesseract-ocr-eng and tesseract-ocr-jpn)";
        case DetectionOutcome::OutOfMemory:
            return std::string(search) + ": not enough memory";
        default:
            return std::string(search) + " failed: " + result.detail;
    }
}

// Runs `detect` over the picture and adds what it finds as suggestions of `kind`; false, with
// `error` set, when the search could not run.
template <typename Detect>
bool add_findings(const Detect& detect, const char* search, SuggestionKind kind,
                  const RgbaImage& picture, std::vector<Suggestion>& suggestions,
                  size_t& found_count, std::string& error) {
    const CancelFlag never{false};
    const DetectionResult result = detect(picture, never);
    if (result.outcome != DetectionOutcome::Found) {
        error = search_failure(search, result);
        return false;
    }
    std::vector<Suggestion> found;
    for (const PixelRect& box : result.boxes)
        found.push_back({box, kind});
    found_count = found.size();
    add_suggestions(suggestions, found);
    return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> mask_picture_file(
    const std::filesystem::path& input, const BatchRegions& regions, const std::string& extension,
    MetadataChoice choice, std::string& error, const StrokeKeySource& draw_key, MaskCounts* counts,
    bool* jpeg_kept) {
    MaskCounts local;
    MaskCounts& counted = counts ? *counts : local;
    counted = MaskCounts{};
    OpenResult result = read_picture_file(input);
    if (const OpenFailure* failure = std::get_if<OpenFailure>(&result)) {
        error = failure->description;
        return std::nullopt;
    }
    OpenedPicture& opened = std::get<OpenedPicture>(result);
    Document doc;
    const uint32_t width = opened.picture.width;
    const uint32_t height = opened.picture.height;
    if (!open_picture(doc, std::move(opened.picture))) {
        error = "not enough memory for a picture of " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels";
        return std::nullopt;
    }

    // An area wholly outside this picture would leave the file written without the mask the
    // caller asked for (pictures of other sizes in one batch, say): refused, never skipped.
    const PixelRect picture{0, 0, int32_t(width), int32_t(height)};
    for (const PixelRect& rect : regions.rects) {
        if (overlap_is_empty(picture, normalised(rect))) {
            error = "the rectangle " + describe(rect) + " lies outside the " +
                    std::to_string(width) + " x " + std::to_string(height) + " picture";
            return std::nullopt;
        }
    }
    for (const std::vector<PixelPos>& outline : regions.outlines) {
        if (overlap_is_empty(picture, bounding_box(outline))) {
            error = "an outline lies outside the " + std::to_string(width) + " x " +
                    std::to_string(height) + " picture";
            return std::nullopt;
        }
    }

    // Each region is one finished stroke of its tool, as in the window, protected with a key
    // of its own unless the plain mosaic was asked for.
    std::optional<StrokeKey> stroke_key;
    const auto key_for_stroke = [&]() -> const StrokeKey* {
        if (regions.plain) return nullptr;
        std::string why;
        stroke_key = draw_key(why);
        if (!stroke_key) error = "no random numbers for the protected mosaic: " + why;
        return stroke_key ? &*stroke_key : nullptr;
    };
    for (const PixelRect& rect : regions.rects) {
        const StrokeKey* key = key_for_stroke();
        if (!regions.plain && !key) return std::nullopt;
        mosaic_rectangle(doc, PixelPos{rect.x0, rect.y0}, PixelPos{rect.x1, rect.y1},
                         regions.block_size, key);
    }
    for (const std::vector<PixelPos>& outline : regions.outlines) {
        const StrokeKey* key = key_for_stroke();
        if (!regions.plain && !key) return std::nullopt;
        mosaic_outline(doc, outline, regions.block_size, key);
    }

    // The searches read the opened picture, as the program's do, and their findings go on top
    // of the marks: where they overlap, the larger face blocks and the protected text blocks
    // are the ones that stay.
    std::vector<Suggestion> suggestions;
    if (regions.faces && !add_findings(detect_faces, "face detection", SuggestionKind::Face,
                                       *doc.source_image, suggestions, counted.faces, error)) {
        return std::nullopt;
    }
    // The text searches share one reading of the picture.
    if (regions.text || regions.personal || !regions.phrases.empty()) {
        const CancelFlag never{false};
        const RecognisedPage page = recognise_text(*doc.source_image, never);
        if (page.outcome != DetectionOutcome::Found) {
            error = search_failure("text detection", {page.outcome, {}, page.detail});
            return std::nullopt;
        }
        const auto add = [&](const std::vector<PixelRect>& boxes, SuggestionKind kind) {
            std::vector<Suggestion> found;
            for (const PixelRect& box : boxes)
                found.push_back({box, kind});
            add_suggestions(suggestions, found);
        };
        if (regions.text) {
            const std::vector<PixelRect> lines = text_line_boxes(page, picture);
            counted.text_lines = lines.size();
            add(lines, SuggestionKind::TextLine);
        }
        if (regions.personal)
            add(personal_detail_boxes(page, {}, picture), SuggestionKind::PersonalDetail);
        if (!regions.phrases.empty()) {
            std::vector<PixelRect> places;
            for (const std::string& phrase : regions.phrases) {
                const std::vector<PixelRect> found = phrase_boxes(page, phrase, picture);
                places.insert(places.end(), found.begin(), found.end());
            }
            add(merged_boxes(std::move(places)), SuggestionKind::Phrase);
        }
    }
    counted.areas = regions.rects.size() + regions.outlines.size() + suggestions.size();
    if (!suggestions.empty()) {
        const bool faces_protected = !regions.plain;  // "復元防止" as the program starts
        std::optional<StrokeKey> key;
        for (const Suggestion& s : suggestions) {
            if (!suggestion_needs_protection(s.kind, faces_protected)) continue;
            std::string why;
            key = draw_key(why);
            if (!key) {
                error = "no random numbers for the protected mosaic: " + why;
                return std::nullopt;
            }
            break;
        }
        apply_suggestions(doc, suggestions, regions.block_size, faces_protected,
                          key ? &*key : nullptr);
    }
    return encode_document_for_saving(doc, opened.metadata, choice, extension, error, {},
                                      opened.original_jpeg, jpeg_kept);
}

}  // namespace pixveil::batch
