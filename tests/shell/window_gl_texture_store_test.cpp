// The OpenGL texture store against Mesa on a private Xvfb display: what was uploaded is what
// the texture holds, with the sampling it promises and the caller's GL state left as it was.
#include "ui/gl_texture_store.h"

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "x_test_processes.h"

namespace pixveil::test {
namespace {

// GLFW looks functions up in the current context, so this works only once the suite's setup has
// made one current. A null result means the function was not found. The cast gives the plain
// pointer type that the store's constructor takes.
void* load_proc(const char* name) {
    return reinterpret_cast<void*>(glfwGetProcAddress(name));
}

// The server, window and context are made once and shared by the tests, while each test builds its
// own store. GL state therefore carries over from one test to the next, which is why the helpers
// unbind their texture and the tests release theirs.
class GlTextureStoreTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new VirtualDisplay();
        // Each early return leaves window_ null, and SetUp turns that into a skip instead of a
        // failure.
        if (server_->name().empty()) return;
        // This has to come before glfwInit, which connects to the display that the variable names.
        setenv("DISPLAY", server_->name().c_str(), 1);
        if (!glfwInit()) return;
        // Hints affect only windows created after them.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        window_ = glfwCreateWindow(64, 64, "gl texture store", nullptr, nullptr);
        if (window_) glfwMakeContextCurrent(window_);
    }
    static void TearDownTestSuite() {
        if (window_) glfwDestroyWindow(window_);
        // GLFW lets go of its display connection before the server behind it is deleted. The call
        // has no effect if GLFW was never initialised.
        glfwTerminate();
        delete server_;
    }
    void SetUp() override {
        if (!window_) GTEST_SKIP() << "no OpenGL 3 context on Xvfb";
    }

    // The texture's pixels as RGBA bytes, rows packed.
    static std::vector<uint8_t> read_back(TextureId id, int width, int height) {
        // The cast comes first so that the product is computed in size_t rather than int.
        std::vector<uint8_t> out(size_t(width) * height * 4);
        glBindTexture(GL_TEXTURE_2D, GLuint(id));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }

    static int texture_parameter(TextureId id, GLenum name) {
        GLint value = 0;
        glBindTexture(GL_TEXTURE_2D, GLuint(id));
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        glBindTexture(GL_TEXTURE_2D, 0);
        return value;
    }

    static VirtualDisplay* server_;
    static GLFWwindow* window_;
};

VirtualDisplay* GlTextureStoreTest::server_ = nullptr;
GLFWwindow* GlTextureStoreTest::window_ = nullptr;

// A width x height picture inside rows of `row_length` pixels; the gap bytes are 0xEE.
std::vector<uint8_t> rows_with_gap(int width, int height, int row_length, uint8_t seed) {
    // Gap bytes that end up in a texture differ from the picture bytes expected there, so a store
    // that ignored the row length would be caught.
    std::vector<uint8_t> bytes(size_t(row_length) * height * 4, 0xEE);
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < width * 4; ++i) {
            // Rows start 40 apart, so a shifted or swapped row shows. With seed 1, byte 2 of row 1
            // is 1 + 40 + 2 = 43. Sums above 255 wrap: with seed 30, byte 19 of row 6 is 289,
            // stored as 33.
            bytes[size_t(y) * row_length * 4 + i] = uint8_t(seed + y * 40 + i);
        }
    }
    return bytes;
}

// Drops the gaps, giving the layout that read_back returns. For 3 x 2 in rows of 5, it copies
// bytes 0 to 11 and 20 to 31, 24 of the 40.
std::vector<uint8_t> packed(const std::vector<uint8_t>& rows, int width, int height,
                            int row_length) {
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y) {
        const auto start = rows.begin() + long(y) * row_length * 4;
        out.insert(out.end(), start, start + width * 4);
    }
    return out;
}

