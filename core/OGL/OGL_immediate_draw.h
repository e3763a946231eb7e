#pragma once
// Fixed-function style drawing on shaders: Begin/Vertex/End over the immediate buffer, the
// legacy-state switches as variants of "legacy.glsl", and the small rectangle and line helpers
// of the user interface.
#include "core/OGL/OGL_gl.h"

#include <cstdint>

class OGL_shader;

// Indices of a closed primitive of n vertices starting at vertex c; returns how many were
// written (room for 3n is enough). Modes above 8 produce none.
int OGL_primitive_indices(GLenum mode, int n, std::uint32_t c, std::uint32_t* out);

void OGL_Begin(GLenum mode);
void OGL_Vertex2f(float x, float y);
void OGL_append_vertex();
// Closes the primitive and queues it; queued primitives are drawn together at the next state
// change (shader, blending, depth, scissor, transform, viewport, layout) or frame end.
void OGL_End();
// Draws what is queued.
void OGL_flush_immediate();
// True while a primitive is open.
bool OGL_primitive_open();

// (fog off, texture units, unlit, alpha mode, no depth test, no depth writes); a 1 in the first,
// third and last two means the feature is off. Alpha modes: 0 none, 1 blend, 2 alpha test,
// 3 blend and alpha test, 4 the stricter alpha test.
void OGL_set_graphics_state(int fog_off, int texture_units, int unlit, int alpha_mode, int no_depth_test,
                            int no_depth_writes);
// The variant the arguments select, with the current target.
std::uint64_t OGL_legacy_variant_index(int fog_off, int texture_units, int unlit, int alpha_mode);
// The 2D state's variant (fog off, unlit, blended) with 0 or 1 texture units; blending and depth
// stay as they are.
void OGL_use_2d_variant(int texture_units);
// The legacy shader, made on first use; dropped so that the next use makes it again (tests).
OGL_shader& OGL_legacy_shader();
void OGL_destroy_legacy_shader();

// Colour-table colour with an alpha, as the current colour.
void OGL_set_color_index(int index, float alpha);
void OGL_fill_rect(int color_index, float alpha, float x, float y, float width, float height);
void OGL_frame_rect(int color_index, float alpha, float x, float y, float width, float height);
void OGL_draw_line(int color_index, float alpha, float x1, float y1, float x2, float y2);
void OGL_fill_rect_corners(float x1, float y1, float x2, float y2, float alpha);

// A quad of the texture at a manager reference (none when 0 or below) in a colour-table colour;
// each corner is x, y, s, t, clockwise from the lower left. The state is (1, units, 1,
// alpha mode, 1, 1).
void OGL_draw_textured_quad(int ref, int color_index, float alpha, const float corners[4][4], int texture_units,
                            int alpha_mode);

// The anti-aliased-line texture at a manager reference: 256 x 128 with 9 levels, a soft disc in
// the left square and a hard square in the right one, white with the coverage as alpha.
void OGL_make_aa_lines_texture(int ref);
// Lets the texture manager's start-up make it (reference 7).
void OGL_register_aa_lines_maker();
