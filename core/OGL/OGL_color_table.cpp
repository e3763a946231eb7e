/*
 * Registers the graphics layer's named settings and debug commands during static initialization,
 * and holds the indexed colour table. Accessors hand out references to single settings, so callers
 * work on the registered object itself. Colours are looked up by index, with a tint applied to the
 * lowest entries; the current colour is set separately from plain components, so a caller wanting
 * a table colour looks it up first and passes the result on.
 */
#include "core/OGL/OGL_color_table.h"

#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_shader.h"

// ---- Named settings and debug commands ----------------------------------------------------------

namespace {

// The graphics layer's named settings. Each registers itself when constructed, so the members'
// order is the order in which they are listed.
struct graphics_settings {
    UTL_tunable shadow_extra_near{"shadow/extra_near", 5, 0.0f};
    UTL_tunable pad_near_const{"shadow/csm/pad_near_const", 5, 5.0f};
    UTL_tunable pad_near_ratio{"shadow/csm/pad_near_ratio", 5, 1.0f};
    UTL_tunable kill_clip{"perf/kill_clip", 5, 0.0f};
    UTL_tunable kill_cull{"perf/kill_cull", 5, 0.0f};
    UTL_tunable blur_max_kernel{"blur/max_kernel", 5, 30.0f};
    UTL_tunable sh_debug{"sh/debug", 5, 0.0f};
    UTL_tunable kill_below_horizon{"sh/kill_below_horizon", 5, 0.0f};
    UTL_tunable shader_total_shaders{"shader/total_shaders", 0, 0.0f};
    UTL_tunable sample_count{"sh/sample_count", 5, 500.0f};
    UTL_tunable use_mbr{"vbo_stream/use_mbr", 5, 0.0f};
    UTL_tunable kill_counters{"perf/kill_counters", 5, 0.0f};
    UTL_tunable num_xdl_draw{"xdl/num_xdl_draw", 2, 0.0f};
    UTL_tunable num_xdl_inst{"xdl/num_xdl_inst", 2, 0.0f};
    UTL_tunable num_xdl_vert{"xdl/num_xdl_vert", 2, 0.0f};
    UTL_tunable always_use_vram{"xdl/always_use_vram", 5, 0.0f};
    UTL_tunable font_tex_mem{"font/tex_mem", 0, 0.0f};
    UTL_tunable fbo_flush_per_frame{"fbo/flush_per_frame", 2, 0.0f};
    UTL_tunable textures_good_minify{"textures/good_minify", 5, 1.0f};
};

// The graphics layer's debug commands, registered in this order.
struct graphics_debug_commands {
    UTL_debug_command reload_shaders{"Reload Pixel Shaders...", &OGL_shader_reload_all};
    UTL_debug_command dump_binaries{"Dump shader binaries...", &OGL_shader_cache_store_all};
};

// Statics of one source file are constructed in the order written, so the settings register before
// the commands, and both before the colour table is filled.
graphics_settings s_settings;
graphics_debug_commands s_debug_commands;

}  // namespace

UTL_tunable& OGL_blur_max_kernel() { return s_settings.blur_max_kernel; }
UTL_tunable& OGL_shader_total_shaders() { return s_settings.shader_total_shaders; }
UTL_tunable& OGL_font_tex_mem() { return s_settings.font_tex_mem; }
UTL_tunable& OGL_fbo_flush_per_frame() { return s_settings.fbo_flush_per_frame; }
UTL_tunable& OGL_textures_good_minify() { return s_settings.textures_good_minify; }

// ---- The table -----------------------------------------------------------------------------------

OGL_color_table_t OGL_color_table = [] {
    // Start-up goes through the same function as a later reset, so both give identical values.
    OGL_color_table_t t;
    OGL_reset_color_table(t);
    return t;
}();

