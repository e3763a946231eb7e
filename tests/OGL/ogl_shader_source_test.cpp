// Shader text assembly: include expansion over fake resources, block declarations, version line
// and prefixes, and the variant index of the legacy shader.
#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_shader.h"
#include "core/OGL/OGL_shader_source.h"
#include "core/OGL/OGL_ubo.h"
#include "tests/OGL/ogl_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The resource hook is a plain function and cannot carry a fixture with it, so the map is reached
// through this pointer. It is set only while a fixture lives, and fake_source dereferences it
// without a check.
std::map<std::string, std::string>* s_files = nullptr;

// Stands in for the program's resources. False means that there is no such file, and the text is
// then left untouched.
bool fake_source(const std::string& name, std::string& text)
{
    auto it = s_files->find(name);
    if (it == s_files->end()) return false;
    text = it->second;
    return true;
}

// Runs the include expander over files that a test puts in a map. The resource source and the
// capabilities are global, so the constructor swaps or resets them and the destructor puts them
// back.
class ogl_shader_source : public ::testing::Test {
protected:
    ogl_shader_source()
    {
        s_files = &files;
        // Installing a source returns the one before it, which the destructor needs. The map
        // pointer is set first, so the fake is never installed without its files.
        m_previous = OGL_set_shader_resource_source(&fake_source);
        OGL_reset_caps(g_ogl_caps);
    }
    ~ogl_shader_source() override
    {
        // The fake goes out before its map pointer is cleared, the reverse of the constructor's
        // order.
        OGL_set_shader_resource_source(m_previous);
        s_files = nullptr;
        OGL_reset_caps(g_ogl_caps);
    }
    // Expansion into a fresh string. The depth is the number of nested includes still allowed, and
    // decls is the text to insert for uniform blocks.
    std::string expand(const std::string& text, const std::string& decls = "", int depth = 10)
    {
        std::string out;
        OGL_shader_expand_includes(text, out, decls, depth);
        return out;
    }

    std::map<std::string, std::string> files;

private:
    OGL_shader_resource_fn m_previous;
};

TEST_F(ogl_shader_source, expands_nested_includes_anywhere)
{
    files["a.glsl"] = "A1\n#include \"b.glsl\"\nA2\n";
    files["b.glsl"] = "B\n";
    // Only the directive itself is replaced and the rest of its line stays. B ends with its own
    // newline and the directive's newline follows, which gives the blank line after it. The scan
    // takes no notice of comments, so the directive behind // expands too.
    EXPECT_EQ(expand("top\n#include \"a.glsl\"\n// #include \"b.glsl\" in a comment\n"),
              "top\nA1\nB\n\nA2\n\n// B\n in a comment\n");
}

TEST_F(ogl_shader_source, missing_include_stays_and_scanning_goes_on)
{
    files = {{"b.glsl", "B"}};
    // The directive that cannot be resolved is kept word for word with the text after it, and the
    // next one still expands.
    EXPECT_EQ(expand("#include \"gone.glsl\" x\n#include \"b.glsl\"\n"), "#include \"gone.glsl\" x\nB\n");
}

TEST_F(ogl_shader_source, unclosed_quote_stops_with_the_log_line)
{
    files = {{"b.glsl", "B"}};
    talvor_test::log_capture log;
    // What was expanded before the broken directive is kept, and everything from there on is
    // copied as it stands.
    EXPECT_EQ(expand("#include \"b.glsl\"\n#include \"b.glsl\n"), "B\n#include \"b.glsl\n");
    EXPECT_NE(log.text().find("Aborted #include directive because there was no closign quote.\n"), std::string::npos);
}

TEST_F(ogl_shader_source, endless_includes_stop_at_the_depth_budget)
{
    files["loop.glsl"] = "L\n#include \"loop.glsl\"\n";
    talvor_test::log_capture log;
    const std::string out = expand("#include \"loop.glsl\"\n");
    EXPECT_NE(log.text().find("Aborted #include directive because loop.glsl is part of an include-infinite loop, or at "
                              "least too many includes.\n"),
              std::string::npos);
    // Each expansion contributes one "L" line, and the directive that is left over contains no
    // capital L, so counting them gives the nesting depth reached.
    std::size_t count = 0;
    for (std::size_t p = out.find("L\n"); p != std::string::npos; p = out.find("L\n", p + 1)) ++count;
    EXPECT_EQ(count, 10u);  // ten nested files expand, the eleventh directive is left
}

TEST_F(ogl_shader_source, block_declarations_follow_the_prefix_once)
{
    files["prefix.glsl"] = "P\n";
    files["srgb.glsl"] = "S\n";
    // The declarations go in right behind the text of prefix.glsl, ahead of the directive's own
    // newline. Once they are in, srgb.glsl does not bring them a second time.
    EXPECT_EQ(expand("#include \"prefix.glsl\"\n#include \"srgb.glsl\"\n", "D\n"), "P\nD\n\nS\n\n");
    // srgb first: declared after it, and again after the prefix
    EXPECT_EQ(expand("#include \"srgb.glsl\"\n#include \"prefix.glsl\"\n", "D\n"), "S\nD\n\nP\nD\n\n");
    // With nothing to declare, the prefix expands like an ordinary file.
    EXPECT_EQ(expand("#include \"prefix.glsl\"\n", ""), "P\n\n");
}

