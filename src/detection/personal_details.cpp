// Personal details in recognised text: patterns over each line as read, with the spaces the
// OCR puts into addresses and numbers taken out, mapped back to the characters' boxes.
#include "detection/personal_details.h"

#include <algorithm>
#include <regex>

#include "detection/recognised_text.h"
#include "detection/text_detection.h"

namespace pixveil {

namespace {

bool is_digit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

size_t digit_count(std::wstring_view text) {
    return size_t(std::count_if(text.begin(), text.end(), is_digit));
}

struct Pattern {
    PersonalDetail kind;
    std::wregex regex;
    int group = 0;  // the submatch that is the detail (0: the whole match)
    // Numbers: the match must not continue a longer number on either side.
    bool whole_number = false;
    // For numbers, the range of digits it may hold.
    size_t least_digits = 0, most_digits = 1000;
};

const std::vector<Pattern>& patterns() {
    using std::regex_constants::ECMAScript;
    using std::regex_constants::icase;
    static const std::vector<Pattern> all = [] {
        const auto make = [](PersonalDetail kind, const wchar_t* regex, int group = 0,
                             bool whole_number = false, size_t least = 0, size_t most = 1000,
                             bool ignore_case = false) {
            return Pattern{kind,  std::wregex(regex, ignore_case ? ECMAScript | icase : ECMAScript),
                           group, whole_number,
                           least, most};
        };
        // Japanese letters: kana and the common kanji.
#define JP L"\u3040-\u30FF\u4E00-\u9FFF"
        // The prefectures named with 県.
#define PREFECTURES                                                                                                               \
    L"青森|岩手|宮城|秋田|山形|福島|茨城|栃木|群馬|埼玉|千葉|神奈川|新潟|富山|石川|福井|山梨|" \
    L"長野|岐阜|静岡|愛知|三重|滋賀|兵庫|奈良|和歌山|鳥取|島根|岡山|広島|山口|徳島|香川|愛媛|" \
    L"高知|福岡|佐賀|長崎|熊本|大分|宮崎|鹿児島|沖縄"
        return std::vector<Pattern>{
            make(PersonalDetail::Email,
                 L"[A-Za-z0-9][A-Za-z0-9._%+\\-]*@[A-Za-z0-9\\-]+(\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z]{"
                 L"2,}"),
            // A URL with something after its host: a path, a query or a fragment.
            make(PersonalDetail::Url,
                 L"(https?://|www\\.)[A-Za-z0-9\\-.]+(:[0-9]+)?[/"
                 L"?#][^\\s<>\"'、。「」（）]*[^\\s<>\"'"
                 L"、。「」（）.,;:!)]"),
            // International: +CC and groups; Japanese: 0AA-BBBB-CCCC, (0AA)BBBB-CCCC, 0AABBBBCCCC.
            make(PersonalDetail::Phone, L"\\+\\d{1,3}([ \\-.]?\\(?\\d{1,4}\\)?){2,5}", 0, true, 8,
                 15),
            make(PersonalDetail::Phone, L"\\(?0\\d{1,4}\\)?[\\- ]?\\d{1,4}[\\- ]\\d{3,4}", 0, true,
                 9, 11),
            make(PersonalDetail::Phone, L"0\\d{9,10}", 0, true, 10, 11),
            make(PersonalDetail::PostalCode, L"〒 ?\\d{3}-?\\d{4}", 0, true),
            make(PersonalDetail::PostalCode, L"\\d{3}-\\d{4}", 0, true),
            make(PersonalDetail::PostalCode, L"[A-Z]{1,2}\\d[A-Z\\d]? \\d[A-Z]{2}"),
            // 都道府県 followed by 市区町村郡, then the rest of the run: the town and the street
            // numbers; or a 市区町村 name followed by street numbers.
            make(PersonalDetail::Address,
                 L"(?:東京都|北海道|(?:大阪|京都)府|(?"
                 L":" PREFECTURES L")県)[" JP L"]{0,8}?[市区町村郡][" JP L"0-9\\-]*"),
            make(PersonalDetail::Address,
                 L"[\u4E00-\u9FFF]{1,3}[市区町村][" JP L"]{0,8}[0-9]+(-[0-9]+)*"),
            make(PersonalDetail::Address,
                 L"\\d{1,5}[A-Za-z]? ([A-Z][a-z]+ ){1,3}(Street|St\\.?|Road|Rd\\.?|Avenue|Ave\\.?|"
                 L"Lane|Ln|Drive|Dr\\.?|Boulevard|Blvd|Way|Place|Pl|Court|Ct|Square|Sq)\\b"
                 L"(, ?[A-Z][a-z]+( [A-Z][a-z]+)?)*(,? [A-Z]{1,2}\\d[A-Z\\d]? \\d[A-Z]{2})?"),
            // Cards: 13 to 19 digits (checked below); accounts: a number after its label, or
            // digit groups joined by hyphens.
            make(PersonalDetail::CardOrAccount, L"\\d([ \\-]?\\d){12,18}", 0, true, 13, 19),
            make(PersonalDetail::CardOrAccount,
                 L"(?:口座番号|口座|会員番号|お客様番号|account(?: number| no\\.?)?|acct\\.?|a/c|"
                 L"iban|card(?: number| no\\.?)?)[:： ]*(\\d(?:[ \\-]?\\d){5,})",
                 1, true, 6, 30, true),
            make(PersonalDetail::CardOrAccount, L"\\d{2,6}(-\\d{2,6}){2,}", 0, true, 8, 30),
            make(PersonalDetail::CardOrAccount,
                 L"[A-Z]{2}\\d{2}( ?[A-Z0-9]{4}){3,7}( ?[A-Z0-9]{1,3})?"),
        };
#undef PREFECTURES
#undef JP
    }();
    return all;
}

// Card numbers pass the Luhn check or are written in groups of four.
bool plausible_card(std::wstring_view match) {
    std::u32string digits;
    for (wchar_t c : match)
        digits.push_back(char32_t(c));
    if (passes_luhn(digits)) return true;
    size_t run = 0;
    for (wchar_t c : match) {
        if (is_digit(c)) {
            ++run;
        } else {
            if (run != 4) return false;
            run = 0;
        }
    }
    return false;
}

// 2024-05-01: a date, not an account.
bool is_date(std::wstring_view item) {
    static const std::wregex date(L"(19|20)\\d\\d-(0?[1-9]|1[0-2])-(0?[1-9]|[12]\\d|3[01])");
    return std::regex_match(item.begin(), item.end(), date);
}

// Full-width forms as ASCII, and the dashes the OCR reads in numbers as hyphens.
wchar_t narrowed(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) c = c - 0xFF01 + 0x21;
    if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0x30FC || c == 0xFF70) c = U'-';
    return wchar_t(c);
}