void OGL_reset_color_table(OGL_color_table_t& t)
{
    // Indices that get no value below, such as 11, 12, 14 and 18 to 32, stay black. The highest
    // index written is 103, so entries must hold at least 104 rows.
    for (auto& e : t.entries) e[0] = e[1] = e[2] = 0.0f;
    for (float& f : t.tint) f = 1.0f;
    for (float& f : t.zeros) f = 0.0f;
    auto set = [&t](int i, float r, float g, float b) {
        t.entries[i][0] = r;
        t.entries[i][1] = g;
        t.entries[i][2] = b;
    };
    // Takes components from 0 to 255: entry 34 (22, 120, 181) is stored as about (0.086, 0.471,
    // 0.710).
    auto set255 = [&set](int i, float r, float g, float b) { set(i, r / 255.0f, g / 255.0f, b / 255.0f); };
    set(0, 1, 1, 1);
    set(1, 1, 0.2f, 0.2f);
    set(2, 1, 1, 0.2f);
    set(3, 0.7f, 0.7f, 0.7f);
    set(4, 0.8f, 0, 0);
    set(5, 1, 1, 0);
    set(6, 0.3f, 0.3f, 0.3f);
    set(7, 0.2f, 0, 0);
    set(8, 1, 0.8f, 0.2f);
    set(9, 0.1f, 0.1f, 0.1f);
    set(10, 0, 0.8f, 0);
    set(13, 0, 0.4f, 0);
    set(15, 0.4f, 0.4f, 1);
    set(17, 0, 0, 0.6f);
    set255(33, 13, 19, 26);
    set255(34, 22, 120, 181);
    // Secondary text and disabled text on the dark panels (40 to 43, the main window's page being
    // 43, the lightest): the grey reads at 4.5:1 and more on each of them; disabled text, which
    // buttons draw at half alpha, at 3:1 and more on a disabled button over them.
    set255(35, 152, 160, 170);
    set255(36, 220, 224, 230);
    set255(37, 29, 160, 242);
    // Two thirds of entry 34, rounded: 22, 120, 181 give 15, 80, 121. The values are written out,
    // so a change to entry 34 does not carry over.
    set255(38, 15, 80, 121);
    set255(39, 74, 179, 245);
    set(40, 26 / 255.0f, 38 / 255.0f, 0.2f);
    set255(41, 6, 9, 13);
    set255(42, 20, 28, 38);
    set255(43, 38, 50, 64);
    set255(44, 71, 79, 89);
    set255(45, 158, 0, 93);
    set255(46, 193, 39, 45);
    set255(47, 119, 198, 247);
    set255(48, 29, 160, 242);
    // Entries 48 and 49 repeat the values of 37 and 34 but are stored separately; changing one of
    // a pair leaves the other as it was.
    set255(49, 22, 120, 181);
    set255(50, 41, 171, 226);
    set255(51, 251, 176, 59);
    set255(52, 237, 30, 121);
    set(56, 1, 1, 1);
    set(57, 0.4f, 1, 0.4f);
    set(58, 1, 0.4f, 0.4f);
    set(59, 1, 1, 0.6f);
    set(60, 0.7f, 0.7f, 1);
    set(61, 1, 0.5f, 0);
    set(62, 0.8f, 0.8f, 0.8f);
    set(63, 0, 1, 0);
    set(64, 1, 0.2f, 0.2f);
    set(65, 1, 1, 0.2f);
    set(66, 0.4f, 0.4f, 1);
    set(67, 0.5f, 0.3f, 0);
    set(68, 0.5f, 0.5f, 0.5f);
    set(69, 0, 0.6f, 0);
    set(70, 0.6f, 0.2f, 0);
    set(71, 1, 1, 0);
    set(72, 0.2f, 0.2f, 0.8f);
    set(73, 1, 0.4f, 0);
    set(74, 0.2f, 0.2f, 0.2f);
    set(75, 0, 0.2f, 0);
    set(76, 1, 0, 0);
    set(77, 0.6f, 0.6f, 0);
    set(78, 0.15f, 0.15f, 0.6f);
    set(79, 1, 0.9f, 0.4f);
    set(81, 0, 0.1f, 0);
    set(82, 1, 0.2f, 1);
    set(83, 0.5f, 0, 0.5f);
    set(84, 1, 0, 1);
    set(85, 0, 1, 1);
    set(86, 1, 1, 0);
    set(93, 1, 1, 0.9f);
    set(96, 0.2f, 1, 0);
    set(97, 0.568f, 0.855f, 1);
    set(98, 0.839f, 0.929f, 0.992f);
    set(99, 0.094f, 0.365f, 0.486f);
    set(100, 0.196f, 0.314f, 0.353f);
    set(101, 0.956f, 0.396f, 0.329f);
    set(102, 0.98f, 0.827f, 0.454f);
    set(103, 0.882f, 0.635f, 0.02f);
}

// The index is not checked and must lie inside the table. The change lasts until the entry is set
// again or OGL_reset_color_table runs on the same table.
void OGL_set_color_entry(OGL_color_table_t& t, int index, float r, float g, float b)
{
    t.entries[index][0] = r;
    t.entries[index][1] = g;
    t.entries[index][2] = b;
}

void OGL_color_of_index(int index, float rgb[3])
{
    for (int i = 0; i < 3; ++i) {
        rgb[i] = OGL_color_table.entries[index][i];
        // Only entries 0 to 17 follow the tint, and the three channels use its elements 0, 2 and
        // 4. With tint[2] = 0.5, entry 10 (0, 0.8, 0) comes out with green 0.4. Entries 0 and 56
        // are both stored as white, yet only entry 0 changes with the tint. The range test selects
        // tinted entries; it does not guard the read above.
        if (index >= 0 && index <= 17) rgb[i] *= OGL_color_table.tint[2 * i];
    }
}

void OGL_set_current_color(float r, float g, float b, float a)
{
    OGL_context* c = OGL_current_context();
    c->color[0] = r;
    c->color[1] = g;
    c->color[2] = b;
    c->color[3] = a;
    // Attribute 2 is the colour location of the vertex layout. GL uses this constant for every
    // vertex while that array is disabled, which is the case after a layout with no colour floats;
    // an enabled colour array takes precedence.
    g_gl.glVertexAttrib4f(2, r, g, b, a);
}
