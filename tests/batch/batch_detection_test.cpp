// The batch's --faces, --text, --personal and --phrase against the core's own path: the same
// detectors over the opened picture, their boxes applied with apply_suggestions after the marks,
// the save's encoder. The protected mosaic of text takes a key; both sides get the same one here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "batch/batch_document.h"
#include "detection/face_detection.h"
#include "detection/personal_details.h"
#include "detection/text_detection.h"
#include "editing/regions.h"
#include "editing/suggestions.h"
#include "fileio/open_image.h"
#include "fileio/save_image.h"

namespace pixveil::batch {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path fixture(const std::string& name) {
    return fs::path(PIXVEIL_FIXTURES_DIR) / "detection" / name;
}

// The second word is the complement of the first, so two seeds give keys that differ in both
// words. The same seed gives the same key every time, which the byte comparisons below rely on.
StrokeKey key_of(uint64_t seed) {
    StrokeKey key;
    key.words = {seed, ~seed};
    return key;
}

// What the core writes for `input`: its rectangles marked (protected with `key` unless plain),
// then the detectors' boxes applied as suggestions with `key`. `found` receives the
// suggestions.
Bytes core_writes(const fs::path& input, const BatchRegions& regions, const StrokeKey& key,
                  std::vector<Suggestion>& found) {
    // `opened` refers into `result`, so `result` has to live until the encoder has read the
    // metadata. Only the picture is moved out of it.
    OpenResult result = read_picture_file(input);
    EXPECT_TRUE(std::holds_alternative<OpenedPicture>(result));
    OpenedPicture& opened = std::get<OpenedPicture>(result);
    Document doc;
    EXPECT_TRUE(open_picture(doc, std::move(opened.picture)));
    // A null key chooses the plain mosaic and a real one the protected mosaic.
    for (const PixelRect& r : regions.rects)
        mosaic_rectangle(doc, {r.x0, r.y0}, {r.x1, r.y1}, regions.block_size,
                         regions.plain ? nullptr : &key);
    // Never set, so no detector is told to stop early.
    const CancelFlag never{false};
    const auto add = [&](const DetectionResult& detected, SuggestionKind kind) {
        // Each search that is switched on has to find something by itself. With two phrases, one
        // being found does not make up for the other.
        EXPECT_EQ(detected.outcome, DetectionOutcome::Found);
        std::vector<Suggestion> boxes;
        for (const PixelRect& box : detected.boxes)
            boxes.push_back({box, kind});
        add_suggestions(found, boxes);
    };
    // `found` grows in this order: faces, text lines, personal details, then the phrases as given.
    if (regions.faces) add(detect_faces(*doc.source_image, never), SuggestionKind::Face);
    if (regions.text) add(detect_text_lines(*doc.source_image, never), SuggestionKind::TextLine);
    if (regions.personal)
        add(detect_personal_details(*doc.source_image, {}, never), SuggestionKind::PersonalDetail);
    for (const std::string& phrase : regions.phrases)
        add(find_phrase(*doc.source_image, phrase, never), SuggestionKind::Phrase);
    apply_suggestions(doc, found, regions.block_size, !regions.plain, &key);
    std::string error;
    const auto bytes =
        encode_document_for_saving(doc, opened.metadata, MetadataChoice::Essential, "png", error);
    // A failure is recorded here and an empty result returned, so two failing sides that compare
    // equal still fail the test.
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(Bytes{});
}

// Format and metadata choice must be the ones `core_writes` uses, or the bytes would differ for
// reasons that have nothing to do with detection.
Bytes batch_writes(const fs::path& input, const BatchRegions& regions, const StrokeKey& key) {
    std::string error;
    // The last argument supplies the key for the mosaic. This one hands over the caller's key and
    // leaves its string, meant for a reason on failure, untouched.
    const auto bytes =
        mask_picture_file(input, regions, "png", MetadataChoice::Essential, error,
                          [&](std::string&) { return std::optional<StrokeKey>(key); });
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(Bytes{});
}

TEST(BatchDetection, WritesWhatTheCoreWritesForTheSameFindings) {
    struct Case {
        const char* picture;
        BatchRegions regions;
        SuggestionKind expected;  // found at least once
    };
    BatchRegions faces_and_rect;
    faces_and_rect.faces = true;
    faces_and_rect.block_size = 7;
    faces_and_rect.rects.push_back({150, 60, 260, 200});  // over the face: its blocks stay
    BatchRegions text;
    text.text = true;
    text.block_size = 10;
    BatchRegions both;
    both.faces = both.text = true;
    BatchRegions personal;
    personal.personal = true;
    BatchRegions phrases;
    phrases.phrases = {"yamada", "0042-7731"};
    // Copied after the rectangle and block size 7 were set, so this case differs from the
    // protected one in `plain` alone.
    BatchRegions plain_faces = faces_and_rect;
    plain_faces.plain = true;
    // The last case also needs text found in astronaut.png, since `core_writes` demands a find
    // from both searches, though only the face is looked for below.
    const Case cases[] = {
        {"astronaut.png", faces_and_rect, SuggestionKind::Face},
        {"astronaut.png", plain_faces, SuggestionKind::Face},
        {"screenshot.png", text, SuggestionKind::TextLine},
        {"screenshot.png", phrases, SuggestionKind::Phrase},
        {"screenshot.png", personal, SuggestionKind::PersonalDetail},
        {"astronaut.png", both, SuggestionKind::Face},
    };
    for (const Case& c : cases) {
        std::vector<Suggestion> found;
        // Seed 7 goes to both sides, because the key changes the bytes of a protected mosaic.
        const Bytes expected = core_writes(fixture(c.picture), c.regions, key_of(7), found);
        EXPECT_NE(std::find_if(found.begin(), found.end(),
                               [&](const Suggestion& s) { return s.kind == c.expected; }),
                  found.end())
            << c.picture << ": the fixture no longer shows what it is for";
        EXPECT_EQ(batch_writes(fixture(c.picture), c.regions, key_of(7)), expected) << c.picture;
    }
}

TEST(BatchDetection, TextTakesTheProtectedMosaicWithAKeyOfItsOwn) {
    BatchRegions text;
    text.text = true;
    // The two runs differ only in the key. Equal bytes would mean that no text was masked or that
    // the key had no effect on the mosaic.
    EXPECT_NE(batch_writes(fixture("screenshot.png"), text, key_of(1)),
              batch_writes(fixture("screenshot.png"), text, key_of(2)));

    // Without random numbers for the key nothing is written, rather than a plain mosaic.
    std::string error;
    // This key source gives a reason and an empty optional, which stands for having no key.
    const auto bytes = mask_picture_file(fixture("screenshot.png"), text, "png",
                                         MetadataChoice::Essential, error, [](std::string& why) {
                                             why = "no entropy";
                                             return std::optional<StrokeKey>();
                                         });
    EXPECT_FALSE(bytes);
    // The reason may stand anywhere in the message, so other words around it are allowed.
    EXPECT_NE(error.find("no entropy"), std::string::npos) << error;
}

}  // namespace
}  // namespace pixveil::batch
