#pragma once
// The layer's own matrix stacks (modelview 40 deep, projection 3 deep), the cached viewport,
// the transform-block upload run before draws, and the UI drawing frame and view.
#include "core/OGL/OGL_context.h"

#include <vector>

class OGL_shader_variant;
struct OGL_ubo_field;

void OGL_PushMatrix();
void OGL_PopMatrix();
void glProjPushMatrix();
void glProjPopMatrix();
void OGL_push_both_matrices();
void OGL_pop_both_matrices();
void OGL_LoadIdentity();
void OGL_load_modelview(const double m[16]);
void OGL_load_projection(const double m[16]);
void OGL_set_ortho_projection(float left, float right, float bottom, float top, float near_z, float far_z);
void OGL_Viewport(int x, int y, int width, int height);

void OGL_set_transform_block(OGL_shader_variant* variant, int block_index);
void OGL_upload_transform(GLenum mode, void* argument);
// Fat when uniform buffers, viewport arrays and layers are all available, else skinny.
const std::vector<OGL_ubo_field>& OGL_transform_block_fields();
bool OGL_transform_block_is_fat();

// m = M' + offset: the translation taken out in steps of 4096 along a rigid modelview's axes.
void OGL_split_modelview(const double m[16], double out[16], float offset[3]);
void OGL_apply_depth_remap(double p[16]);
void OGL_remove_depth_remap(double p[16]);

struct OGL_ui_frame_t {
    std::int32_t window_number = -1;
    std::int32_t window_width = 0, window_height = 0;
    float origin_x = 0.0f, origin_y = 0.0f;
    float view_left = 0.0f, view_bottom = 0.0f, view_right = 0.0f, view_top = 0.0f;
    float scale_x = 1.0f, scale_y = 1.0f;
};
extern OGL_ui_frame_t OGL_ui_frame;

struct OGL_ui_view_t {
    double projection[16];
    double modelview[16];
    OGL_ui_view_t();
    void set_ortho(float left, float right, float bottom, float top, float near_z, float far_z);
    void reset_modelview();
};
extern OGL_ui_view_t OGL_ui_view;

void OGL_reset_ui_frame();
