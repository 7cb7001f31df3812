// Font installation on the first frame: the candidate order, the fontconfig fallback, the
// families, and atlas rebuilds for characters that arrive at run time.
#include "shell/install_fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "font_test_files.h"
#include "headless_frame.h"
#include "shell/glyph_coverage.h"
#include "ui/interface_texts.h"

namespace pixveil::test {
namespace {

// These two paths are the keys under which tests plant files in the fake font store, and the
// expected entries in its read log.
const std::string kFirst(kFontCandidates[0]);
const std::string kSecond(kFontCandidates[1]);

// The source names of the font configurations that feed `font`, in lookup order.
std::vector<std::string> sources_of(const ImFont* font) {
    std::vector<std::string> names;
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (const ImFontConfig& config : atlas->ConfigData) {
        // A configuration merged into an earlier font carries that font as its DstFont, so a font
        // built from two files yields two names here, in the order they were added.
        if (config.DstFont == font) names.emplace_back(config.Name);
    }
    return names;
}

// Null means the atlas was set up without the system font, which several tests expect. The pointer
// goes into the current context's ConfigData, so use it before the atlas is changed.
const ImFontConfig* os_font_config() {
    for (const ImFontConfig& config : ImGui::GetIO().Fonts->ConfigData) {
        if (std::string(config.Name) == kOsFontKey) return &config;
    }
    return nullptr;
}

// Supplies real font bytes and a frame that has not run yet. Fonts are installed during the first
// frame, so a test must fill frame.fonts before it calls run_frame.
class InstallFonts : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so the bodies can rely on
        // `font` being filled.
        if (!system_japanese_font()) GTEST_SKIP() << "no Japanese font known to fontconfig";
        font = *system_japanese_font();
    }
    std::vector<uint8_t> font;
    HeadlessFrame frame;
};

TEST_F(InstallFonts, FirstCandidatePresentIsUsedAndTheSecondNeverRead) {
    frame.fonts.files[kFirst] = font;
    // Wrapping the font in a one-face collection adds a 16-byte header ((12 + 4 + 3) & ~3), so the
    // data size alone tells which of the two files was loaded.
    frame.fonts.files[kSecond] = collection_of(font, 1);
    frame.run_frame();

    EXPECT_EQ(frame.fonts.reads, std::vector<std::string>{kFirst});
    EXPECT_EQ(frame.fonts.lookups, 0);
    const ImFontConfig* os = os_font_config();
    ASSERT_NE(os, nullptr);
    EXPECT_EQ(os->FontDataSize, int(font.size()));
    EXPECT_EQ(os->FontNo, 0);
    // "os_font" first, Dear ImGui's font behind it
    const std::vector<std::string> sources = sources_of(proportional_font());
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0], kOsFontKey);
    EXPECT_EQ(ImGui::GetIO().FontDefault, proportional_font());
    // the Japanese labels have real glyphs
    EXPECT_NE(proportional_font()->FindGlyphNoFallback(U'筆'), nullptr);
}

TEST_F(InstallFonts, EveryInterfaceTextHasRealGlyphs) {
    // Neither candidate is planted, so the glyphs have to come from the file the lookup names.
    frame.fonts.system_match = SystemFontMatch{"/fonts/ja.ttf", 0};
    frame.fonts.files["/fonts/ja.ttf"] = font;
    frame.run_frame();
    for (std::string_view text : kInterfaceTexts) {
        for (char32_t cp : decode_utf8(text)) {
            if (cp == U' ') continue;
            EXPECT_NE(proportional_font()->FindGlyphNoFallback(ImWchar(cp)), nullptr)
                << text << " U+" << std::hex << uint32_t(cp);
        }
    }
}

TEST_F(InstallFonts, OnlyTheSecondCandidatePresent) {
    const std::vector<uint8_t> second = collection_of(font, 1);
    frame.fonts.files[kSecond] = second;
    frame.run_frame();

    // The log records attempts, not successes: the missing first candidate appears in it too.
    EXPECT_EQ(frame.fonts.reads, (std::vector<std::string>{kFirst, kSecond}));
    EXPECT_EQ(frame.fonts.lookups, 0);
    const ImFontConfig* os = os_font_config();
    ASSERT_NE(os, nullptr);
    EXPECT_EQ(os->FontDataSize, int(second.size()));
}

TEST_F(InstallFonts, FontconfigFallbackIsUsedWithItsFaceIndex) {
    // With three faces, index 2 is the last valid one. A lost index would show up as FontNo 0.
    frame.fonts.files["/fonts/collection.ttc"] = collection_of(font, 3);
    frame.fonts.system_match = SystemFontMatch{"/fonts/collection.ttc", 2};
    frame.run_frame();

    EXPECT_EQ(frame.fonts.reads,
              (std::vector<std::string>{kFirst, kSecond, "/fonts/collection.ttc"}));
    const ImFontConfig* os = os_font_config();
    ASSERT_NE(os, nullptr);
    EXPECT_EQ(os->FontNo, 2);
    EXPECT_EQ(sources_of(proportional_font()).front(), kOsFontKey);
    EXPECT_NE(proportional_font()->FindGlyphNoFallback(U'筆'), nullptr);
}

