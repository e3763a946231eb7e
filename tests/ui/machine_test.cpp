// The machine description and the rendering defaults.
#include "core/TEX/TEX_obj.h"
#include "core/TEX/TEX_png.h"
#include "core/TEX/tman.h"
#include "core/thread/UTL_thread.h"
#include "core/types/UTL_tunable.h"
#include "core/ui/MACIBM_machine.h"
#include "core/ui/reno_class.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(machine, cpu_class_text)
{
    const std::string cores = " - Cores: " + std::to_string(UTL_processor_count());
    struct row {
        std::string name;
        int mhz;
        std::string expected;
    };
    const row rows[] = {
        {"Acme(R) Turbo(TM) X9 CPU @ 3.40GHz", 3408, "Acme Turbo X9 CPU - Speed: 3.2-3.6 GHz" + cores},
        {"Plain CPU", 0, "Plain CPU - Speed: 0.0-0.4 GHz" + cores},
        {"@ 1GHz", 1000, " - Speed: 0.8-1.2 GHz" + cores},
    };
    for (const row& r : rows) {
        MACIBM_set_cpu_class(r.name, r.mhz);
        EXPECT_EQ(MACIBM_machine_info().cpu_class, r.expected) << r.name;
    }
    MACIBM_set_cpu_class(std::string(300, 'x'), 0);
    EXPECT_EQ(MACIBM_machine_info().cpu_class.size(), 255u);
}

TEST(machine, memory_class)
{
    const std::pair<int, int> rows[] = {{1024, 1}, {1025, 2}, {6000, 6}, {8192, 8}, {131072, 128}};
    for (const auto& [mib, cls] : rows) {
        MACIBM_set_memory_class(mib);
        EXPECT_EQ(MACIBM_machine_info().memory_class, cls) << mib;
    }
    MACIBM_set_memory_class(200000);
    EXPECT_EQ(MACIBM_machine_info().memory_class, 128);
}

TEST(machine, reads_the_processor_from_cpuinfo)
{
    talvor_test::temp_dir dir;
    talvor_test::write_file(dir.path() / "cpuinfo",
                            "processor\t: 0\nmodel name\t: Acme(R) CPU @ 2.00GHz\ncpu MHz\t\t: 2400.123\n\n");
    MACIBM_read_machine_description(dir.file("cpuinfo"));
    EXPECT_EQ(MACIBM_machine_info().cpu_class.rfind("Acme CPU - Speed: 2.4-2.8 GHz", 0), 0u);
    EXPECT_GT(MACIBM_machine_info().memory_class, 0);
    MACIBM_read_machine_description(dir.file("missing"));
    EXPECT_EQ(MACIBM_machine_info().cpu_class.rfind("Unknown CPU - Speed: 0.0-0.4 GHz", 0), 0u);
}

const UTL_tunable* find_tunable(const char* name)
{
    for (const UTL_tunable* t = UTL_tunable::head(5); t; t = t->next())
        if (std::strcmp(t->name(), name) == 0) return t;
    return nullptr;
}

TEST(rendering_options, defaults_by_name_and_bound_fields)
{
    reno_class& reno = reno_class::get();
    reno.set_defaults();
    const std::pair<const char*, float> rows[] = {
        {"reno/aniso_filter", 0},        {"reno/LOD_bias_rat", 1.0f},
        {"reno/default_view", 2},        {"reno/draw_cars_05", 0},
        {"reno/comp_texes", 1},          {"reno/draw_HDR", 0},
        {"reno/use_detail_textures", 1}, {"reno/diff_FOV", 0},
        {"runloop/tasks_per_frame", 15}, {"runloop/time_per_frame_usec", 5000},
    };
    for (const auto& [name, value] : rows) {
        const UTL_tunable* t = find_tunable(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_FLOAT_EQ(t->get_float(), value) << name;
    }
    // Each setting registers at the head of its list, so the list holds them last-made first.
    std::vector<std::string> names;
    for (const UTL_tunable* t = UTL_tunable::head(5); t; t = t->next())
        if (std::strncmp(t->name(), "reno/", 5) == 0) names.insert(names.begin(), t->name());
    const std::vector<std::string> made = {
        "reno/aniso_filter",      "reno/default_view",        "reno/view_control",
        "reno/draw_for_05",       "reno/LOD_bias_rat",        "reno/draw_objs_06",
        "reno/draw_vecs_03",      "reno/draw_detail_apt_03",  "reno/draw_cars_05",
        "reno/draw_planet",       "reno/draw_view_ind",       "reno/draw_gload",
        "reno/comp_texes",        "reno/sloped_runways",      "reno/draw_reflect_water05",
        "reno/draw_volume_fog01", "reno/draw_per_pix_liting", "reno/draw_HDR",
        "reno/draw_scattering",   "reno/draw_fft_water",      "reno/draw_fast_fft_water",
        "reno/draw_water3d",      "reno/use_bump_maps",       "reno/use_detail_textures",
        "reno/diff_FOV",
    };
    EXPECT_EQ(names, made);

    const_cast<UTL_tunable*>(find_tunable("reno/comp_texes"))->set(0);
    EXPECT_EQ(reno.m_comp_texes, 0);
    reno.set_defaults();
    EXPECT_EQ(reno.m_comp_texes, 1);

    const std::pair<int, float> scales[] = {{0, 1.0f / 32}, {3, 0.25f}, {4, 0.5f}, {5, 1}, {7, 1}, {-1, 1}};
    for (const auto& [level, scale] : scales) EXPECT_FLOAT_EQ(reno_class::texture_scale(level), scale) << level;
}

TEST(machine, the_texture_loader_reads_the_rendering_options_at_each_load)
{
    reno_class& reno = reno_class::get();
    reno.m_texture_res = 5;
    reno.set_defaults();
    reno_class::connect_texture_loader();
    talvor_test::temp_dir dir;
    const std::vector<unsigned char> pixels(64 * 64 * 4, 200);
    ASSERT_TRUE(TEX_write_png_file(dir.file("square.png"), 64, 64, 4, pixels.data()));

    // Level 3 is a quarter, 7 is full size; the texture's own settings are not consulted.
    TEX_get_settings().resolution_level = 0;
    const std::pair<int, int> rows[] = {{3, 16}, {7, 64}, {5, 64}};
    for (const auto& [level, side] : rows) {
        reno.m_texture_res = level;
        EXPECT_FLOAT_EQ(TEX_manager().resolution_factor(), reno_class::texture_scale(level)) << level;
        TEX_obj obj(400, 0, dir.file("square.png"), 1, 0x802, 3);
        ASSERT_TRUE(obj.load_and_upload()) << level;
        EXPECT_EQ(obj.m_uploaded_width, side) << level;
    }
    EXPECT_TRUE(TEX_prefers_compressed());
    const_cast<UTL_tunable*>(find_tunable("reno/comp_texes"))->set(0);
    EXPECT_FALSE(TEX_prefers_compressed());

    TEX_set_option_source(nullptr);
    TEX_get_settings().resolution_level = 5;
    reno.set_defaults();
}

}  // namespace
