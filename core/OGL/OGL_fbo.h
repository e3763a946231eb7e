#pragma once
// Render targets: a framebuffer object whose colour image is a texture of the texture manager,
// with an optional depth renderbuffer. Drawing into one is bracketed by begin_draw/end_draw,
// which redirect the framebuffer, the UI frame and the sRGB write state and restore them, so
// brackets of different targets nest like a stack. Main thread only.
#include "core/OGL/OGL_gl.h"

#include <cstdint>
#include <string>
#include <vector>

class OGL_shader;
class TEX_obj;

// Format words of the two kinds of target: the widget toolkit's pool and offscreen windows.
constexpr std::uint32_t OGL_fbo_library_format = 0x140002;
constexpr std::uint32_t OGL_fbo_offscreen_format = 0x114C202;
// Flag bit 0: the target gets its own depth renderbuffer.
constexpr int OGL_fbo_own_depth = 1;

class OGL_fbo {
public:
    // One signature for every creator: the third size argument is the layer count, which is
    // also what callers that think in samples pass (always 1: targets are single-sampled).
    OGL_fbo(std::uint32_t format, int flags, int width, int height, int depth, const std::string& name);
    // Gives the texture back and deletes the framebuffer and renderbuffer.
    ~OGL_fbo();
    OGL_fbo(const OGL_fbo&) = delete;
    OGL_fbo& operator=(const OGL_fbo&) = delete;

    // Stores a new size; true when any value changed. It takes effect at the next realize or
    // begin_draw.
    bool set_size(int width, int height, int depth);
    bool has_size() const { return m_width > 0 && m_height > 0 && m_depth > 0; }
    void realize();
    // Makes the colour texture again when it is missing or of another size; true when it did.
    // A target of no size keeps no texture.
    bool rebuild_textures();
    // False (and nothing redirected, no end_draw due) when the target has no size: a texture of
    // no size cannot be made. The same target may be begun again while current; each begin has
    // its end.
    [[nodiscard]] bool begin_draw();
    void end_draw();
    void bind_color_texture(int unit);
    void release_textures();

    // The UI frame's view rectangle and window size.
    struct frame_view {
        float left = 0, bottom = 0, right = 0, top = 0;
        std::int32_t window_width = 0, window_height = 0;
    };
    // What begin_draw saves and end_draw puts back.
    struct saved_state {
        OGL_fbo* target = nullptr;
        std::int32_t target_kind = 0;
        std::uint32_t framebuffer = 0;
        frame_view view;
    };

    // Fields, in the order of the data model.
    GLuint m_framebuffer = 0;
    GLuint m_depth_buffer = 0;
    std::int32_t m_width = 0, m_height = 0, m_depth = 1;
    std::uint32_t m_format = 0;
    TEX_obj* m_color = nullptr;
    std::string m_name;
    // One entry per begin_draw not yet ended.
    std::vector<saved_state> m_saved;
};

// Binds GL_FRAMEBUFFER through the calling thread's binding record (only on a change).
void OGL_bind_framebuffer(GLuint framebuffer);

// Writes the attachments of the bound framebuffer to the log; returns the status's name.
std::string OGL_fbo_dump_info(const std::string& name, GLenum status);

// Draws a texture over the whole viewport (the caller has set identity transforms). The
// rectangle {s0, t0, s1, t1} picks the part of the texture; null means all of it.
void OGL_blit_texture(TEX_obj* texture, int layer, float q, int tone_map, int blend, const float* rect = nullptr);

// The blit shader ("blit.glsl", defines TARGET and TONE), made on first use.
OGL_shader& OGL_blit_shader();
// Drops the shaders of blits and blurs; the next use makes them again.
void OGL_destroy_target_shaders();