TEST_F(InstallFonts, UnusableFilesArePassedOverLikeMissingOnes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> first;
        std::optional<SystemFontMatch> match;
        bool expect_os_font;
    };
    // A non-empty `first` also plants a good second candidate; an empty one leaves both candidates
    // missing, so only the fontconfig match is left to try.
    const std::vector<Case> cases = {
        // a first candidate that is no font: the second is tried
        {"garbage first", std::vector<uint8_t>(1000, 0x42), std::nullopt, true},
        // a truncated first candidate
        {"truncated first", std::vector<uint8_t>(font.begin(), font.begin() + 300), std::nullopt,
         true},
        // fontconfig names a face the file does not have
        {"missing face", {}, SystemFontMatch{"/fonts/one.ttc", 5}, false},
    };
    for (const Case& c : cases) {
        // Installation happens once per frame state, so each case needs a fresh one.
        HeadlessFrame f;
        if (!c.first.empty()) {
            f.fonts.files[kFirst] = c.first;
            f.fonts.files[kSecond] = font;
        }
        // This collection has a single face, so index 5 from the last case points past its end.
        f.fonts.files["/fonts/one.ttc"] = collection_of(font, 1);
        f.fonts.system_match = c.match;
        f.run_frame();
        EXPECT_TRUE(f.state.fonts.fonts_installed) << c.what;
        EXPECT_EQ(os_font_config() != nullptr, c.expect_os_font) << c.what;
        if (c.expect_os_font) {
            // The bad files are 1000 and 300 bytes long, so the full font's size shows that the
            // second candidate was taken.
            EXPECT_EQ(os_font_config()->FontDataSize, int(font.size()));
        }
        EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt()) << c.what;
    }
}

// A plain TEST without the fixture, so it also runs on machines where fontconfig knows no Japanese
// font. It needs its own suite name because GoogleTest does not allow TEST and TEST_F to share
// one.
TEST(InstallFontsWithoutFonts, NeitherPresentGivesTheDefaultsAndIsNeverRetried) {
    HeadlessFrame frame;
    frame.run_frame();
    EXPECT_TRUE(frame.state.fonts.fonts_installed);
    EXPECT_EQ(frame.fonts.reads, (std::vector<std::string>{kFirst, kSecond}));
    EXPECT_EQ(frame.fonts.lookups, 1);
    EXPECT_EQ(os_font_config(), nullptr);
    EXPECT_EQ(sources_of(proportional_font()).size(), 1u);  // Dear ImGui's font alone

    // Further frames must leave both counters as they were: a failed search counts as installed
    // and is not repeated.
    frame.run_frames(5);
    EXPECT_EQ(frame.fonts.reads.size(), 2u);
    EXPECT_EQ(frame.fonts.lookups, 1);
    EXPECT_FALSE(frame.platform.fonts_changed);
}

TEST_F(InstallFonts, MonospaceNeverUsesTheSystemFont) {
    // with the system font found among the candidates and through fontconfig
    for (bool first_present : {true, false}) {
        HeadlessFrame f;
        // In the second round the candidates are missing, and the same font arrives through the
        // lookup instead.
        if (first_present) f.fonts.files[kFirst] = font;
        f.fonts.files["/f.ttf"] = font;
        f.fonts.system_match = SystemFontMatch{"/f.ttf", 0};
        f.run_frame();
        ASSERT_NE(monospace_font(), nullptr);
        ASSERT_NE(monospace_font(), proportional_font());
        const std::vector<std::string> mono = sources_of(monospace_font());
        ASSERT_EQ(mono.size(), 1u);
        EXPECT_NE(mono[0], kOsFontKey);
        EXPECT_EQ(monospace_font()->FindGlyphNoFallback(U'筆'), nullptr);
        // Finding 'A' shows that the font was really built, so the missing kanji above is not just
        // the result of an empty font.
        EXPECT_NE(monospace_font()->FindGlyphNoFallback(U'A'), nullptr);
    }
}

TEST_F(InstallFonts, NewCharactersInRuntimeTextsRebuildTheAtlasOnce) {
    frame.fonts.files[kFirst] = font;
    frame.run_frame();
    EXPECT_TRUE(frame.platform.fonts_changed);  // the first frame's installation
    frame.run_frame();
    EXPECT_FALSE(frame.platform.fonts_changed);
    // The character must be absent at first, or finding it after the rebuild below would prove
    // nothing.
    ASSERT_EQ(proportional_font()->FindGlyphNoFallback(U'写'), nullptr);

    using Field = std::optional<std::string>& (*)(AppState&);
    const Field fields[] = {
        [](AppState& s) -> std::optional<std::string>& { return s.file.file_name; },
        [](AppState& s) -> std::optional<std::string>& { return s.file.file_path; },
        [](AppState& s) -> std::optional<std::string>& { return s.status_message; },
    };
    for (const Field field : fields) {
        // A fresh frame for each field: characters once covered are not reported as new again, so
        // with a shared frame only the first field would trigger a rebuild.
        HeadlessFrame f;
        f.fonts.files[kFirst] = font;
        f.run_frame();
        field(f.state) = "写真 café.png";
        f.run_frame();
        EXPECT_TRUE(f.platform.fonts_changed);
        EXPECT_NE(proportional_font()->FindGlyphNoFallback(U'写'), nullptr);
        EXPECT_NE(proportional_font()->FindGlyphNoFallback(U'真'), nullptr);
        // One read in total means the rebuild worked from font data kept since the first
        // installation.
        EXPECT_EQ(f.fonts.reads.size(), 1u);  // the file is not read again
        f.run_frame();
        EXPECT_FALSE(f.platform.fonts_changed);  // nothing new: no rebuild
    }
}

}  // namespace
}  // namespace pixveil::test
