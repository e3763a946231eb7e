// Matrices, std140 layouts, uniform-block descriptions, enumerant names and the colour table.
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_enum_names.h"
#include "core/OGL/OGL_matrix.h"
#include "core/OGL/OGL_ubo.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace {

// Elements 0, 5, 10 and 15 are the diagonal of a 4x4 matrix stored flat, hence the test on i % 5.
// The tolerance covers rounding in the inversions and products checked with it.
void expect_identity(const double m[16])
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], i % 5 == 0 ? 1.0 : 0.0, 1e-12) << "element " << i;
}

TEST(ogl_matrix, ortho_matches_the_gl_definition)
{
    // Storage is column-major, so the translation sits in elements 12 to 14. By the glOrtho
    // formulas m[0] = 2 / (100 - 0) = 0.02, m[5] = 2 / 50 = 0.04, m[10] = -2 / (1 - -1) = -1 and
    // m[12] = -(100 + 0) / 100 = -1.
    double m[16];
    OGL_ortho_matrix(m, 0, 100, 0, 50, -1, 1);
    EXPECT_DOUBLE_EQ(m[0], 0.02);
    EXPECT_DOUBLE_EQ(m[5], 0.04);
    EXPECT_DOUBLE_EQ(m[10], -1.0);
    EXPECT_DOUBLE_EQ(m[12], -1.0);
    EXPECT_DOUBLE_EQ(m[13], -1.0);
    EXPECT_DOUBLE_EQ(m[14], 0.0);
    EXPECT_DOUBLE_EQ(m[15], 1.0);
}

TEST(ogl_matrix, inverse_times_matrix_is_identity)
{
    // In order: the identity, a matrix that needs a row exchange because dividing by its first
    // element would divide by zero, a scale with a translation, and a full 3x3 part with a
    // translation.
    const double cases[][16] = {
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        // first-column pivot in row 2: row 0 starts with 0
        {0, 0, 3, 0, 2, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1},
        {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, -20, 30, 1},
        {0.5, 1.5, -2, 0, 3, 0.25, 1, 0, -1, 2, 0.75, 0, 4, 5, 6, 1},
    };
    for (const auto& m : cases) {
        double inv[16], product[16];
        ASSERT_TRUE(OGL_invert_matrix(inv, m));
        // An inverse works from either side, so one order of the product is enough to prove it.
        OGL_mat4_multiply(product, m, inv);
        expect_identity(product);
    }
}

TEST(ogl_matrix, singular_matrix_leaves_the_output_alone)
{
    // The last four elements are all zero, which makes the determinant zero. The output is filled
    // with 7 beforehand so that even a partial write before the failure is found would show.
    const double zero_row[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    double out[16];
    for (double& x : out) x = 7.0;
    EXPECT_FALSE(OGL_invert_matrix(out, zero_row));
    for (double x : out) EXPECT_EQ(x, 7.0);
}

TEST(ogl_matrix, rigid_inverse_undoes_rotation_and_translation)
{
    // A turn of 0.3 radians about z with a translation of (5, -7, 2) and no scale, which is the
    // kind of matrix a rigid inverse is defined for.
    const double c = std::cos(0.3), s = std::sin(0.3);
    const double m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 5, -7, 2, 1};
    double inv[16], product[16];
    OGL_rigid_inverse(inv, m);
    OGL_mat4_multiply(product, inv, m);
    expect_identity(product);
}

TEST(ogl_layout, std140_sizes_and_alignment)
{
    // One expected result for a kind and a count. By the descriptions below, kind 3 is a vec3, 5
    // an int and 6 a mat4.
    struct row {
        int kind, count, size, align;
    };
    // Array elements are padded to 16 bytes, so four of kind 1 take 4 * 16 = 64 rather than 16,
    // and three of kind 3 take 48 rather than 36. A count of 0 stands for a single value: kind 5
    // then has size 4.
    const row rows[] = {{1, 1, 4, 4},   {1, 4, 64, 16}, {2, 1, 8, 8},   {3, 1, 12, 16}, {3, 3, 48, 16},
                        {4, 1, 16, 16}, {5, 0, 4, 4},   {6, 1, 64, 16}, {6, 2, 128, 16}};
    for (const row& r : rows) {
        EXPECT_EQ(OGL_std140_size(r.kind, r.count), r.size) << r.kind << "x" << r.count;
        EXPECT_EQ(OGL_std140_alignment(r.kind, r.count), r.align) << r.kind << "x" << r.count;
    }
}

TEST(ogl_layout, transform_block_descriptions)
{
    struct expected {
        const char* name;
        int type, skinny_count, fat_count;
    };
    // Both descriptions list the same fields in the same order. They differ in the matrices, of
    // which the fat block holds six each and the skinny block one.
    const expected fields[] = {{"u_viewport_count", 5, 1, 1},  {"u_layer_count", 5, 1, 1},
                               {"u_transform_count", 5, 1, 1}, {"u_mv_offset", 3, 1, 1},
                               {"modelview_matrix", 6, 1, 6},  {"modelview_inverse", 6, 1, 6},
                               {"projection_matrix", 6, 1, 6}, {"mvp_matrix", 6, 1, 6}};
    const OGL_ubo_desc& skinny = OGL_transform_desc_skinny();
    const OGL_ubo_desc& fat = OGL_transform_desc_fat();
    // Eight named fields and a closing entry with a null name, which code walking the list can
    // stop at.
    ASSERT_EQ(skinny.fields.size(), 9u);
    ASSERT_EQ(fat.fields.size(), 9u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(skinny.fields[i].name, fields[i].name);
        EXPECT_EQ(skinny.fields[i].type, fields[i].type);
        EXPECT_EQ(skinny.fields[i].count, fields[i].skinny_count);
        EXPECT_EQ(fat.fields[i].count, fields[i].fat_count);
    }
    EXPECT_EQ(skinny.fields[8].name, nullptr);
    // Three ints fill bytes 0 to 12, the vec3 starts at 16 and the first matrix at 32. Four
    // matrices give 32 + 4 * 64 = 288 bytes, and four arrays of six give 32 + 24 * 64 = 1,568.
    EXPECT_EQ(skinny.block_size(), 288);
    EXPECT_EQ(fat.block_size(), 1568);
}

