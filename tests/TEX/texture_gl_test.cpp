// Textures through the live driver in a real window: what is uploaded reads back, compressed
// files upload their chain, binds go through the thread's table, names die on the main thread,
// a worker with a shared context swaps in a complete texture, the built-in textures hold what
// they should, and a screenshot of the window is a PNG other tools open.
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_matrix.h"
#include "core/OGL/OGL_startup.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_texture.h"
#include "core/TEX/TEX_obj.h"
#include "core/TEX/TEX_png.h"
#include "core/TEX/tman.h"
#include "core/files/xmap.h"
#include "core/thread/UTL_thread.h"
#include "platform/QORVIS_window.h"
#include "tests/OGL/ogl_live_window.h"
#include "tests/TEX/tex_fixtures.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int k_width = 320, k_height = 240;

// Opened once for the whole suite and shared by its tests. It stays null when no window can be
// had, so SetUp and TearDown check it before touching GL.
QORVIS_window* s_window = nullptr;

using bytes = std::vector<unsigned char>;

class texture_gl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_window = ogl_test::open_live_window(k_width, k_height, "texture test"); }
    static void TearDownTestSuite() { ogl_test::close_live_window(s_window); }
    void SetUp() override
    {
        if (!s_window) TALVOR_WINDOW_MISSING("no display");
        // Made current before each test because some tests switch contexts.
        QORVIS_make_current(s_window);
        OGL_set_ui_window_size(k_width, k_height);
    }
    void TearDown() override
    {
        if (!s_window) return;
        // The manager is emptied while the context is still current. The binding table is
        // invalidated after that, so the next test cannot skip a bind because of an entry left by
        // this one.
        TEX_manager().reset_for_testing();
        OGL_invalidate_texture_bindings();
    }

    // Level `lod` of a 2D texture as the driver holds it.
    static bytes get_level(GLuint name, int lod, GLenum format, int channels)
    {
        // Binding through the table keeps it in step with the driver. A direct glBindTexture would
        // leave the table naming a texture that is no longer bound.
        OGL_bind_texture(GL_TEXTURE_2D, name, 0);
        GLint w = 0, h = 0;
        g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, lod, GL_TEXTURE_WIDTH, &w);
        g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, lod, GL_TEXTURE_HEIGHT, &h);
        // A level that does not exist reports a size of 0, so the result is empty.
        bytes out(static_cast<std::size_t>(w) * h * channels);
        // The default pack alignment of 4 would pad rows: 7 RGB pixels take 21 bytes but would be
        // written as 24, past the end of the buffer.
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.glGetTexImage(GL_TEXTURE_2D, lod, format, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    // Returns 0 for a level that was never defined, which is how tests check where a chain ends.
    static int level_width(GLuint name, int lod)
    {
        OGL_bind_texture(GL_TEXTURE_2D, name, 0);
        GLint w = 0;
        g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, lod, GL_TEXTURE_WIDTH, &w);
        return w;
    }
    // A block the texture object takes over.
    static unsigned char* owned_copy(const bytes& b)
    {
        // The receiver becomes the owner, so tests never free the block. Each hand-over needs its
        // own copy.
        auto* p = static_cast<unsigned char*>(std::malloc(b.size()));
        std::memcpy(p, b.data(), b.size());
        return p;
    }
    static bytes pattern(std::size_t n, int seed)
    {
        bytes b(n);
        // 37 is odd, so the values run through all 256 bytes before they repeat, and a shifted row
        // or swapped channel shows up in a comparison.
        for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 37 + seed * 11) & 0xFF);
        return b;
    }
    static bytes read_window()
    {
        // Quads still waiting in the immediate batch must be drawn first, or they would be missing
        // from the read. Nothing is swapped, so the picture is still in the back buffer.
        OGL_flush_immediate();
        bytes px(static_cast<std::size_t>(k_width) * k_height * 4);
        g_gl.glReadBuffer(GL_BACK);
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.glReadPixels(0, 0, k_width, k_height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    static const unsigned char* at(const bytes& px, int x, int y)
    {
        // Rows come bottom-up from glReadPixels, so y counts from the lower edge. The stride is
        // the window's width, so this suits only window-sized blocks.
        return &px[(static_cast<std::size_t>(y) * k_width + x) * 4];
    }
    static void clear()
    {
        g_gl.glClearColor(0, 0, 0, 1);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
    }

    talvor_test::temp_dir m_dir;
};

// ---- Uploads read back -------------------------------------------------------------------------

TEST_F(texture_gl, memory_uploads_read_back_exactly_in_each_pixel_format)
{
    struct row {
        std::uint32_t format;
        GLenum read_as;
        int channels, width, height;
    };
    // Odd widths: rows are tightly packed, whatever the driver's default alignment.
    const row table[] = {
        {0x1002802, GL_RGBA, 4, 5, 3},
        {0x1002801, GL_RGB, 3, 7, 5},
        {0x1000503, GL_ALPHA, 1, 9, 4},
    };
    tman_class& m = TEX_manager();
    // Refs start at 20 to stay clear of the built-in textures, which the start-up test finds at
    // refs between 2 and 8.
    int ref = 20;
    for (const row& r : table) {
        const bytes src = pattern(static_cast<std::size_t>(r.width) * r.height * r.channels, ref);
        ASSERT_EQ(m.create_at_ref(ref, r.format, owned_copy(src), r.width, r.height, 1, 0, "memory"), ref);
        const TEX_obj* obj = m.lookup(ref);
        EXPECT_EQ(get_level(obj->m_gl_name.load(), 0, r.read_as, r.channels), src) << std::hex << r.format;
        EXPECT_EQ(level_width(obj->m_gl_name.load(), 1), 0) << "no mip levels without 0x200";
        ++ref;
    }
}

TEST_F(texture_gl, mip_chains_come_from_the_box_filter_or_from_the_block)
{
    tman_class& m = TEX_manager();
    // Without levels of its own, each level is the box reduction of the one before.
    const bytes src = pattern(8 * 4 * 4, 1);
    // The format is the one used above for RGBA plus the bit 0x200, which asks for mip levels. The
    // 0 after the 1 says that the block holds only the base level.
    ASSERT_EQ(m.create_at_ref(20, 0x1002A02, owned_copy(src), 8, 4, 1, 0, "box chain"), 20);
    GLuint name = m.lookup(20)->m_gl_name.load();
    bytes expect = src;
    TEX_image_desc d;
    d.format = GL_RGBA;
    d.width = 8;
    d.height = 4;
    EXPECT_EQ(get_level(name, 0, GL_RGBA, 4), src);
    for (int lod = 1; lod <= 3; ++lod) {
        // The sizes run 8 x 4, 4 x 2, 2 x 1, 1 x 1, so the last step reduces across the width
        // only. The expected bytes come from the same reduction that is described by d, which
        // updates its own size each time.
        d.box_reduce(expect.data(), 2, d.height > 1 ? 2 : 1);
        // The reduction works in place and leaves old bytes behind the smaller image, so the
        // vector is cut before comparing.
        expect.resize(static_cast<std::size_t>(d.width) * d.height * 4);
        EXPECT_EQ(get_level(name, lod, GL_RGBA, 4), expect) << "level " << lod;
    }
    EXPECT_EQ(level_width(name, 3), 1);

    // With its own chain, the levels follow one another in the block.
    bytes chain = pattern((16 + 4 + 1) * 4, 2);
    ASSERT_EQ(m.create_at_ref(21, 0x1002A02, owned_copy(chain), 4, 4, 1, 1, "own chain"), 21);
    name = m.lookup(21)->m_gl_name.load();
    EXPECT_EQ(get_level(name, 0, GL_RGBA, 4), bytes(chain.begin(), chain.begin() + 64));
    EXPECT_EQ(get_level(name, 1, GL_RGBA, 4), bytes(chain.begin() + 64, chain.begin() + 80));
    EXPECT_EQ(get_level(name, 2, GL_RGBA, 4), bytes(chain.begin() + 80, chain.end()));
}

TEST_F(texture_gl, dxt1_file_uploads_its_compressed_chain)
{
    // 8 x 8 DXT1 with its chain: 4 + 1 + 1 + 1 blocks, each solid c0 = pure red in 565.
    std::string payload;
    // The length is given because the block contains zero bytes. 0xF800 is stored low byte first,
    // and index 0 in every pixel picks it. The blocks are all alike, so flipping the image on load
    // changes no byte.
    for (int i = 0; i < 7; ++i) payload += std::string("\x00\xF8\x00\x00\x00\x00\x00\x00", 8);
    const std::string path = m_dir.file("red.dds");
    talvor_test::write_file(path, tex_fixture::make_dds(8, 8, "DXT1", 0x4, true, payload));

    TEX_obj* obj = TEX_manager().get_by_path(3, 0x1000202, 2, path, 1);
    ASSERT_NE(obj, nullptr);
    const GLuint name = obj->m_gl_name.load();
    OGL_bind_texture(GL_TEXTURE_2D, name, 0);
    GLint compressed = 0, internal = 0, size = 0;
    g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    EXPECT_EQ(compressed, GL_TRUE);
    EXPECT_EQ(internal, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    EXPECT_EQ(size, 32);
    // The size is an estimate that adds a third for the chain: 32 * 1.33 is cut to 42, while the
    // seven blocks really take 56 bytes.
    EXPECT_EQ(obj->m_gpu_bytes, static_cast<int>(32 * 1.33));
    bytes blocks(32);
    g_gl.glGetCompressedTexImage(GL_TEXTURE_2D, 0, blocks.data());
    EXPECT_EQ(std::string(blocks.begin(), blocks.end()), payload.substr(0, 32));
    EXPECT_EQ(level_width(name, 3), 1);
    const bytes level2 = get_level(name, 2, GL_RGBA, 4);
    // The 2 x 2 level is stored as a full 4 x 4 block, but the driver returns only its four real
    // pixels.
    EXPECT_EQ(level2, (bytes{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
}

// ---- Binds and deletions -----------------------------------------------------------------------

TEST_F(texture_gl, binds_reach_gl_only_when_the_table_changes)
{
    tman_class& m = TEX_manager();
    ASSERT_EQ(m.create_at_ref(20, 0x1002802, owned_copy(bytes(16, 255)), 2, 2, 1, 0, "a"), 20);
    ASSERT_EQ(m.create_at_ref(21, 0x1002802, owned_copy(bytes(16, 0)), 2, 2, 1, 0, "b"), 21);
    const GLuint a = m.lookup(20)->m_gl_name.load(), b = m.lookup(21)->m_gl_name.load();
    // Creating the textures has already bound them, so the table is cleared to make sure that the
    // first bind below reaches GL. The recorder starts after that and sees only the binds under
    // test.
    OGL_invalidate_texture_bindings();

    OGL_gl_recorder rec;
    m.bind(20, 0);
    m.bind(20, 0);
    m.bind(21, 0);
    m.bind(21, 0);
    m.bind(20, 3);
    m.bind(20, 3);
    // Of six binds, each second one repeats what the table already holds and is dropped.
    ASSERT_EQ(rec.count("glBindTexture"), 3u);
    const auto& calls = rec.calls();
    std::vector<std::string> names;
    for (const OGL_gl_call& c : calls) names.push_back(c.name);
    // Unit 0 is the resting state, so binding there needs no glActiveTexture. A bind on unit 3
    // selects that unit and then goes back to 0, so code that assumes unit 0 keeps working.
    EXPECT_EQ(names, (std::vector<std::string>{"glBindTexture", "glBindTexture", "glActiveTexture", "glBindTexture",
                                               "glActiveTexture"}));
    EXPECT_EQ(calls[0].args[1], a);
    EXPECT_EQ(calls[1].args[1], b);
    EXPECT_EQ(calls[2].args[0], GL_TEXTURE0 + 3);
    EXPECT_EQ(calls[4].args[0], GL_TEXTURE0);
    EXPECT_EQ(OGL_current_context()->bound_textures[0][3], a);

    // After foreign code may have touched the bindings, the next bind reaches GL again.
    rec.clear();
    OGL_invalidate_texture_bindings();
    m.bind(20, 0);
    EXPECT_EQ(rec.count("glBindTexture"), 1u);
}

TEST_F(texture_gl, names_let_go_on_other_threads_are_deleted_by_the_main_thread)
{
    MACIBM_threads_init();
    auto obj = std::make_unique<TEX_obj>(20, 0, 0x1002802, owned_copy(bytes(16, 9)), 2, 2, 1, 0, "worker's");
    ASSERT_TRUE(obj->load_and_upload());
    const GLuint name = obj->m_gl_name.load();
    // The name is bound here so that the main thread's table has an entry that the deletion must
    // later clear.
    OGL_bind_texture(GL_TEXTURE_2D, name, 0);

    OGL_gl_recorder rec;
    // This thread has no GL context, so the destructor can only leave the name for later. Joining
    // first makes sure it has finished before the counts are read.
    std::thread([&] { obj.reset(); }).join();
    EXPECT_EQ(rec.count("glDeleteTextures"), 0u);
    EXPECT_EQ(OGL_current_context()->bound_textures[0][0], name);

    TEX_manager().collect_garbage();
    ASSERT_EQ(rec.count("glDeleteTextures"), 1u);
    // The deleted name is forgotten by the table, so a later texture with the same number binds.
    EXPECT_EQ(OGL_current_context()->bound_textures[0][0], 0u);
    MACIBM_threads_shutdown();
}

TEST_F(texture_gl, worker_with_a_shared_context_swaps_in_a_complete_texture)
{
    QORVIS_window* worker_window = QORVIS_create_gl_window(0, 0, 16, 16, 0, 0, 0, 0, QORVIS_STYLE_CAPTION, s_window,
                                                           "worker");
    if (!worker_window) TALVOR_WINDOW_MISSING("no shared context");
    // The main window is made current again, whatever context creating the worker's window left
    // behind.
    QORVIS_make_current(s_window);
    MACIBM_threads_init();

    tman_class& m = TEX_manager();
    ASSERT_EQ(m.create_at_ref(20, 0x1002802, owned_copy(bytes(4 * 4 * 4, 10)), 4, 4, 1, 0, "shared"), 20);
    TEX_obj* obj = m.lookup(20);
    const GLuint before = obj->m_gl_name.load();
    const bytes fresh = pattern(4 * 4 * 4, 5);

    bool made_current = false, loaded = false;
    std::thread([&] {
        made_current = QORVIS_make_current(worker_window);
        if (made_current) {
            // The worker replaces the image of an object that the main thread created, then
            // uploads it in its own context. Both contexts share texture names, so the result is
            // visible to the main thread.
            obj->set_memory_image(owned_copy(fresh), 4, 4, 1);
            loaded = obj->load_and_upload();
            // The context is released before the thread ends, so that it is not still current on a
            // finished thread when the window is destroyed.
            QORVIS_make_current(nullptr);
        }
        QORVIS_thread_done();
    }).join();
    QORVIS_make_current(s_window);
    ASSERT_TRUE(made_current);
    EXPECT_TRUE(loaded);

    const GLuint after = obj->m_gl_name.load();
    // The old name still exists while the new one is made, so GL cannot hand out the same number
    // twice. It is deleted only by the flush below, which accounts for the single glDeleteTextures
    // call.
    EXPECT_NE(after, before) << "a fresh name, published when complete";
    EXPECT_EQ(get_level(after, 0, GL_RGBA, 4), fresh);

    OGL_gl_recorder rec;
    TEX_flush_deleted_textures();
    ASSERT_EQ(rec.count("glDeleteTextures"), 1u);
    MACIBM_threads_shutdown();
    QORVIS_destroy_window(worker_window);
    QORVIS_make_current(s_window);
}

// ---- The manager's start-up and drawing ---------------------------------------------------------

TEST_F(texture_gl, start_up_builds_the_built_in_textures_on_the_driver)
{
    // The capture must start before init, or warnings logged while the built-in textures load
    // would be lost.
    talvor_test::log_capture log;
    tman_class& m = TEX_manager();
    m.init();

    // Four RGB pixels of grey 130 make up the fallback texture.
    EXPECT_EQ(get_level(m.lookup(4)->m_gl_name.load(), 0, GL_RGB, 3), bytes(12, 130));
    EXPECT_EQ(TEX_fallback_name(), m.lookup(4)->m_gl_name.load());
    EXPECT_EQ(get_level(m.lookup(3)->m_gl_name.load(), 0, GL_RGBA, 4), bytes(bytes(8 * 8 * 4, 255)));
    EXPECT_EQ(get_level(m.lookup(2)->m_gl_name.load(), 0, GL_RGBA, 4)[3], 255);
    const bytes dither = get_level(m.lookup(8)->m_gl_name.load(), 0, GL_ALPHA, 1);
    EXPECT_EQ(dither, bytes(TEX_dither_bytes(), TEX_dither_bytes() + 64));

    // The checkerboard ships with the program: it loads without a warning and binds itself.
    EXPECT_EQ(log.text().find("missing the texture"), std::string::npos) << log.text();
    EXPECT_EQ(m.width(5), 16.0f);
    OGL_invalidate_texture_bindings();
    {
        OGL_gl_recorder rec;
        m.bind(5, 0);
        ASSERT_EQ(rec.count("glBindTexture"), 1u);
        EXPECT_EQ(rec.calls()[0].args[1], m.lookup(5)->m_gl_name.load());
        // The first check compares with the texture's own name, and this one makes sure that the
        // name is not simply the fallback's.
        EXPECT_NE(rec.calls()[0].args[1], TEX_fallback_name());
    }

    // Anti-aliased lines: 9 levels; the 2 x 1 and 1 x 1 levels half-transparent white, the
    // others a soft disc on the left and a square on the right.
    const GLuint aa = m.lookup(7)->m_gl_name.load();
    // Nine levels run from 256 wide down to 256 >> 8, which is 1.
    EXPECT_EQ(level_width(aa, 0), 256);
    EXPECT_EQ(level_width(aa, 8), 1);
    EXPECT_EQ(get_level(aa, 8, GL_RGBA, 4), (bytes{255, 255, 255, 128}));
    EXPECT_EQ(get_level(aa, 7, GL_RGBA, 4), (bytes{255, 255, 255, 128, 255, 255, 255, 128}));
    std::vector<std::uint32_t> expect(16 * 8);
    OGL_fill_pattern(expect.data(), 16, 8, &OGL_pattern_soft_disc);
    // Level 4 is 16 x 8 and holds two 8 x 8 patterns side by side. Both are written with a row
    // stride of 16, the second one starting at column 8.
    OGL_fill_pattern(expect.data() + 8, 16, 8, &OGL_pattern_square);
    const bytes level4 = get_level(aa, 4, GL_RGBA, 4);
    ASSERT_EQ(level4.size(), expect.size() * 4);
    EXPECT_EQ(std::memcmp(level4.data(), expect.data(), level4.size()), 0);
}

TEST_F(texture_gl, textured_quads_sample_rows_bottom_up_and_tint_by_the_colour_table)
{
    tman_class& m = TEX_manager();
    m.init();
    // 2 x 2 nearest: bottom row red, green; top row blue, white.
    const bytes texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_EQ(m.create_at_ref(20, 0x1000402 | 0x2000, owned_copy(texels), 2, 2, 1, 0, "quadrants"), 20);
    clear();
    // Each corner is x, y, u, v. The quad covers 40 x 40 pixels, so every texel fills 20 x 20, and
    // v grows with y so that the first row of texels lands at the bottom.
    const float quad[4][4] = {{10, 10, 0, 0}, {10, 50, 0, 1}, {50, 50, 1, 1}, {50, 10, 1, 0}};
    OGL_draw_textured_quad(20, 0, 1.0f, quad, 1, 1);
    // The white texture tinted by entry 34.
    const float white[4][4] = {{60, 10, 0, 0}, {60, 50, 0, 1}, {100, 50, 1, 1}, {100, 10, 1, 0}};
    OGL_draw_textured_quad(3, 34, 1.0f, white, 1, 1);
    const bytes px = read_window();
    struct probe {
        int x, y, r, g, b;
    };
    // The first four probes lie well inside their texels, away from the edges. The fifth expects
    // the tint of entry 34 on white, and the last lies in the gap between the quads, where the
    // clear colour must remain.
    const probe probes[] = {{15, 15, 255, 0, 0},     {45, 15, 0, 255, 0},    {15, 45, 0, 0, 255},
                            {45, 45, 255, 255, 255}, {80, 30, 22, 120, 181}, {55, 30, 0, 0, 0}};
    for (const probe& p : probes) {
        const unsigned char* q = at(px, p.x, p.y);
        EXPECT_NEAR(q[0], p.r, 1) << p.x << "," << p.y;
        EXPECT_NEAR(q[1], p.g, 1) << p.x << "," << p.y;
        EXPECT_NEAR(q[2], p.b, 1) << p.x << "," << p.y;
    }
}

TEST_F(texture_gl, a_screenshot_of_the_window_is_a_png_other_tools_open)
{
    clear();
    OGL_fill_rect(34, 1.0f, 0, 0, 100, 60);
    const bytes px = read_window();
    const std::string path = m_dir.file("shot.png");
    ASSERT_TRUE(TEX_write_png_file(path, k_width, k_height, 4, px.data()));

    // With -b the output starts with the type and not with the path, so the check below can ask
    // for a fixed beginning.
    const std::string cmd = "file -b '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    // The pipe is closed before the assertion, which would otherwise return from the test and
    // leave it open.
    pclose(p);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(line).rfind("PNG image data, 320 x 240, 8-bit/color RGBA", 0), 0u) << line;

    // And it reads back to the very same bottom-up block.
    xmap_reader file;
    ASSERT_TRUE(file.open(path));
    TEX_pixel_block block;
    TEX_image_desc desc;
    ASSERT_TRUE(TEX_read_png("shot.png", file, block, GL_RGBA, 0, false, 0, desc));
    EXPECT_EQ(std::memcmp(block.get(), px.data(), px.size()), 0);
    // The filled corner must really be there: a black window would also survive the round trip
    // unchanged.
    EXPECT_EQ(at(px, 5, 5)[2], 181);
}

}  // namespace