// A line's text for the patterns, each character with the index of its symbol: words joined
// by single spaces, except around . @ / : - _ where the OCR splits addresses and URLs, and
// between Japanese words.
struct LineText {
    std::wstring text;
    std::vector<size_t> symbol_of;
};

LineText line_text(const RecognisedLine& line) {
    LineText raw;
    for (size_t s = 0; s < line.symbols.size(); ++s) {
        if (s > 0 && line.symbols[s].word_start) {
            raw.text.push_back(L' ');
            raw.symbol_of.push_back(s);
        }
        for (char32_t c : decode_utf8(line.symbols[s].text)) {
            if (is_space(c)) continue;
            raw.text.push_back(narrowed(c));
            raw.symbol_of.push_back(s);
        }
    }
    // Japanese puts no spaces between words; the OCR's are taken out.
    const auto japanese = [](wchar_t c) {
        return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || c == L'〒';
    };
    const auto joins = [](wchar_t c) {
        return c == L'.' || c == L'@' || c == L'/' || c == L':' || c == L'-' || c == L'_';
    };
    LineText out;
    for (size_t i = 0; i < raw.text.size(); ++i) {
        const wchar_t c = raw.text[i];
        // A long mark between digits (一 and ー read for a hyphen) is a hyphen.
        wchar_t kept = c;
        if ((c == L'一' || c == L'ー') && i > 0 && i + 1 < raw.text.size() &&
            is_digit(raw.text[i - 1]) && is_digit(raw.text[i + 1]))
            kept = L'-';
        if (c == L' ' && i > 0 && i + 1 < raw.text.size() &&
            (joins(raw.text[i - 1]) || joins(raw.text[i + 1]) ||
             (japanese(raw.text[i - 1]) &&
              (japanese(raw.text[i + 1]) || is_digit(raw.text[i + 1])))))
            continue;
        out.text.push_back(kept);
        out.symbol_of.push_back(raw.symbol_of[i]);
    }
    return out;
}

