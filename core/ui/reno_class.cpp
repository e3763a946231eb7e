/*
 * Keeps the rendering options as plain fields of one process-wide object and gives each of them
 * but the texture resolution level a "reno/" name through a table of settings bound to those
 * fields. A value set by name and one read from the object are therefore the same storage, with no
 * copying step between them. The start-up values are assigned straight into the fields, and the
 * texture loader gets two small functions that read the object when called.
 */
#include "core/ui/reno_class.h"

#include "core/TEX/TEX_format.h"
#include "core/TEX/TEX_obj.h"
#include "core/types/UTL_tunable.h"
#include "core/ui/wmgr_prefs.h"

#include <algorithm>

namespace {

// Defined before its settings in this file, so they bind to a built object.
reno_class s_reno;

constexpr int k_category = 5;
// The options' named settings, one table: its rows register in this order.
UTL_tunable s_settings[] = {
    {s_reno.m_aniso_filter, "reno/aniso_filter", k_category},
    {s_reno.m_default_view, "reno/default_view", k_category},
    {s_reno.m_view_control, "reno/view_control", k_category},
    {s_reno.m_draw_for_05, "reno/draw_for_05", k_category},
    {s_reno.m_lod_bias_rat, "reno/LOD_bias_rat", k_category},
    {s_reno.m_draw_objs_06, "reno/draw_objs_06", k_category},
    {s_reno.m_draw_vecs_03, "reno/draw_vecs_03", k_category},
    {s_reno.m_draw_detail_apt_03, "reno/draw_detail_apt_03", k_category},
    {s_reno.m_draw_cars_05, "reno/draw_cars_05", k_category},
    {s_reno.m_draw_planet, "reno/draw_planet", k_category},
    {s_reno.m_draw_view_ind, "reno/draw_view_ind", k_category},
    {s_reno.m_draw_gload, "reno/draw_gload", k_category},
    {s_reno.m_comp_texes, "reno/comp_texes", k_category},
    {s_reno.m_sloped_runways, "reno/sloped_runways", k_category},
    {s_reno.m_draw_reflect_water05, "reno/draw_reflect_water05", k_category},
    {s_reno.m_draw_volume_fog01, "reno/draw_volume_fog01", k_category},
    {s_reno.m_draw_per_pix_liting, "reno/draw_per_pix_liting", k_category},
    {s_reno.m_draw_hdr, "reno/draw_HDR", k_category},
    {s_reno.m_draw_scattering, "reno/draw_scattering", k_category},
    {s_reno.m_draw_fft_water, "reno/draw_fft_water", k_category},
    {s_reno.m_draw_fast_fft_water, "reno/draw_fast_fft_water", k_category},
    {s_reno.m_draw_water3d, "reno/draw_water3d", k_category},
    {s_reno.m_use_bump_maps, "reno/use_bump_maps", k_category},
    {s_reno.m_use_detail_textures, "reno/use_detail_textures", k_category},
    // Bound to the view record that answers while no window exists.
    {wmgr_default_view_settings.m_diff_fov, "reno/diff_FOV", k_category},
};

}  // namespace

reno_class& reno_class::get() { return s_reno; }

// Overwrites whatever the fields hold, so a value set earlier by name is lost if this runs
// afterwards. The field initialisers are not the same values: m_draw_for_05, for one, is 0 until
// this runs and 1 after it. m_texture_res and the view record's "reno/diff_FOV" are left alone.
void reno_class::set_defaults()
{
    // The maximum anisotropy is 0 here, so min(4, 0).
    m_aniso_filter = std::min(4, 0);
    m_default_view = 2;
    m_view_control = 0;
    m_draw_for_05 = 1;
    m_lod_bias_rat = 1.0f;
    m_draw_objs_06 = 1;
    m_draw_vecs_03 = 1;
    m_draw_detail_apt_03 = 1;
    m_draw_cars_05 = 0;
    m_draw_planet = 1;
    m_draw_view_ind = 1;
    m_draw_gload = 1;
    m_comp_texes = 1;
    m_sloped_runways = 1;
    m_draw_reflect_water05 = 0;
    m_draw_volume_fog01 = 1;
    m_draw_per_pix_liting = 1;
    m_draw_hdr = 0;
    m_draw_scattering = 0;
    m_draw_fft_water = 1;
    m_draw_fast_fft_water = 1;
    m_draw_water3d = 1;
    m_use_bump_maps = 1;
    m_use_detail_textures = 1;
}

float reno_class::texture_scale(int level) { return TEX_resolution_factor(level); }

void reno_class::connect_texture_loader()
{
    // Static, because only its address is handed over and that must stay valid after this function
    // returns. The functions capture nothing and go through get(), so they give the value at the
    // time of the call, not the one at connection.
    static const TEX_option_source source{
        [] { return get().m_texture_res; },
        [] { return get().m_comp_texes; },
    };
    TEX_set_option_source(&source);
}