TEST_F(ogl_shader_source, block_declaration_texts)
{
    OGL_uniform_block block;
    block.name = "u_transform";
    block.declare = 1;
    block.fields = &OGL_transform_desc_fat().fields;
    // With uniform buffers available the fields become members of one std140 block, and a count
    // above one becomes an array, here six matrices.
    g_ogl_caps.ubo_avail = 1;
    const std::string ubo = OGL_ubo_block_declaration(block);
    EXPECT_EQ(ubo.substr(0, 39), "layout(std140) uniform u_transform {\n  ");
    EXPECT_NE(ubo.find("\n   int u_viewport_count;\n"), std::string::npos);
    EXPECT_NE(ubo.find("\n   vec3 u_mv_offset;\n"), std::string::npos);
    EXPECT_NE(ubo.find("\n   mat4 modelview_matrix[6];\n"), std::string::npos);
    EXPECT_EQ(ubo.substr(ubo.size() - 3), "};\n");
    // Without them the same kind of list becomes separate uniforms between two marker lines that
    // carry the block's name. The skinny counts are 1, so no array brackets appear.
    g_ogl_caps.ubo_avail = 0;
    block.fields = &OGL_transform_desc_skinny().fields;
    const std::string plain = OGL_ubo_block_declaration(block);
    EXPECT_EQ(plain.substr(0, 20), "// UBO: u_transform\n");
    EXPECT_NE(plain.find("\n  uniform mat4 modelview_matrix;\n"), std::string::npos);
    EXPECT_EQ(plain.substr(plain.size() - 20), "// UBO: u_transform\n");
}

TEST_F(ogl_shader_source, version_line_and_prefixes)
{
    // A reported 450 is held down to 150 with the compatibility profile, 130 is passed through
    // without a profile, and 110 gets no version line at all, so the text starts with the defines.
    // The argument is true for the vertex stage and false for the fragment stage.
    g_ogl_caps.glsl_version = 450;
    EXPECT_EQ(OGL_stage_header(true).substr(0, 27), "#version 150 compatibility\n");
    g_ogl_caps.glsl_version = 130;
    EXPECT_EQ(OGL_stage_header(false),
              "#version 130\n#define VSHADER 0\n#define GSHADER 0\n#define FSHADER 1\n#define TCSHADER 0\n#define "
              "TESHADER 0\n");
    g_ogl_caps.glsl_version = 110;
    EXPECT_EQ(OGL_stage_header(true).substr(0, 18), "#define VSHADER 1\n");
    g_ogl_caps.framebuffer_srgb = 1;
    g_ogl_caps.layer_avail = 1;
    // The fixture has reset the capabilities, so only the two switched on here read 1: sRGB and
    // the layer array. The others must still be defined, as 0, because shader text can test their
    // values.
    EXPECT_EQ(OGL_platform_prefix(),
              "#define APL 0\n#define IBM 1\n#define LIN 0\n#define MOBILE 0\n#define HAS_SRGB 1\n#define "
              "HAS_SHADER_LOD 0\n#define HAS_UBO 0\n#define HAS_ARRAY_TEX 0\n#define HAS_TEX_RG 0\n#define HAS_TESS "
              "0\n#define HAS_AMD_SHADER_VIEWPORT_LAYER_ARRAY 1\n");
}

TEST(ogl_shader_variants, legacy_index_round_trips_and_prefix)
{
    ogl_test::clear_gl();
    // Each entry is a name and its number of values, closed by a null name. Here that makes 2 * 3
    // * 2 * 2 * 2 * 3 = 144 variants.
    const OGL_shader_define defines[] = {{"FOG", 2},          {"NUM_TU", 3},     {"GAMMA", 2}, {"LIT", 2},
                                         {"TONE_MAPPING", 2}, {"ALPHA_TEST", 3}, {nullptr, 0}};
    OGL_shader shader("legacy.glsl", "legacy.glsl", nullptr, nullptr, nullptr, defines, nullptr);
    const int values[6] = {1, 2, 0, 1, 0, 2};
    // The index is a number in mixed radix with the first define as the lowest digit. The place
    // values are 1, 2, 6, 12, 24 and 48, so 1*1 + 2*2 + 0*6 + 1*12 + 0*24 + 2*48 = 113.
    EXPECT_EQ(shader.variant_index(values), 113u);
    int decoded[6];
    // Decoding takes remainders in the same order: 113 % 2 = 1, 56 % 3 = 2, 18 % 2 = 0, 9 % 2 = 1,
    // 4 % 2 = 0, and 2 is left for the last.
    shader.decode_variant_index(113, decoded);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(decoded[i], values[i]);
    EXPECT_EQ(shader.variant_prefix(113),
              "#define FOG 1\n#define NUM_TU 2\n#define GAMMA 0\n#define LIT 1\n#define TONE_MAPPING 0\n#define "
              "ALPHA_TEST 2\n");
    // the transform block is always last, declared, at the next binding point
    ASSERT_EQ(shader.blocks().size(), 1u);
    EXPECT_STREQ(shader.blocks()[0].name, "u_transform");
    EXPECT_EQ(shader.blocks()[0].binding_point, 0);

    // Without a define list there is a single variant, index 0, and the values pointer may be
    // null.
    OGL_shader plain("x.glsl", "x.glsl", nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(plain.variant_index(nullptr), 0u);
    EXPECT_EQ(plain.variant_prefix(0), "");  // the variant then says "// no prefix"
}

}  // namespace