struct misaligned {
    std::int32_t a, b, c;
    float v[3];  // at 12: std140 wants 16
};

TEST(ogl_layout, struct_off_layout_is_fatal)
{
    // Offsets and sizes as the C++ struct has them, closed by an entry with a null name. The
    // running std140 offset reaches 12 after c and is rounded up to 16 for v, which no longer
    // agrees with offsetof.
    const OGL_c_field fields[] = {{"a", 3, 0, 4, 0, &ubo_int},
                                  {"b", 3, 4, 4, 0, &ubo_int},
                                  {"c", 3, 8, 4, 0, &ubo_int},
                                  {"v", 3, offsetof(misaligned, v), 12, 0, &__ubo_vec3},
                                  {nullptr, 0, 0, 0, 0, nullptr}};
    const OGL_c_type type = {"misaligned", sizeof(misaligned), 4, fields};
    // Collects the fatal alert so that the test can go on and read it. In its lines, index 1 is
    // the condition that failed and index 2 the function that raised it.
    talvor_test::alert_recorder alerts;
    OGL_create_ubo_desc_for_c_type(type);
    ASSERT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(alerts.alerts()[0].kind, 5);
    EXPECT_EQ(alerts.alerts()[0].lines[1], "offset_so_far == t->fields[i].offset");
    EXPECT_EQ(alerts.alerts()[0].lines[2], "OGL_create_ubo_desc_for_c_type");
}

TEST(ogl_enum, known_and_unknown_values)
{
    EXPECT_EQ(OGL_gl_enum_name(0x8058), "GL_RGBA8");
    EXPECT_EQ(OGL_gl_enum_name(0x81A6), "GL_DEPTH_COMPONENT24_ARB");
    EXPECT_EQ(OGL_gl_enum_name(0x8CD7), "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT");
    // A value that is not in the table comes back as hexadecimal padded to eight digits, and so
    // does 0, although GL has several names for zero.
    EXPECT_EQ(OGL_gl_enum_name(0x8CD8), "0x00008cd8");
    EXPECT_EQ(OGL_gl_enum_name(0), "0x00000000");
    EXPECT_EQ(OGL_gl_enum_count(), 218);  // each listed value once
}

TEST(ogl_pattern, one_pixel_samples)
{
    std::uint32_t pixel = 0;
    OGL_fill_pattern(&pixel, 1, 1, &OGL_pattern_square);
    // Alpha is the top byte of the pixel and the lower three bytes are the colour, which stays
    // white for the soft disc: only its alpha drops, to 101.
    EXPECT_EQ(pixel >> 24, 255u);
    OGL_fill_pattern(&pixel, 1, 1, &OGL_pattern_soft_disc);
    EXPECT_EQ(pixel >> 24, 101u);
    EXPECT_EQ(pixel & 0xFFFFFFu, 0xFFFFFFu);
}

TEST(ogl_color_table, defaults_tint_and_entries)
{
    // The table is global, so the test starts from the defaults and resets it again after changing
    // entry 5 and the tint.
    OGL_reset_color_table(OGL_color_table);
    float rgb[3];
    OGL_color_of_index(0, rgb);
    EXPECT_EQ(rgb[0], 1.0f);
    EXPECT_EQ(rgb[2], 1.0f);
    OGL_color_of_index(80, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0.0f);
    OGL_color_of_index(34, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 22.0f / 255.0f);
    EXPECT_FLOAT_EQ(rgb[1], 120.0f / 255.0f);
    EXPECT_FLOAT_EQ(rgb[2], 181.0f / 255.0f);
    OGL_color_of_index(97, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.568f);
    EXPECT_FLOAT_EQ(rgb[1], 0.855f);
    OGL_set_color_entry(OGL_color_table, 5, 0.5f, 0.5f, 0.5f);
    OGL_color_of_index(5, rgb);
    EXPECT_EQ(rgb[1], 0.5f);
    // The tint is applied when a colour is read: entry 0 is 1.0 and comes back as 1.0 * 0.5, while
    // entry 56 is outside the tinted range.
    OGL_color_table.tint[0] = 0.5f;  // red tint reaches entries 0-17 only
    OGL_color_of_index(0, rgb);
    EXPECT_EQ(rgb[0], 0.5f);
    OGL_color_of_index(56, rgb);
    EXPECT_EQ(rgb[0], 1.0f);
    OGL_reset_color_table(OGL_color_table);
    EXPECT_EQ(OGL_blur_max_kernel().get_float(), 30.0f);
}

}  // namespace
