// The detectors against the evaluation set's hand-made truth (tests/fixtures/detection/eval,
// drawn by make_eval_set.py): for every picture, the share of its lines covered whole by text
// suggestions, the share of its personal details covered whole by personal suggestions and
// the area those take against the details' own, the faces found, the largest suggestion lying
// outside every truth box (as a share of the picture), and the time of each search.
// Prints a table and the totals; exits 1 when the truth cannot be read.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "detection/face_detection.h"
#include "detection/personal_details.h"
#include "detection/text_detection.h"
#include "fileio/image_codec.h"

namespace pixveil::bench {
namespace {

namespace fs = std::filesystem;

// One row of the truth table. `type` is "line", "item" or "face", and the kind "none" on a line or
// face row says that the picture has none. The box is half-open: x1 and y1 lie just past the last
// pixel.
struct Truth {
    std::string type, kind, text;
    PixelRect box;
};

// Groups the rows by picture name, in name order, which is also the order of the printed table.
// The tab-separated columns are name, type, kind, x0, y0, x1, y1 and an optional text. A file that
// cannot be opened gives an empty map, which main reports.
std::map<std::string, std::vector<Truth>> read_truth(const fs::path& file) {
    std::map<std::string, std::vector<Truth>> truth;
    std::ifstream in(file);
    std::string row;
    while (std::getline(in, row)) {
        if (row.empty() || row[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream cells(row);
        // A trailing empty cell is not produced by getline, so a row whose text is empty has seven
        // fields instead of eight. The fallback to "" below covers that case.
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        if (fields.size() < 7) continue;
        Truth t{fields[1], fields[2], fields.size() > 7 ? fields[7] : "", {}};
        // The coordinates must be numbers in every row, "none" rows included, because stoi throws
        // on anything else and nothing here catches it.
        t.box = {std::stoi(fields[3]), std::stoi(fields[4]), std::stoi(fields[5]),
                 std::stoi(fields[6])};
        truth[fields[0]].push_back(t);
    }
    return truth;
}

// On failure returns a default image, which main recognises by its zero width.
RgbaImage read_png(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    std::string error;
    auto image = decode_image(bytes, "png", error);
    return image ? *image : RgbaImage{};
}

// A mask of the picture's pixels covered by any of the boxes.
std::vector<uint8_t> mask_of(const std::vector<PixelRect>& boxes, uint32_t w, uint32_t h) {
    // One byte per pixel, 0 or 1. Overlapping boxes set the same byte again instead of adding to
    // it, so two 10 x 10 boxes that share five columns count 150 pixels, not 200.
    std::vector<uint8_t> mask(size_t(w) * h, 0);
    const PixelRect whole{0, 0, int32_t(w), int32_t(h)};
    for (const PixelRect& b : boxes) {
        // Clipping keeps the fill inside its row; a box reaching past the right edge would
        // otherwise spill into the next one.
        const PixelRect c = intersected(b, whole);
        for (int32_t y = c.y0; y < c.y1; ++y)
            std::fill_n(mask.begin() + ptrdiff_t(size_t(y) * w + size_t(c.x0)), c.width(), 1);
    }
    return mask;
}

// The part of the box that the mask covers, from 0 to 1. The box is not clipped, so it must lie
// inside the picture. A box without area counts as covered, which also avoids dividing by zero.
double covered_share(const std::vector<uint8_t>& mask, uint32_t w, const PixelRect& box) {
    size_t covered = 0;
    for (int32_t y = box.y0; y < box.y1; ++y)
        for (int32_t x = box.x0; x < box.x1; ++x)
            covered += mask[size_t(y) * w + size_t(x)];
    const size_t area = size_t(box.width()) * size_t(box.height());
    return area ? double(covered) / double(area) : 1.0;
}

// The largest share of the picture that a single suggestion covers outside every truth box
// (widened by `slack` pixels: the suggestions carry a margin around the ink).
double worst_false_share(const std::vector<PixelRect>& boxes, const std::vector<PixelRect>& truth,
                         uint32_t w, uint32_t h, int32_t slack) {
    // With a slack of 5 a line at 10,10 to 50,30 allows 5,5 to 55,35. Coordinates that fall
    // outside the picture here are clipped by mask_of. Without truth boxes nothing is allowed and
    // every suggested pixel counts as outside.
    std::vector<PixelRect> allowed;
    for (const PixelRect& t : truth)
        allowed.push_back({t.x0 - slack, t.y0 - slack, t.x1 + slack, t.y1 + slack});
    const std::vector<uint8_t> inside = mask_of(allowed, w, h);
    double worst = 0;
    const PixelRect whole{0, 0, int32_t(w), int32_t(h)};
    for (const PixelRect& b : boxes) {
        const PixelRect c = intersected(b, whole);
        size_t outside = 0;
        for (int32_t y = c.y0; y < c.y1; ++y)
            for (int32_t x = c.x0; x < c.x1; ++x)
                outside += !inside[size_t(y) * w + size_t(x)];
        // Keeps the worst single box, not the sum: two boxes that each put 1 % of the picture
        // outside give 0.01.
        worst = std::max(worst, double(outside) / (double(w) * h));
    }
    return worst;
}

// The steady clock does not jump when the system time is set, so the difference is a true
// duration.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace
}  // namespace pixveil::bench

// Takes up to three arguments: the directory of the set, then any second word to list what was
// missed, then the name of one picture whose recognised lines and boxes are printed in full. For
// each picture it runs and times the searches, turns their boxes into masks, judges the truth rows
// against the masks and adds the counts to the totals.
int main(int argc, char** argv) {
    using namespace pixveil;
    using namespace pixveil::bench;
    const fs::path dir =
        argc > 1 ? fs::path(argv[1]) : fs::path(PIXVEIL_FIXTURES_DIR) / "detection" / "eval";
    const auto truth = read_truth(dir / "truth.tsv");
    if (truth.empty()) {
        std::fprintf(stderr, "no truth in %s\n", (dir / "truth.tsv").c_str());
        return 1;
    }
    const CancelFlag never{false};
    // Warm the engines up, so that the first picture's time is a search's, not a start's.
    (void)detect_text_lines(read_png(dir / "table_1x.png"), never);

    size_t lines = 0, lines_found = 0, items = 0, items_found = 0, faces = 0, faces_found = 0;
    size_t false_faces = 0;
    double item_area = 0, personal_area = 0, worst_false = 0;
    std::printf("%-22s %9s %9s %8s %8s %8s %9s %9s %9s\n", "picture", "lines", "details", "faces",
                "false%", "text s", "personal", "faces s", "1 pass s");
    for (const auto& [name, rows] : truth) {
        const RgbaImage picture = read_png(dir / name);
        // Ends the whole run, because totals over part of the set could not be compared with those
        // of other runs.
        if (picture.width == 0) {
            std::fprintf(stderr, "cannot read %s\n", name.c_str());
            return 1;
        }
        const uint32_t w = picture.width, h = picture.height;
        // Pictures with "_2x" in their name get twice the slack of the others.
        const int32_t slack = name.find("_2x") != std::string::npos ? 10 : 5;

        // `start` is set anew before each search, so each time covers one search and none of the
        // judging.
        auto start = std::chrono::steady_clock::now();
        const DetectionResult text = detect_text_lines(picture, never);
        const double text_seconds = seconds_since(start);
        start = std::chrono::steady_clock::now();
        const DetectionResult personal = detect_personal_details(picture, {}, never);
        const double personal_seconds = seconds_since(start);
        start = std::chrono::steady_clock::now();
        const DetectionResult found_faces = detect_faces(picture, never);
        const double face_seconds = seconds_since(start);

        // Runs a recognition of its own, outside the timed stretches; the clock for the single
        // pass is started after it.
        if (argc > 3 && name == argv[3]) {
            for (const RecognisedLine& line : recognise_text(picture, never).lines) {
                // A space goes before each symbol that starts a word, which is why the format
                // below has none after its colon.
                std::string t;
                for (const RecognisedSymbol& sym : line.symbols)
                    t += (sym.word_start ? " " : "") + sym.text;
                std::printf("  line %d,%d %d,%d %.0f:%s\n", line.box.x0, line.box.y0, line.box.x1,
                            line.box.y1, line.confidence, t.c_str());
            }
            for (const PixelRect& b : text.boxes)
                std::printf("  text box %d,%d %d,%d\n", b.x0, b.y0, b.x1, b.y1);
            for (const PixelRect& b : personal.boxes)
                std::printf("  personal box %d,%d %d,%d\n", b.x0, b.y0, b.x1, b.y1);
        }
        start = std::chrono::steady_clock::now();
        (void)recognise_text_once(picture, never);
        const double once_seconds = seconds_since(start);
        const std::vector<uint8_t> text_mask = mask_of(text.boxes, w, h);
        const std::vector<uint8_t> personal_mask = mask_of(personal.boxes, w, h);
        const std::vector<uint8_t> face_mask = mask_of(found_faces.boxes, w, h);
        std::vector<PixelRect> line_boxes, item_boxes, face_boxes;
        size_t n_lines = 0, n_lines_found = 0, n_items = 0, n_items_found = 0;
        size_t n_faces = 0, n_faces_found = 0;
        // Stays false for a picture without face rows; faces found there are not counted as false,
        // since the truth says nothing about them.
        bool judge_faces = false;
        for (const Truth& t : rows) {
            // Has to come before the general line case, or the placeholder row would count as a
            // line to be found and its box as allowed text.
            if (t.kind == "none" && t.type == "line") {
                continue;  // a picture without text: every text suggestion is false
            } else if (t.type == "line") {
                ++n_lines;
                line_boxes.push_back(t.box);
                // Whole means at least 98 % of the pixels: for a line of 100 x 20, 1960 of the
                // 2000.
                const bool whole = covered_share(text_mask, w, t.box) >= 0.98;
                n_lines_found += whole;
                if (!whole && argc > 2)
                    std::printf("  missed line %.2f: %s\n", covered_share(text_mask, w, t.box),
                                t.text.c_str());
            } else if (t.type == "item") {
                ++n_items;
                item_boxes.push_back(t.box);
                // Details are held against the personal suggestions alone; a detail covered merely
                // by a text suggestion is missed.
                const bool whole = covered_share(personal_mask, w, t.box) >= 0.98;
                n_items_found += whole;
                if (!whole && argc > 2)
                    std::printf("  missed item %.2f: %s\n", covered_share(personal_mask, w, t.box),
                                t.text.c_str());
            } else if (t.type == "face" && t.kind == "none") {
                judge_faces = true;  // a picture without faces: every face found is false
            } else if (t.type == "face") {
                judge_faces = true;
                ++n_faces;
                face_boxes.push_back(t.box);
                const double share = covered_share(face_mask, w, t.box);
                n_faces_found += share >= 0.98;
                if (share < 0.98 && argc > 2)
                    std::printf("  missed face %.2f: %d,%d %d,%d\n", share, t.box.x0, t.box.y0,
                                t.box.x1, t.box.y1);
            }
        }
        // Faces are judged where the truth marks them: all of a picture's, or "face none".
        for (const PixelRect& f : judge_faces ? found_faces.boxes : std::vector<PixelRect>{}) {
            // Any overlap with a true face is enough here, while finding a face takes 98 % cover.
            // A box over half a face therefore leaves that face missed without being a false one.
            bool real = false;
            for (const PixelRect& t : face_boxes)
                real = real || !intersected(f, t).empty();
            false_faces += !real;
        }
        const double false_share = worst_false_share(text.boxes, line_boxes, w, h, slack);
        // Counts pixels of the mask, so overlapping suggestions are not counted twice.
        item_area += double(std::count(personal_mask.begin(), personal_mask.end(), 1));
        // Each detail is widened by the margin on all four sides: with a margin m, 100 x 20 counts
        // as (100 + 2m) * (20 + 2m).
        double own = 0;
        // The details' own area as a suggestion must cover it: with the margin that hides the
        // glyphs' anti-aliased edges.
        for (const PixelRect& b : item_boxes)
            own += double(b.width() + 2 * kTextBoxMargin) * (b.height() + 2 * kTextBoxMargin);
        personal_area += own;
        lines += n_lines, lines_found += n_lines_found, items += n_items;
        items_found += n_items_found, faces += n_faces, faces_found += n_faces_found;
        worst_false = std::max(worst_false, false_share);
        std::printf("%-22s %4zu/%-4zu %4zu/%-4zu %3zu/%-3zu %8.2f %8.3f %9.3f %9.3f %9.3f\n",
                    name.c_str(), n_lines_found, n_lines, n_items_found, n_items, n_faces_found,
                    n_faces, 100 * false_share, text_seconds, personal_seconds, face_seconds,
                    once_seconds);
        // Printed under the picture's row as a notice; its counts stay in the totals and the run
        // goes on.
        if (text.outcome != DetectionOutcome::Found || personal.outcome != DetectionOutcome::Found)
            std::printf("  search failed: %d %s %d %s\n", int(text.outcome), text.detail.c_str(),
                        int(personal.outcome), personal.detail.c_str());
    }
    // A set without lines gives 1.000 instead of a division by zero; the details below do the
    // same.
    std::printf("\nline recall      %zu/%zu = %.3f\n", lines_found, lines,
                lines ? double(lines_found) / lines : 1.0);
    std::printf("detail recall    %zu/%zu = %.3f\n", items_found, items,
                items ? double(items_found) / items : 1.0);
    // Above 1 the suggestions hide more than the details with their margins; low values can also
    // come from missed details, so read it beside the recall.
    std::printf("detail area      %.2f x the details' own\n",
                personal_area > 0 ? std::max(0.0, item_area) / personal_area : 0.0);
    std::printf("faces            %zu/%zu, %zu false\n", faces_found, faces, false_faces);
    std::printf("worst false text %.2f %% of a picture\n", 100 * worst_false);
    // Poor scores do not change the exit status; they have to be read from the output.
    return 0;
}
