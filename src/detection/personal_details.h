// Suggestions for the words of a picture's text that identify someone: e-mail addresses,
// phone numbers, postal codes and addresses, card and account numbers, URLs with a path or a
// token, and words the user typed; each a box over the whole item.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "detection/detection_result.h"
#include "detection/text_recognition.h"
#include "editing/rgba_image.h"

namespace pixveil {

enum class PersonalDetail : uint8_t { Email, Phone, PostalCode, Address, CardOrAccount, Url };

// A personal detail found in a line of text: characters [first, end) of the text.
struct DetailMatch {
    PersonalDetail kind;
    size_t first = 0, end = 0;
    bool operator==(const DetailMatch&) const = default;
};

// Every personal detail in `text` (a line as read, words separated by single spaces), in order
// of their start; overlapping matches are all given.
std::vector<DetailMatch> find_personal_details(std::u32string_view text);

// Whether the digits of `digits` (other characters skipped) pass the Luhn check that card
// numbers carry.
bool passes_luhn(std::u32string_view digits);

// The boxes of the personal details and of the typed words in the page's lines, widened by
// the text margin and clipped to bounds; one box where readings overlap.
std::vector<PixelRect> personal_detail_boxes(const RecognisedPage& page,
                                             std::span<const std::string> typed_words,
                                             PixelRect bounds);

DetectionResult detect_personal_details(const RgbaImage& picture,
                                        std::span<const std::string> typed_words,
                                        const CancelFlag& cancel);

}  // namespace pixveil
