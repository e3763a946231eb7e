#pragma once
// The rendering options: switches for a renderer, each a named setting "reno/...". Only the
// texture loader reads any of them here (the texture resolution level and "reno/comp_texes").
#include "core/ui/cmnd_handler.h"

class reno_class : public cmnd_handler {
public:
    // The process-wide options.
    static reno_class& get();

    // The start-up values of every option but the texture resolution level.
    void set_defaults();
    // The scale of textures at a resolution level: 1/32 .. 1/2 for levels 0 to 4, else 1.
    static float texture_scale(int level);
    // Points the texture loader at this object's resolution level and "reno/comp_texes", so a
    // change to either takes effect at the next load.
    static void connect_texture_loader();

    int m_texture_res = 0;
    int m_aniso_filter = 0;
    int m_default_view = 2;
    int m_view_control = 0;
    int m_draw_for_05 = 0;
    float m_lod_bias_rat = 0;
    int m_draw_objs_06 = 0;
    int m_draw_vecs_03 = 0;
    int m_draw_detail_apt_03 = 0;
    int m_draw_cars_05 = 0;
    int m_draw_planet = 0;
    int m_draw_view_ind = 0;
    int m_draw_gload = 0;
    int m_comp_texes = 0;
    int m_sloped_runways = 0;
    int m_draw_reflect_water05 = 0;
    int m_draw_volume_fog01 = 0;
    int m_draw_per_pix_liting = 0;
    int m_draw_hdr = 0;
    int m_draw_scattering = 0;
    int m_draw_fft_water = 0;
    int m_draw_fast_fft_water = 0;
    int m_draw_water3d = 0;
    int m_use_bump_maps = 0;
    int m_use_detail_textures = 0;
};
