#pragma once
// One texture: where its pixels come from (an image file, or a block in memory), how they are
// scaled, mip-mapped and formatted, and its GL name. Everything here runs on the CPU; the GL
// work of an upload, a bind and a deletion goes through TEX_gpu, which the graphics layer
// implements over its entry-point table (the default keeps textures in memory only: it hands
// out names and binds nothing, so loads and the manager run without a GL context).
#include "core/TEX/TEX_format.h"
#include "core/TEX/TEX_image.h"
#include "core/thread/UTL_pool.h"

#include <atomic>
#include <cstdint>
#include <string>

class TEX_obj;

// What a load hands to the GL side: the image (pixels may be null) and the decisions made on
// the CPU. The GL side does the rest of the upload: a name (a fresh one when not direct), the
// bind, the levels by target, the parameters, the fence and the name swap.
struct TEX_upload {
    TEX_image_desc image;  // level 0 size, pixel format, own mip levels, depth
    unsigned char* pixels = nullptr;
    TEX_gl_formats formats;
    GLenum target = GL_TEXTURE_2D;
    bool direct = true;           // on the main thread (or before the threads run)
    bool in_place = false;        // glTexSubImage2D allowed, when the driver has it
    bool cpu_mip_levels = false;  // make each further level by box_reduce while uploading
};

class TEX_gpu {
public:
    virtual ~TEX_gpu() = default;
    // Creates or updates obj's GL texture from the upload; publishes the GL name with
    // TEX_obj::set_gl_name and may correct gpu_bytes (compressed images).
    virtual void upload(TEX_obj& obj, TEX_upload& up) = 0;
    // OGL_bind_texture: through the calling thread's bound-texture table.
    virtual void bind(GLenum target, GLuint name, int unit) = 0;
    // Deletes a name now (the calling thread owns the context) and forgets it in the bindings.
    virtual void delete_texture(GLuint name) = 0;
};
// The GL side in use; set_gpu(null) restores the memory-only default. Returns the previous one.
TEX_gpu& TEX_get_gpu();
TEX_gpu* TEX_set_gpu(TEX_gpu* gpu);

// What the loads read of the rest of the program. The graphics layer keeps these in step with
// its capabilities and settings; tests set them directly.
struct TEX_settings {
    int resolution_level = 5;      // 0..5, 5 = full resolution
    bool comp_texes = true;        // prefer ".dds" variants
    bool good_minify = true;       // "textures/good_minify"
    int max_texture_size = 16384;  // GL_MAX_TEXTURE_SIZE
    bool framebuffer_srgb = false;
};
TEX_settings& TEX_get_settings();

// The shell owns the texture resolution level and "reno/comp_texes" and may change them at any
// time; once it gives a source, every load reads them there instead of in TEX_settings.
struct TEX_option_source {
    int (*resolution_level)();
    int (*comp_texes)();
};
void TEX_set_option_source(const TEX_option_source* source);  // null: back to TEX_settings
int TEX_resolution_level();
bool TEX_prefers_compressed();

// GL names that must be deleted on the main thread; drained once a frame.
void TEX_create_deletion_queue();
void TEX_flush_deleted_textures();
// Deletes a GL name now on the thread that owns the context, else queues it for the main thread.
void TEX_delete_texture_name(GLuint name);
// The name every unusable texture binds instead (manual reference 4).
GLuint TEX_fallback_name();
void TEX_set_fallback_name(GLuint name);

// Memory textures may stand on the manager's shared scratch block, which no texture frees.
unsigned char* TEX_scratch_block();
constexpr std::size_t TEX_scratch_bytes = std::size_t(16) << 20;

class TEX_obj : public UTL_pool_task {
public:
    // A file texture.
    TEX_obj(int ref, GLuint gl_name, const std::string& path, int depth, std::uint32_t format, int missing_policy);
    // A memory texture; the object owns the pixels (unless they are the scratch block).
    TEX_obj(int ref, GLuint gl_name, std::uint32_t format, unsigned char* pixels, int width, int height, int depth,
            int has_mipmaps, const std::string& name);
    ~TEX_obj() override;
    TEX_obj(const TEX_obj&) = delete;
    TEX_obj& operator=(const TEX_obj&) = delete;

    void set_memory_image(unsigned char* pixels, int width, int height, int depth);
    void set_file(const std::string& path, int missing_policy);

    // Loads and uploads now; false after a failed load (the object is then a 2 x 2 placeholder
    // that binds the fallback texture).
    bool load_and_upload();
    void bind(int unit);
    bool in_use() const { return m_use_count.load() > 0; }
    int add_use() { return m_use_count.fetch_add(1); }
    int drop_use() { return m_use_count.fetch_sub(1); }

    bool run(int worker_index) override;
    const char* name() const override { return m_name.c_str(); }

    // Scales a loaded w x h image to the resolution setting and the hardware limit; sets the
    // object's width and height and returns the factor.
    float choose_scale(float hint, int w, int h);

    // The GL side publishes a new name here (atomically); returns the one it replaced.
    GLuint set_gl_name(GLuint name) { return m_gl_name.exchange(name); }

    // Fields, in the order of the data model. Public for the GL side and the manager.
    std::string m_name;
    std::int32_t m_source;  // 1 file, 0 memory
    unsigned char* m_pixels = nullptr;
    std::int32_t m_has_mipmaps = 0;
    std::int32_t m_ref;
    std::atomic<GLuint> m_gl_name;
    std::int32_t m_width = 0, m_height = 0;
    std::int32_t m_uploaded_width = 0, m_uploaded_height = 0;
    std::int32_t m_depth;
    std::int32_t m_gpu_bytes = 0;
    GLenum m_uploaded_format = GL_RGBA;
    std::uint32_t m_format;
    std::int32_t m_missing_policy;
    GLenum m_target;
    std::int32_t m_normal_kind = 0;
    std::atomic<bool> m_ready{false};
    bool m_loading = false;
    std::atomic<std::int32_t> m_use_count{1};

private:
    struct loaded;
    bool load_file(loaded& img);
    bool fail(loaded& img);
    void report_npot_memory() const;
};
