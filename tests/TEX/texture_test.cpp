// Texture objects and the texture manager over a recording stand-in for the GL side.
#include "core/TEX/TEX_format.h"
#include "core/TEX/TEX_obj.h"
#include "core/TEX/TEX_png.h"
#include "core/TEX/tman.h"
#include "tests/TEX/tex_fixtures.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <thread>

using namespace tex_fixture;

namespace {

// One upload call, kept by value. The pixel bytes get their own vector because the pointer inside
// the copied up still refers to the caller's buffer, which may be gone by the time a test looks;
// read pixels, not up.pixels.
struct upload_record {
    std::string name;
    TEX_upload up;
    std::vector<std::uint8_t> pixels;
    // The texture name the object held once the upload had run.
    GLuint name_after = 0;
};

// Stands in for the GL side by logging each call in order and handing out made-up texture names,
// so a test can compare what would have reached GL without needing a context.
class recording_gpu : public TEX_gpu {
public:
    void upload(TEX_obj& obj, TEX_upload& up) override
    {
        // An object that already has a name keeps it, which is what lets the in-place test expect
        // the same name after its second upload.
        if (obj.m_gl_name.load() == 0) obj.set_gl_name(m_next++);
        upload_record r{obj.m_name, up, {}, obj.m_gl_name.load()};
        // An upload may come without pixel data, as when a texture is created from a null pointer;
        // the recorded vector then stays empty.
        if (up.pixels) r.pixels.assign(up.pixels, up.pixels + up.image.byte_size());
        uploads.push_back(r);
    }
    void bind(GLenum target, GLuint name, int unit) override { binds.push_back({target, name, unit}); }
    void delete_texture(GLuint name) override { deleted.push_back(name); }

    std::vector<upload_record> uploads;
    std::vector<std::tuple<GLenum, GLuint, int>> binds;
    std::vector<GLuint> deleted;
private:
    // Starts at 100 to stay clear of the names the tests choose themselves, such as the fallback 7
    // and the ready-made 42.
    GLuint m_next = 100;
};

// Shared by the object tests and the manager tests through two aliases. Each test gets its own
// recorder, manager and temporary directory, while the GL hook, the settings and the fallback name
// are global state that has to be set up and put back.
class texture_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The call returns the hook it replaces, which TearDown needs in order to restore it.
        m_previous = TEX_set_gpu(&m_gpu);
        TEX_get_settings() = TEX_settings();
        TEX_set_fallback_name(7);
    }
    void TearDown() override
    {
        // Runs before the hook is restored, so whatever the manager sends to the GL side while
        // resetting still lands in m_gpu.
        m_manager.reset_for_testing();
        TEX_set_gpu(m_previous);
        TEX_get_settings() = TEX_settings();
        TEX_set_fallback_name(0);
    }
    // Writes an RGBA picture in which every byte, alpha included, equals value, and returns its
    // full path. With alpha non-zero, picture pixels can be told from empty canvas. The cast makes
    // the size product run in size_t rather than int.
    std::string write_png(const std::string& name, int w, int h, std::uint8_t value = 200)
    {
        png_spec s;
        s.width = w;
        s.height = h;
        s.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
        s.rows.assign(static_cast<std::size_t>(w) * h * 4, value);
        talvor_test::write_file(m_dir.file(name), make_png(s));
        return m_dir.file(name);
    }

    // Declared ahead of m_manager so that it is destroyed after it.
    recording_gpu m_gpu;
    TEX_gpu* m_previous = nullptr;
    tman_class m_manager;
    talvor_test::temp_dir m_dir;
    talvor_test::alert_recorder m_alerts;
    talvor_test::log_capture m_log;
};

}  // namespace

// ---- Format word -------------------------------------------------------------------------------

