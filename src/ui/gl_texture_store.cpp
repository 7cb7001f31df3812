// OpenGL textures for the display picture: made, updated by rectangle and deleted by name.
#include "ui/gl_texture_store.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

namespace pixveil {

namespace {

void discard_gl_errors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Keeps the caller's texture binding and unpack row length as they were.
class TextureBindingScope {
  public:
    TextureBindingScope() {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_texture_);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &previous_row_length_);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &previous_alignment_);
    }
    ~TextureBindingScope() {
        glBindTexture(GL_TEXTURE_2D, GLuint(previous_texture_));
        glPixelStorei(GL_UNPACK_ROW_LENGTH, previous_row_length_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, previous_alignment_);
    }
    TextureBindingScope(const TextureBindingScope&) = delete;
    TextureBindingScope& operator=(const TextureBindingScope&) = delete;

  private:
    GLint previous_texture_ = 0;
    GLint previous_row_length_ = 0;
    GLint previous_alignment_ = 4;
};

void set_unpack_rows(uint32_t width, uint32_t row_length) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length == width ? 0 : GLint(row_length));
}

}  // namespace

GlTextureStore::GlTextureStore(ProcLoader load_proc) {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    max_size_ = max_size > 0 ? uint32_t(max_size) : 0;
    if (load_proc) {
        // glObjectLabel is core in GL 4.3 and comes with KHR_debug; the pointer may be null.
        object_label_ = reinterpret_cast<ObjectLabelFn>(load_proc("glObjectLabel"));
    }
}

TextureId GlTextureStore::create_texture(std::string_view name, uint32_t width, uint32_t height,
                                         const uint8_t* rgba, uint32_t row_length) {
    if (!rgba || row_length < width) return 0;
    return make_texture(name, width, height, rgba, row_length);
}

TextureId GlTextureStore::create_empty_texture(std::string_view name, uint32_t width,
                                               uint32_t height) {
    return make_texture(name, width, height, nullptr, width);
}

TextureId GlTextureStore::make_texture(std::string_view name, uint32_t width, uint32_t height,
                                       const uint8_t* rgba, uint32_t row_length) {
    if (width == 0 || height == 0 || width > max_size_ || height > max_size_) return 0;
    TextureBindingScope keep;
    discard_gl_errors();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) return 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Enlarged (zoomed in past real pixels), each picture pixel shows as a sharp square, so the
    // user sees exactly which pixels a mask covers; reduced, neighbours are blended.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    set_unpack_rows(width, row_length);
    // GL_RGBA8, not an sRGB format: the bytes are drawn as they are, like every other colour
    // Dear ImGui draws. Without pixels the storage is only allocated.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba);
    if (glGetError() != GL_NO_ERROR) {  // out of memory, most likely
        glDeleteTextures(1, &texture);
        return 0;
    }
    if (object_label_) {
        object_label_(GL_TEXTURE, texture, GLsizei(name.size()), name.data());
        discard_gl_errors();  // a label is only a debugging aid
    }
    return TextureId(texture);
}

void GlTextureStore::update_texture(TextureId id, uint32_t x, uint32_t y, uint32_t width,
                                    uint32_t height, const uint8_t* rgba, uint32_t row_length) {
    if (id == 0 || width == 0 || height == 0 || !rgba || row_length < width) return;
    TextureBindingScope keep;
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    set_unpack_rows(width, row_length);
    glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(width), GLsizei(height), GL_RGBA,
                    GL_UNSIGNED_BYTE, rgba);
}

void GlTextureStore::release_texture(TextureId id) {
    if (id == 0) return;
    const GLuint texture = GLuint(id);
    glDeleteTextures(1, &texture);
}

void* GlTextureStore::imgui_texture_id(TextureId id) const {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(id));
}

}  // namespace pixveil
