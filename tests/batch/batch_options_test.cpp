// pixveil-batch's command line: what each combination of words asks for.
#include "batch/batch_options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace pixveil::batch {
namespace {

using Action = BatchOptions::Action;

// Each block parses one command line and compares the fields it should set. A failed ASSERT ends
// the whole test, so the later blocks do not run after it; the fields of a refused command line
// would say little anyway.
TEST(BatchOptions, AcceptsWellFormedCommandLines) {
    {
        // the example of the help text: a rectangle, a block size, a directory, files
        const std::vector<std::string_view> words = {"--rect", "10,20,30,40", "--block", "16",
                                                     "-o",     "out",         "a.jpg",   "b.png"};
        const BatchOptions o = parse_batch_options(words);
        ASSERT_EQ(o.action, Action::Run) << o.error;
        // Asserted rather than expected, because the next line reads element 0.
        ASSERT_EQ(o.regions.rects.size(), 1u);
        EXPECT_EQ(o.regions.rects[0], (PixelRect{10, 20, 30, 40}));
        EXPECT_EQ(o.regions.block_size, 16u);
        // Tells a chosen block size from the default. `plan_batch` needs the difference: a region
        // file's own size, say 30, gives way to the command line's 8 only when --block was given.
        EXPECT_TRUE(o.block_given);
        EXPECT_EQ(o.output_dir, "out");
        EXPECT_FALSE(o.keep_metadata) << "only the keep-list unless asked";
        EXPECT_EQ(o.files, (std::vector<std::string>{"a.jpg", "b.png"}));
    }
    {
        // values after "=", negative corners, repeated areas, an outline, a dotted format
        const std::vector<std::string_view> words = {"--rect=-5,-5,3,3",
                                                     "--rect",
                                                     "0,0,1,1",
                                                     "--outline=0,0,10,0,5,8",
                                                     "--format=.webp",
                                                     "--output-dir=o",
                                                     "-j",
                                                     "3",
                                                     "--",
                                                     "-odd.png"};
        // The negative corner is joined to --rect by "=", while the second --rect takes the next
        // word, so both forms are covered. After "--" a word that begins with a dash is a file,
        // which is how "-odd.png" gets through.
        const BatchOptions o = parse_batch_options(words);
        ASSERT_EQ(o.action, Action::Run) << o.error;
        // Repeated areas add up in the order given; a later --rect does not replace an earlier
        // one.
        EXPECT_EQ(o.regions.rects,
                  (std::vector<PixelRect>{PixelRect{-5, -5, 3, 3}, PixelRect{0, 0, 1, 1}}));
        ASSERT_EQ(o.regions.outlines.size(), 1u);
        // The six numbers are read in pairs: 0,0 then 10,0 then 5,8, which makes three corners,
        // the fewest an outline may have.
        EXPECT_EQ(o.regions.outlines[0], (std::vector<PixelPos>{{0, 0}, {10, 0}, {5, 8}}));
        // Without --block the size still holds a usable value, and `block_given` stays false so
        // that a region file may set its own.
        EXPECT_EQ(o.regions.block_size, kDefaultBlockSize);
        EXPECT_FALSE(o.block_given);
        // The leading dot is dropped, so ".webp" and "webp" ask for the same format.
        EXPECT_EQ(o.format, "webp");
        EXPECT_EQ(o.jobs, 3u);
        EXPECT_EQ(o.files, (std::vector<std::string>{"-odd.png"}));
    }
    {
        // a region file alone names the files; --in-place needs no directory
        const std::vector<std::string_view> words = {"--regions", "r.json", "--in-place",
                                                     "--keep-metadata"};
        // There is no area, no file and no directory among these words, and each of those gaps
        // alone would be refused. The region file makes up for the first two and --in-place for
        // the third.
        const BatchOptions o = parse_batch_options(words);
        ASSERT_EQ(o.action, Action::Run) << o.error;
        EXPECT_EQ(o.regions_file, "r.json");
        EXPECT_TRUE(o.in_place);
        EXPECT_TRUE(o.keep_metadata);
        // The parser leaves the list empty; `plan_batch` takes the inputs from the region file's
        // entries when no files were given.
        EXPECT_TRUE(o.files.empty());
    }
    {
        // a list of inputs instead of files, a report, outputs that exist left alone
        const std::vector<std::string_view> words = {
            "--rect", "0,0,1,1",         "-o",       "out",    "--files-from", "-",
            "-0",     "--skip-existing", "--report", "r.jsonl"};
        const BatchOptions o = parse_batch_options(words);
        ASSERT_EQ(o.action, Action::Run) << o.error;
        // A lone "-" is accepted as the value here, although it begins with a dash. The names
        // themselves are not put into `files` at this stage.
        EXPECT_EQ(o.files_from, "-");
        EXPECT_TRUE(o.null_separated);
        EXPECT_TRUE(o.skip_existing);
        EXPECT_EQ(o.report, "r.jsonl");
        EXPECT_TRUE(o.files.empty());
    }
    {
        // the searches are areas of their own: nothing else needs to be given
        for (const std::string_view search : {"--faces", "--text", "--personal"}) {
            // One search per command line, so the three comparisons below also show that no search
            // switches on another.
            const std::vector<std::string_view> words = {search, "-o", "out", "a.jpg"};
            const BatchOptions o = parse_batch_options(words);
            ASSERT_EQ(o.action, Action::Run) << o.error;
            EXPECT_EQ(o.regions.faces, search == "--faces");
            EXPECT_EQ(o.regions.text, search == "--text");
            EXPECT_EQ(o.regions.personal, search == "--personal");
            // `empty()` has to count the searches as areas, even with no rectangle or outline
            // present.
            EXPECT_FALSE(o.regions.empty());
        }
    }
    {
        // --phrase is repeatable, in either form, and is an area of its own too
        const std::vector<std::string_view> words = {"--phrase", "tanaka", "--phrase=田中 花子",
                                                     "-o",       "out",    "a.png"};
        // The second phrase holds a space and characters outside ASCII. It must come through as
        // one phrase with its bytes unchanged, not split at the space.
        const BatchOptions o = parse_batch_options(words);
        ASSERT_EQ(o.action, Action::Run) << o.error;
        EXPECT_EQ(o.regions.phrases, (std::vector<std::string>{"tanaka", "田中 花子"}));
        EXPECT_FALSE(o.regions.empty());
    }
}

// Each refused row is meant to break one rule while the rest of its words are in order, so that
// the expected message can be tied to that rule. A new row should keep to this, since a second
// mistake could be the one reported.
TEST(BatchOptions, RefusesWhatCannotBeRunAndAnswersHelpAndVersion) {
    struct Case {
        const char* rule;
        std::vector<std::string_view> words;
        Action action;
        // Left empty for help and version, where no refusal is expected.
        std::string error_start;  // the refusal starts with this
    };
    // Several rows sit just past a limit: blocks of 3 and 61 against a range of 4 to 60, two
    // outline points where three are needed, and zero jobs. 3000000000 is above 2147483647, the
    // largest signed 32-bit value, so it has to be refused rather than wrapped round to a negative
    // corner. Where -o comes last, there is no word left to be its value.
    const std::vector<Case> cases = {
        {"help wins over the rest", {"--rect", "0,0,1,1", "--help"}, Action::ShowHelp, ""},
        {"version", {"--version"}, Action::ShowVersion, ""},
        {"unknown option",
         {"--rect=0,0,1,1", "-o", "d", "--fast", "a.png"},
         Action::Refuse,
         "unknown option '--fast'"},
        {"rect of three numbers",
         {"--rect", "1,2,3", "-o", "d", "a.png"},
         Action::Refuse,
         "--rect wants"},
        {"rect with a fraction",
         {"--rect", "1,2,3,4.5", "-o", "d", "a.png"},
         Action::Refuse,
         "--rect wants"},
        {"rect beyond 32 bits",
         {"--rect", "0,0,3000000000,4", "-o", "d", "a.png"},
         Action::Refuse,
         "--rect wants"},
        {"rect with an empty number",
         {"--rect", "1,,3,4", "-o", "d", "a.png"},
         Action::Refuse,
         "--rect wants"},
        {"an empty phrase would find nothing and mask nothing",
         {"--phrase", " ", "-o", "d", "a.png"},
         Action::Refuse,
         "--phrase wants"},
        {"outline of two points",
         {"--outline", "0,0,5,5", "-o", "d", "a.png"},
         Action::Refuse,
         "--outline wants"},
        {"outline with an odd count",
         {"--outline", "0,0,5,5,6", "-o", "d", "a.png"},
         Action::Refuse,
         "--outline wants"},
        // the program's slider offers 4 to 60
        {"block too small",
         {"--block", "3", "--rect", "0,0,1,1", "-o", "d", "a.png"},
         Action::Refuse,
         "--block wants"},
        {"block too large",
         {"--block", "61", "--rect", "0,0,1,1", "-o", "d", "a.png"},
         Action::Refuse,
         "--block wants"},
        {"value missing at the end",
         {"--rect", "0,0,1,1", "a.png", "-o"},
         Action::Refuse,
         "option '-o' needs a value"},
        {"nowhere to write", {"--rect", "0,0,1,1", "a.png"}, Action::Refuse, "say where to write"},
        {"both in place and a directory",
         {"--rect", "0,0,1,1", "--in-place", "-o", "d", "a.png"},
         Action::Refuse,
         "--in-place and -o"},
        {"in place with another format",
         {"--rect", "0,0,1,1", "--in-place", "--format", "png", "a.png"},
         Action::Refuse,
         "--in-place keeps"},
        {"no areas", {"-o", "d", "a.png"}, Action::Refuse, "nothing to mask"},
        {"no files", {"--rect", "0,0,1,1", "-o", "d"}, Action::Refuse, "no input files"},
        {"a NUL-separated list that is not given",
         {"--rect", "0,0,1,1", "-o", "d", "-0", "a.png"},
         Action::Refuse,
         "-0 says how"},
        // every input is its own output: everything would be skipped
        {"skipping existing outputs in place",
         {"--rect", "0,0,1,1", "--in-place", "--skip-existing", "a.png"},
         Action::Refuse,
         "--skip-existing needs -o"},
        {"an empty report name",
         {"--rect", "0,0,1,1", "-o", "d", "--report=", "a.png"},
         Action::Refuse,
         "--report wants"},
        {"no jobs",
         {"--rect", "0,0,1,1", "-o", "d", "-j", "0", "a.png"},
         Action::Refuse,
         "--jobs wants"},
    };
    // The checks are EXPECTs, so one failing row does not hide the others, and `rule` names the
    // row in the output.
    for (const Case& c : cases) {
        const BatchOptions o = parse_batch_options(c.words);
        EXPECT_EQ(o.action, c.action) << c.rule;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: the wording after "--rect wants" may change freely. An empty prefix matches
        // any text, so for help and version the action is the real check.
        EXPECT_EQ(o.error.rfind(c.error_start, 0), 0u) << c.rule << ": " << o.error;
    }
}

}  // namespace
}  // namespace pixveil::batch
