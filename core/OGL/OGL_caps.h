#pragma once
// What the GL driver offers, asked once after the first window's context is current and read
// by every other part of the graphics layer instead of asking GL again. The entry points
// themselves live in the one table `g_gl` (core/OGL/OGL_gl.h).
#include <cstdint>
#include <string>
#include <vector>

struct OGL_caps {
    void (*viewport_proc)(int x, int y, int width, int height) = nullptr;
    float max_aniso = 0.0f;
    std::int32_t max_samples = 0;
    std::int32_t max_tex_units = 0;
    std::int32_t tex_image_units = 0;
    std::int32_t tex_coord_sets = 0;
    const char* vendor = nullptr;
    const char* renderer = nullptr;
    const char* version = nullptr;
    const char* extensions = nullptr;

    std::int32_t instance_avail = 0, tess_avail = 0, tex_multi_avail = 0, viewport_array_avail = 0, tex_storage = 0,
                 buf_storage = 0, layer_avail = 0, multi_bind = 0, debug_avail = 0, pbo_avail = 0, aniso_avail = 0,
                 gshader_avail = 0, ubo_avail = 0;
    std::int32_t glsl_version = 0;
    std::int32_t shad_lod_avail = 0, gpu_shad4_avail = 0, frameblit_avail = 0, framebuffer_msaa = 0, drawbuf2_avail = 0,
                 packed_stencil = 0, texture_rg = 0, framebuffer_srgb = 0, tex_float_avail = 0, threaded_avail = 0,
                 sync_avail = 0, seamless_avail = 0, timer_avail = 0, apple_fence_avail = 0, copy_buf_avail = 0,
                 array_tex_avail = 0, base_vert_avail = 0, clip_control = 0, depth_float_avail = 0,
                 program_binary_avail = 0;

    std::vector<std::int32_t> program_binary_formats;
    std::int32_t idx_in_vram = 1;
    std::int32_t subtex_avail = 1;
    std::int32_t max_texture_size = 0;
    std::int32_t video_card_class = 0;

    // Filled by the set-up for its own checks and for tests; not read elsewhere.
    std::int32_t gl_version = 0;
    std::int32_t gl_patch = 0;
};

extern OGL_caps g_ogl_caps;

// ---- Set-up ------------------------------------------------------------------------------------
// Fills the record from the current context (see the steps in OGL_extensions.cpp). May end the
// program through a fatal alert.
void OGL_init_extensions(OGL_caps& caps);
// Back to the values before set-up (tests).
void OGL_reset_caps(OGL_caps& caps);

// ---- Pieces of the set-up, pure ------------------------------------------------------------------
// "major.minor[.patch]" gives major x 100 + minor x 10; else a short table; else 100.
int OGL_parse_gl_version(const char* text, int* patch);
// "4.60" gives 460, "1.3" gives 130; 100 when it does not parse.
int OGL_parse_glsl_version(const char* text);
// Sets the flags from the version and the extension string; returns the (unstored) fbo test.
bool OGL_detect_capabilities(OGL_caps& caps, int gl_version, const char* extensions);
// The capability table as written to the log.
struct OGL_caps_limits {
    int vertex_attribs = 0, vertex_uniform_components = 0, varying_floats = 0, combined_texture_units = 0,
        vertex_texture_units = 0, fragment_uniform_components = 0, uniform_block_size = 0;
    float max_point_size = 0.0f;
    const char* glsl_text = "";
    bool map_range_found = false;
};
std::string OGL_capability_log(const OGL_caps& caps, const OGL_caps_limits& limits);
// The requirement message (English, not yet translated), or empty when the hardware is enough.
std::string OGL_requirement_message(const OGL_caps& caps);

// ---- Other operations --------------------------------------------------------------------------
// Waits (up to 20 s) until the GPU has run everything issued; glFlush without fences.
void OGL_fence_finish(const OGL_caps& caps);
void OGL_viewport_indexed_bypass(int x, int y, int width, int height);
void OGL_disable_threaded_context(OGL_caps& caps);
void OGL_report_worker_context_failure(OGL_caps& caps);
void OGL_report_setup_failure(const OGL_caps& caps);
