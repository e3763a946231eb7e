#pragma once
// The user interface's numbered colours, the graphics layer's named settings, and the current
// drawing colour.
#include "core/types/UTL_tunable.h"

struct OGL_color_table_t {
    float entries[104][3];
    float tint[6];  // red, -, green, -, blue, - factors
    float zeros[7];
};
static_assert(sizeof(OGL_color_table_t) == 1300);

extern OGL_color_table_t OGL_color_table;

// Back to the defaults.
void OGL_reset_color_table(OGL_color_table_t& table);
void OGL_set_color_entry(OGL_color_table_t& table, int index, float r, float g, float b);
// The entry's colour; entries 0 to 17 take the tint.
void OGL_color_of_index(int index, float rgb[3]);

// Stores the colour as the calling thread's current colour and hands it to GL as the constant
// value of the colour attribute (2). The widget toolkit's colour setters forward here.
void OGL_set_current_color(float r, float g, float b, float a);

// The named settings that other parts of the graphics layer read and count in.
UTL_tunable& OGL_blur_max_kernel();       // "blur/max_kernel"
UTL_tunable& OGL_shader_total_shaders();  // "shader/total_shaders"
UTL_tunable& OGL_font_tex_mem();          // "font/tex_mem"
UTL_tunable& OGL_fbo_flush_per_frame();   // "fbo/flush_per_frame"
UTL_tunable& OGL_textures_good_minify();  // "textures/good_minify"