std::vector<DetailMatch> matches_in(std::wstring_view text) {
    std::vector<DetailMatch> found;
    const std::wstring whole(text);
    for (const Pattern& p : patterns()) {
        for (auto it = std::wsregex_iterator(whole.begin(), whole.end(), p.regex);
             it != std::wsregex_iterator(); ++it) {
            const std::wsmatch& m = *it;
            if (!m[p.group].matched || m.length(p.group) == 0) continue;
            const size_t first = size_t(m.position(p.group));
            const size_t end = first + size_t(m.length(p.group));
            const std::wstring_view item = text.substr(first, end - first);
            if (p.whole_number) {
                const bool before =
                    first > 0 &&
                    (is_digit(text[first - 1]) ||
                     (first > 1 && text[first - 1] == L'-' && is_digit(text[first - 2])));
                const bool after =
                    end < text.size() &&
                    (is_digit(text[end]) ||
                     (end + 1 < text.size() && text[end] == L'-' && is_digit(text[end + 1])));
                if (before || after) continue;
            }
            const size_t digits = digit_count(item);
            if (p.least_digits && (digits < p.least_digits || digits > p.most_digits)) continue;
            if (p.kind == PersonalDetail::CardOrAccount && p.least_digits == 13 &&
                !plausible_card(item))
                continue;
            if (p.kind == PersonalDetail::CardOrAccount && is_date(item)) continue;
            found.push_back({p.kind, first, end});
        }
    }
    // In order of their start, the longer first; a match inside another (the postal code
    // of an address, the same number matched twice) is left out.
    std::sort(found.begin(), found.end(), [](const DetailMatch& a, const DetailMatch& b) {
        return a.first != b.first ? a.first < b.first : a.end > b.end;
    });
    std::vector<DetailMatch> kept;
    for (const DetailMatch& m : found) {
        if (!kept.empty() && m.end <= kept.back().end) continue;
        kept.push_back(m);
    }
    return kept;
}

}  // namespace

bool passes_luhn(std::u32string_view digits) {
    int sum = 0, count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it < U'0' || *it > U'9') continue;
        int d = int(*it - U'0');
        if (count % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
        ++count;
    }
    return count > 0 && sum % 10 == 0;
}

std::vector<DetailMatch> find_personal_details(std::u32string_view text) {
    std::wstring wide;
    for (char32_t c : text)
        wide.push_back(narrowed(c));
    return matches_in(wide);
}

std::vector<PixelRect> personal_detail_boxes(const RecognisedPage& page,
                                             std::span<const std::string> typed_words,
                                             PixelRect bounds) {
    std::vector<PixelRect> boxes;
    for (const RecognisedLine& line : page.lines) {
        const LineText text = line_text(line);
        for (const DetailMatch& m : matches_in(text.text)) {
            const PixelRect box = widened(
                symbols_box(line, text.symbol_of[m.first], text.symbol_of[m.end - 1]), bounds);
            if (!box.empty()) boxes.push_back(box);
        }
    }
    for (const std::string& word : typed_words) {
        const std::vector<PixelRect> found = phrase_boxes(page, word, bounds);
        boxes.insert(boxes.end(), found.begin(), found.end());
    }
    return merged_boxes(std::move(boxes));
}

DetectionResult detect_personal_details(const RgbaImage& picture,
                                        std::span<const std::string> typed_words,
                                        const CancelFlag& cancel) {
    const RecognisedPage page = recognise_text(picture, cancel);
    if (page.outcome != DetectionOutcome::Found) return {page.outcome, {}, page.detail};
    const PixelRect bounds{0, 0, int32_t(picture.width), int32_t(picture.height)};
    return {DetectionOutcome::Found, personal_detail_boxes(page, typed_words, bounds), {}};
}

}  // namespace pixveil