TEST(tex_format, word_tables)
{
    EXPECT_EQ(TEX_target_for(0x00), GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(TEX_target_for(0x60), GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(TEX_target_for(0x50), GLenum(GL_TEXTURE_3D));
    EXPECT_EQ(TEX_target_for(0x20), GLenum(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(TEX_target_for(0x30), GLenum(GL_TEXTURE_2D_ARRAY));
    EXPECT_EQ(TEX_target_for(0x40), GLenum(GL_TEXTURE_2D_MULTISAMPLE));
    EXPECT_EQ(TEX_color_for(4).png_conversion, 2);
    EXPECT_EQ(TEX_color_for(6).pixel_format, GLenum(GL_RGBA));
    EXPECT_EQ(TEX_color_for(10).pixel_format, GLenum(GL_RG));

    // Each row gives the format word, the format of the loaded image and the sRGB switch, then the
    // expected result. The 0x40002 pair shows that the bit 0x40000 has an effect only when the
    // switch is on. 0xC0001 also carries 0x80000, the bit that yields a sized format in 0x80002,
    // yet the sRGB format wins. A compressed image format passes straight through as both internal
    // and pixel format.
    const struct {
        std::uint32_t word;
        GLenum image;
        bool srgb;
        GLenum internal, pixel, type;
        bool compressed;
    } table[] = {
        {0x2, GL_RGBA, false, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {0x40002, GL_RGBA, true, GL_SRGB_ALPHA, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {0x40002, GL_RGBA, false, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {0x80002, GL_RGBA, false, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {0xC0001, GL_RGB, true, GL_SRGB, GL_RGB, GL_UNSIGNED_BYTE, false},
        {0x10008, GL_BGRA, false, GL_RGBA16F, GL_BGRA, GL_FLOAT, false},
        {0x20009, GL_RED, false, GL_R16I, GL_RED_INTEGER, GL_UNSIGNED_BYTE, false},
        {0x7, GL_DEPTH_COMPONENT, false, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, false},
        {0x2, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
         GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_UNSIGNED_BYTE, true},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.word);
        const TEX_gl_formats f = TEX_choose_gl_formats(t.word, t.image, t.srgb);
        EXPECT_EQ(f.internal_format, t.internal);
        EXPECT_EQ(f.pixel_format, t.pixel);
        EXPECT_EQ(f.pixel_type, t.type);
        EXPECT_EQ(f.compressed, t.compressed);
    }

    // The path is shortened in place and the result says whether anything was removed. A name that
    // is nothing but an extension is refused.
    std::string p = "a/b.png";
    EXPECT_TRUE(TEX_strip_extension(p));
    EXPECT_EQ(p, "a/b");
    p = ".png";
    EXPECT_FALSE(TEX_strip_extension(p));
    // Each level doubles the factor: level 0 is 1/32, level 4 is one half and level 5 is full
    // size.
    EXPECT_FLOAT_EQ(TEX_resolution_factor(0), 1.0f / 32);
    EXPECT_FLOAT_EQ(TEX_resolution_factor(5), 1.0f);
}

TEST(tex_format, bad_words_are_fatal)
{
    talvor_test::alert_recorder alerts;
    // 0x8000000 is one above the highest word accepted on the next line, and the alert prints it
    // in decimal as 134217728.
    EXPECT_FALSE(TEX_check_format_word("t", 0x8000000));
    EXPECT_TRUE(TEX_check_format_word("t", 0x7FFFFFF));
    // Colour 0 raises an alert but still returns a usable entry, the RGB one.
    EXPECT_EQ(TEX_color_for(0).pixel_format, GLenum(GL_RGB));
    const auto a = alerts.alerts();
    // One alert from the rejected word and one from colour 0; the accepted word adds none.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].lines[0], "Trying to bind an invalid filter type!");
    EXPECT_EQ(a[0].lines[3], "134217728");
    EXPECT_EQ(a[1].lines[0], "BAD color enum for tman - see tman.h for valid colors!  We cannot pass 0.");
    EXPECT_EQ(a[1].kind, 5);
}

// ---- Texture objects ---------------------------------------------------------------------------

using tex_obj = texture_test;

TEST_F(tex_obj, npot_png_sits_on_a_power_of_two_canvas)
{
    const std::string path = write_png("panel.png", 300, 200, 90);
    // Each side is rounded up to the next power of two, 300 to 512 and 200 to 256. The picture
    // keeps its size and sits in the lower left corner of that canvas.
    TEX_obj canvas(400, 0, path, 1, 0x1000802, 3);
    ASSERT_TRUE(canvas.load_and_upload());
    ASSERT_EQ(m_gpu.uploads.size(), 1u);
    const upload_record& r = m_gpu.uploads[0];
    EXPECT_EQ(r.up.image.width, 512);
    EXPECT_EQ(r.up.image.height, 256);
    ASSERT_EQ(r.pixels.size(), 512u * 256 * 4);
    EXPECT_EQ(r.pixels[0], 90);                          // lower left
    // Rows run from the bottom up, so the top row of a picture 200 high is row 199 and its last
    // column is 299. The +3 picks the alpha byte, which is 90 inside the picture and 0 on the bare
    // canvas.
    EXPECT_EQ(r.pixels[(199 * 512 + 299) * 4 + 3], 90);  // the picture's top-right pixel
    EXPECT_EQ(r.pixels[(199 * 512 + 300) * 4 + 3], 0);   // canvas to its right
    EXPECT_EQ(r.pixels[(200 * 512) * 4 + 3], 0);         // canvas above
    EXPECT_NE(m_log.text().find("WARNING: texture " + path +
                                " has a size that is not a power of 2; it may not render correctly.\n"),
              std::string::npos);
    EXPECT_EQ(canvas.m_uploaded_width, 512);
    EXPECT_EQ(canvas.m_gpu_bytes, 512 * 256 * 4);

    // The word differs from the first one only by 0x100000, which keeps the picture at its own 300
    // x 200 instead of placing it on a canvas.
    TEX_obj own(401, 0, path, 1, 0x1100802, 3);
    ASSERT_TRUE(own.load_and_upload());
    EXPECT_EQ(m_gpu.uploads[1].up.image.width, 300);
    EXPECT_EQ(m_gpu.uploads[1].up.image.height, 200);
}

TEST_F(tex_obj, resolution_level_shrinks_to_one_pixel_at_least)
{
    // Level 0 scales by 1/32: 64 becomes 2, while 16 would become 0.5 and is held at 1, since a
    // texture cannot have an empty side.
    TEX_get_settings().resolution_level = 0;
    const struct {
        int side, expect;
    } table[] = {{64, 2}, {16, 1}};
    for (const auto& t : table) {
        TEX_obj obj(400, 0, write_png("r.png", t.side, t.side), 1, 0x802, 3);
        ASSERT_TRUE(obj.load_and_upload());
        EXPECT_EQ(obj.m_uploaded_width, t.expect);
        EXPECT_EQ(obj.m_uploaded_height, t.expect);
        EXPECT_EQ(m_gpu.uploads.back().pixels.size(), std::size_t(t.expect) * t.expect * 4);
    }
}

TEST_F(tex_obj, png_name_finds_the_dds_variant)
{
    // Sizes of the four DXT1 levels at 8 bytes per 4 x 4 block: 8 x 8 takes four blocks, and 4 x
    // 4, 2 x 2 and 1 x 1 take one block each, 56 bytes in total.
    std::string chain(32 + 8 + 8 + 8, '\0');
    talvor_test::write_file(m_dir.file("tile.dds"), make_dds(8, 8, "DXT1", 0x4, true, chain));
    // Only tile.dds exists on disk, so asking for tile.png succeeds only if the loader turns to
    // the DDS file. Both words must do so, with and without the bit 0x2000.
    for (std::uint32_t word : {0x802u, 0x2802u}) {
        TEX_obj obj(400, 0, m_dir.file("tile.png"), 1, word, 3);
        ASSERT_TRUE(obj.load_and_upload()) << word;
        // The zeroed blocks use no transparent index, so the format without alpha is chosen. The
        // dropped-levels test covers the opposite case.
        EXPECT_EQ(m_gpu.uploads.back().up.image.format, GLenum(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
        EXPECT_TRUE(m_gpu.uploads.back().up.formats.compressed);
        // The whole mip chain goes up in one upload, not just the first level.
        EXPECT_EQ(m_gpu.uploads.back().pixels.size(), chain.size());
    }
    // Without a mip chain the DDS file is a failed load.
    talvor_test::write_file(m_dir.file("flat.dds"), make_dds(8, 8, "DXT1", 0x4, false, chain));
    TEX_obj flat(401, 0, m_dir.file("flat.dds"), 1, 0x802, 0);
    EXPECT_FALSE(flat.load_and_upload());
}

TEST_F(tex_obj, dds_levels_are_dropped_and_flipped)
{
    TEX_get_settings().resolution_level = 4;  // half
    // 8 x 8 DXT1: level 0 (4 blocks) is dropped; level 1's block uses its transparent index.
    std::string chain(56, '\0');
    // Level 1 starts at byte 32. Bytes 32 and 34 make its two end colours equal, which puts a DXT1
    // block in its three-colour mode, where index 3 means transparent. Byte 36 is the first index
    // row, and 0x03 gives its first texel that index.
    chain[32] = chain[34] = 1;
    chain[36] = 0x03;
    talvor_test::write_file(m_dir.file("t.dds"), make_dds(8, 8, "DXT1", 0x4, true, chain));
    TEX_obj obj(400, 0, m_dir.file("t.dds"), 1, 0x802, 3);
    ASSERT_TRUE(obj.load_and_upload());
    const upload_record& r = m_gpu.uploads.back();
    EXPECT_EQ(r.up.image.width, 4);
    // A single transparent texel is enough to select the DXT1 format with alpha.
    EXPECT_EQ(r.up.image.format, GLenum(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT));
    // Of the 56 bytes, the 32 of level 0 are gone, leaving three blocks of 8.
    ASSERT_EQ(r.pixels.size(), 24u);
    // The index rows of a block are its bytes 4 to 7. The vertical flip moves the row from byte 4
    // to byte 7.
    EXPECT_EQ(r.pixels[7], 0x03);  // index rows reversed
}

TEST_F(tex_obj, missing_file_is_a_placeholder_that_binds_the_fallback)
{
    TEX_obj obj(5, 0, "RESOURCE:not_shipped.png", 1, 0x1002C02, 3);
    // A failed load still leaves the object ready to use: it reports a 2 x 2 RGB image with no GPU
    // memory, so callers can ask its size and bind it without special handling.
    EXPECT_FALSE(obj.load_and_upload());
    EXPECT_TRUE(obj.m_ready.load());
    EXPECT_EQ(obj.m_uploaded_width, 2);
    EXPECT_EQ(obj.m_gpu_bytes, 0);
    EXPECT_EQ(obj.m_uploaded_format, GLenum(GL_RGB));
    obj.bind(0);
    ASSERT_EQ(m_gpu.binds.size(), 1u);
    // 7 is the fallback name set in SetUp, bound in place of a texture of the object's own.
    EXPECT_EQ(std::get<1>(m_gpu.binds[0]), 7u);
    EXPECT_NE(m_log.text().find("WARNING: we are missing the texture: RESOURCE:not_shipped.png.\n"), std::string::npos);
    EXPECT_TRUE(m_alerts.alerts().empty());

    // Here the missing file raises an alert of kind 4 naming the path, whereas the first object
    // only left a warning in the log.
    TEX_obj needed(6, 0, m_dir.file("gone.png"), 1, 0x802, 4);
    EXPECT_FALSE(needed.load_and_upload());
    const auto a = m_alerts.alerts();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].kind, 4);
    EXPECT_EQ(a[0].lines[0], "Talvor tried to load a texture that you do not have.");
    EXPECT_EQ(a[0].lines[3], m_dir.file("gone.png"));
}

TEST_F(tex_obj, too_large_image_fails_without_a_fatal_stop)
{
    // The word has 0x100000 set, so the 5000 x 2 picture keeps its own size. The failure is
    // reported as kind 2 rather than the kind 5 used for misuse, and the object ends up 2 wide
    // like one whose file is missing.
    TEX_obj obj(400, 0, write_png("wide.png", 5000, 2), 1, 0x1100802, 3);
    EXPECT_FALSE(obj.load_and_upload());
    const auto a = m_alerts.alerts();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].kind, 2);
    EXPECT_EQ(a[0].lines[0], "Too large a texture!");
    EXPECT_EQ(obj.m_uploaded_width, 2);
}

TEST_F(tex_obj, same_size_reupload_updates_in_place)
{
    // Allocated with malloc because the texture object takes the buffer over; the test must not
    // free it or touch it after the upload.
    auto* px = static_cast<unsigned char*>(std::malloc(4 * 4 * 4));
    std::memset(px, 1, 64);
    TEX_obj obj(400, 0, 0x1000802, px, 4, 4, 1, 0, "mem");
    ASSERT_TRUE(obj.load_and_upload());
    EXPECT_EQ(obj.m_pixels, nullptr);  // taken over by the upload
    const GLuint name = obj.m_gl_name.load();
    EXPECT_FALSE(m_gpu.uploads[0].up.in_place);
    // The first buffer was handed over, so the second image needs a fresh one.
    px = static_cast<unsigned char*>(std::malloc(64));
    std::memset(px, 2, 64);
    obj.set_memory_image(px, 4, 4, 1);
    ASSERT_TRUE(obj.load_and_upload());
    // Size and format match what is already uploaded, so the existing texture is updated and keeps
    // its name.
    EXPECT_TRUE(m_gpu.uploads[1].up.in_place);
    EXPECT_EQ(obj.m_gl_name.load(), name);
    EXPECT_EQ(m_gpu.uploads[1].pixels[0], 2);
    obj.bind(2);
    EXPECT_EQ(m_gpu.binds.back(), std::make_tuple(GLenum(GL_TEXTURE_2D), name, 2));
}

TEST_F(tex_obj, deleting_gives_the_name_back_except_the_fallback)
{
    {
        // Both objects are built around an existing GL name. The inner block makes their
        // destructors run before the check: 42 is deleted, while 7 is the current fallback, which
        // other objects may still bind, and is left alone.
        TEX_obj obj(400, 42, 0x1000802, nullptr, 4, 4, 1, 0, "a");
        TEX_obj fallback(4, 7, 0x1000802, nullptr, 4, 4, 1, 0, "b");
    }
    EXPECT_EQ(m_gpu.deleted, std::vector<GLuint>({42}));
}

// ---- Texture manager ---------------------------------------------------------------------------

using tman = texture_test;

TEST_F(tman, paths_are_shared_and_slots_reused)
{
    write_png("c.png", 4, 4);
    const std::string base = m_dir.str();
    // The path is tidied before the lookup, so a/../c.png and c.png count as one file: one object,
    // two uses and one upload.
    TEX_obj* a = m_manager.get_by_path(3, 0x802, 0, base + "a/../c.png", 1);
    TEX_obj* b = m_manager.get_by_path(3, 0x802, 0, base + "c.png", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->m_use_count.load(), 2);
    EXPECT_EQ(a->m_ref, TEX_first_dynamic_ref);
    EXPECT_EQ(m_gpu.uploads.size(), 1u);
    // The first release only lowers the count from 2 to 1. The second one empties the slot and
    // forgets the path.
    m_manager.release(a, a->m_use_count);
    EXPECT_EQ(m_manager.lookup(TEX_first_dynamic_ref), a);
    m_manager.release(b, b->m_use_count);
    EXPECT_EQ(m_manager.lookup(TEX_first_dynamic_ref), nullptr);
    EXPECT_EQ(m_manager.path_count(), 0u);
    TEX_obj* c = m_manager.get_by_path(3, 0x802, 0, base + "c.png", 1);
    // The freed reference is handed out again, but the file has to be loaded afresh, hence the
    // second upload.
    EXPECT_EQ(c->m_ref, TEX_first_dynamic_ref);
    EXPECT_EQ(m_gpu.uploads.size(), 2u);
}

TEST_F(tman, release_leaves_another_texture_path_alone)
{
    const std::string path = write_png("p.png", 2, 2);
    // This texture merely carries the path as its name and was not loaded through it. Releasing it
    // must not remove the path entry that belongs to shared.
    TEX_obj* mem = m_manager.create_dynamic(0x802, nullptr, 2, 2, 1, 0, path);
    TEX_obj* shared = m_manager.get_by_path(3, 0x802, 0, path, 1);
    ASSERT_NE(mem, shared);
    m_manager.release(mem, mem->m_use_count);
    EXPECT_EQ(m_manager.get_by_path(3, 0x802, 0, path, 1), shared);
}

TEST_F(tman, dynamic_references_fill_the_lowest_gap)
{
    TEX_obj* first = m_manager.create_dynamic(0x802, nullptr, 2, 2, 1, 0, "a");
    TEX_obj* second = m_manager.create_dynamic(0x802, nullptr, 2, 2, 1, 0, "b");
    m_manager.create_dynamic(0x802, nullptr, 2, 2, 1, 0, "c");
    EXPECT_EQ(first->m_ref, 370);
    m_manager.release(second, second->m_use_count);
    EXPECT_EQ(m_manager.lookup(371), nullptr);
    // With 370 and 372 still in use, the gap at 371 is filled before any higher reference is given
    // out.
    EXPECT_EQ(m_manager.create_dynamic(0x802, nullptr, 2, 2, 1, 0, "d")->m_ref, 371);
    // References 370 to 372 are taken, so 27 more fill up to 399, the last of 400 slots. The next
    // request finds no gap and the table grows to hold 400.
    for (int i = 373; i < 400; ++i) m_manager.create_dynamic(0x802, nullptr, 2, 2, 1, 0, "e");
    EXPECT_EQ(m_manager.slot_count(), 400u);
    EXPECT_EQ(m_manager.create_dynamic(0x802, nullptr, 2, 2, 1, 0, "f")->m_ref, 400);
}

TEST_F(tman, reports_of_misuse)
{
    // 370 is the first dynamic reference. Those textures are shared by count, so they go through
    // release instead of unload.
    m_manager.unload(370);
    m_manager.unload(12);  // empty manual slot: nothing
    m_manager.bind(9, 0);
    // 371 lies above the range for manual references, so the call is refused and returns 0.
    EXPECT_EQ(m_manager.load_bitmap(3, 371, 0x802, 2, m_dir.file("x.png")), 0);
    // The reference is fine here; it is the load time of 3 that is rejected.
    m_manager.load_bitmap(3, 12, 0x802, 3, m_dir.file("x.png"));
    const auto a = m_alerts.alerts();
    // Five calls give four alerts, since unloading an empty manual slot is silent.
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].lines[0], "Error: dynamic textures should be released, not unloaded.");
    EXPECT_EQ(a[0].lines[2], "370.000000");
    EXPECT_EQ(a[1].lines[0], "Null texture - how?");
    EXPECT_EQ(a[1].lines[2], "ref=     9");
    EXPECT_EQ(a[2].lines[0], "Trying to bind too low or high a manual_ref!");
    EXPECT_EQ(a[3].lines[0], "Trying to create an invalid texture load_time!");
    for (const auto& r : a) EXPECT_EQ(r.kind, 5);
    // The upper limit for manual references is inclusive: 370 is accepted here although unload
    // treats it as dynamic.
    m_manager.load_bitmap(3, 370, 0x802, 2, m_dir.file("x.png"));
    EXPECT_EQ(m_alerts.alerts().size(), 4u);  // 370 passes the check
}

TEST_F(tman, sizes_formats_and_collection)
{
    // An empty slot reports width 0. After the failed load it holds the placeholder, so the width
    // is 2 and the slot counts as ready even though the load returned 0.
    EXPECT_FLOAT_EQ(m_manager.width(20), 0.0f);
    EXPECT_EQ(m_manager.load_file_at_ref(3, 20, 0x802, m_dir.file("none.png"), 1), 0);
    EXPECT_FLOAT_EQ(m_manager.width(20), 2.0f);
    EXPECT_TRUE(m_manager.is_ready(20));

    ASSERT_EQ(m_manager.create_at_ref(30, 0x1000802, nullptr, 4, 4, 1, 0, "m"), 30);
    // Creating again at an occupied reference replaces the image, 4 x 4 by 8 x 8, but keeps the
    // format word of the first call.
    m_manager.create_at_ref(30, 0x1000801, nullptr, 8, 8, 1, 0, "m");
    EXPECT_EQ(m_manager.lookup(30)->m_format, 0x1000802u);
    EXPECT_FLOAT_EQ(m_manager.height(30), 8.0f);

    m_manager.collect_garbage();  // no dynamic slot: only the queue
    EXPECT_EQ(m_manager.lookup(30)->m_ref, 30);
    TEX_obj* unused = m_manager.create_dynamic(0x802, nullptr, 2, 2, 1, 0, "u");
    // Takes away the only use without going through release, so that emptying the slot is left to
    // the collection.
    unused->drop_use();
    m_manager.collect_garbage();
    EXPECT_EQ(m_manager.lookup(370), nullptr);
}

TEST_F(tman, start_up_builds_the_built_in_textures)
{
    m_manager.init();
    EXPECT_EQ(m_manager.fallback(), m_manager.lookup(4));
    // init replaces the fallback name 7 from SetUp with the name of the texture at reference 4.
    EXPECT_EQ(TEX_fallback_name(), m_manager.lookup(4)->m_gl_name.load());
    // Reference 4: 2 x 2 mid-grey RGB on the scratch block.
    const upload_record* grey = nullptr;
    // These pointers refer to elements of m_gpu.uploads, so they hold only as long as no further
    // upload is recorded.
    const upload_record* dither = nullptr;
    const upload_record* white = nullptr;
    for (const auto& u : m_gpu.uploads) {
        if (u.name == "scratch_array-blank_gray") grey = &u;
        if (u.name == "dither_4x4") dither = &u;
        if (u.name == "RESOURCE:white.png") white = &u;
    }
    ASSERT_TRUE(grey && dither && white);
    // 2 x 2 pixels of 3 bytes each give 12 bytes.
    EXPECT_EQ(grey->pixels, std::vector<std::uint8_t>(12, 130));
    EXPECT_EQ(dither->up.image.format, GLenum(GL_ALPHA));
    ASSERT_EQ(dither->pixels.size(), 64u);
    EXPECT_EQ(std::vector<std::uint8_t>(dither->pixels.begin(), dither->pixels.begin() + 8),
              std::vector<std::uint8_t>({0, 194, 48, 242, 12, 206, 60, 255}));
    EXPECT_EQ(white->pixels, std::vector<std::uint8_t>(8 * 8 * 4, 255));
    // A missing image would report 0 bytes here, so a positive size shows that real data was
    // loaded.
    EXPECT_GT(m_manager.white()->m_gpu_bytes, 0);
    // Every built-in image ships with the program: nothing is missing.
    EXPECT_GT(m_manager.checkerboard()->m_gpu_bytes, 0);
    EXPECT_EQ(m_log.text().find("missing the texture"), std::string::npos) << m_log.text();
    EXPECT_TRUE(m_alerts.alerts().empty());
}

TEST_F(tman, threads_share_a_loaded_path)
{
    const std::string path = write_png("s.png", 8, 8);
    // This use is held for the whole test. It keeps the count above zero, so no thread's release
    // can empty the slot and force a second load.
    TEX_obj* first = m_manager.get_by_path(3, 0x802, 0, path, 1);
    std::vector<std::thread> threads;
    std::atomic<int> same{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each round takes one use and gives it back. Matches are tallied in an atomic and
            // checked after the join: 8 threads of 200 rounds make 1600.
            for (int i = 0; i < 200; ++i) {
                TEX_obj* o = m_manager.get_by_path(3, 0x802, 0, path, 1);
                if (o == first) same.fetch_add(1);
                m_manager.release(o, o->m_use_count);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(same.load(), 1600);
    // Back to the one use held by first, which shows that no increment or decrement was lost
    // between threads.
    EXPECT_EQ(first->m_use_count.load(), 1);
    EXPECT_EQ(m_gpu.uploads.size(), 1u);
}