TEST_F(GlTextureStoreTest, CreatesWhatWasUploadedWithLinearClampedSampling) {
    GlTextureStore store(load_proc);
    EXPECT_GE(store.max_texture_size(), 1024u);
    // rows 5 pixels apart hold a 3 x 2 picture; odd widths test the unpack alignment too
    const std::vector<uint8_t> source = rows_with_gap(3, 2, 5, 1);
    const TextureId id = store.create_texture("display_img", 3, 2, source.data(), 5);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(read_back(id, 3, 2), packed(source, 3, 2, 5));
    EXPECT_EQ(texture_parameter(id, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    // Enlarged pixels keep hard edges, while the shrinking filter above blends neighbours.
    EXPECT_EQ(texture_parameter(id, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(texture_parameter(id, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texture_parameter(id, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    // ImGui's handle is the GL texture name itself, widened to a pointer.
    EXPECT_EQ(store.imgui_texture_id(id), reinterpret_cast<void*>(uintptr_t(id)));
    GLint internal_format = 0;
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal_format);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(internal_format, GL_RGBA8);  // straight bytes, no sRGB decoding

    // the caller's unpack state and binding are as they were
    GLint row_length = -1, bound = -1;
    // Both variables start at -1, so a query that wrote nothing could not pass for the expected 0.
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(row_length, 0);
    EXPECT_EQ(bound, 0);

    auto get_label = reinterpret_cast<PFNGLGETOBJECTLABELPROC>(load_proc("glGetObjectLabel"));
    // Object labels are newer than the GL 3.0 context asked for, so the name is checked only where
    // the driver offers them.
    if (get_label) {
        char label[32] = {};
        GLsizei length = 0;
        get_label(GL_TEXTURE, GLuint(id), sizeof(label), &length, label);
        EXPECT_STREQ(label, "display_img");
    }
    store.release_texture(id);
    EXPECT_FALSE(glIsTexture(GLuint(id)));
}

TEST_F(GlTextureStoreTest, UpdatesOnlyTheGivenRectangle) {
    GlTextureStore store(load_proc);
    const std::vector<uint8_t> base = rows_with_gap(4, 3, 4, 10);
    const TextureId id = store.create_texture("display_img", 4, 3, base.data(), 4);
    ASSERT_NE(id, 0u);
    // a 2 x 2 patch at (1, 1), taken from rows 7 pixels apart
    const std::vector<uint8_t> patch = rows_with_gap(2, 2, 7, 200);
    store.update_texture(id, 1, 1, 2, 2, patch.data(), 7);

    std::vector<uint8_t> expected = base;
    // The patch lands on bytes 20 to 27 and 36 to 43 of the 4-wide picture, read from patch bytes
    // 0 and 28 onwards. Comparing the whole texture afterwards also catches writes outside the
    // rectangle.
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < 8; ++i)
            expected[size_t((1 + y) * 4 + 1) * 4 + i] = patch[y * 28 + i];
    }
    EXPECT_EQ(read_back(id, 4, 3), expected);
    store.release_texture(id);
}

TEST_F(GlTextureStoreTest, AnEmptyTextureFilledByBandsHoldsThePicture) {
    GlTextureStore store(load_proc);
    const std::vector<uint8_t> picture = rows_with_gap(5, 7, 5, 30);
    const TextureId id = store.create_empty_texture("display_img", 5, 7);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(texture_parameter(id, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(texture_parameter(id, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    // rows [0, 3), [3, 4), [4, 7), as the frames of a decode send them
    for (const auto& [y0, y1] : {std::pair{0, 3}, std::pair{3, 4}, std::pair{4, 7}})
        store.update_texture(id, 0, uint32_t(y0), 5, uint32_t(y1 - y0), &picture[y0 * 5 * 4], 5);
    // Bands of unequal height must join without a missing or repeated row.
    EXPECT_EQ(read_back(id, 5, 7), picture);
    store.release_texture(id);
    const uint32_t too_wide = store.max_texture_size() + 1;
    EXPECT_EQ(store.create_empty_texture("display_img", 0, 1), 0u);
    EXPECT_EQ(store.create_empty_texture("display_img", too_wide, 1), 0u);
    // GL keeps an error until it is read, so this also covers the uploads above: the refusals must
    // come from the store's own checks, not from a failed GL call.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlTextureStoreTest, RefusesTexturesItCannotMake) {
    GlTextureStore store(load_proc);
    // Four RGBA pixels, far fewer than the too-wide case claims, so the store must refuse that
    // size before it reads any bytes.
    const std::vector<uint8_t> pixel(16, 1);
    const uint32_t too_wide = store.max_texture_size() + 1;
    // empty, beyond the limit, missing bytes, rows shorter than the width
    EXPECT_EQ(store.create_texture("display_img", 0, 1, pixel.data(), 0), 0u);
    EXPECT_EQ(store.create_texture("display_img", too_wide, 1, pixel.data(), too_wide), 0u);
    EXPECT_EQ(store.create_texture("display_img", 1, 1, nullptr, 1), 0u);
    EXPECT_EQ(store.create_texture("display_img", 2, 1, pixel.data(), 1), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace pixveil::test
