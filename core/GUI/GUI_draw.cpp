// Drawing traversal: decorators behind, the widget, children from last to first (so child 0 is
// on top), decorators in front. Off-screen children are drawn into a pool target in their own
// coordinates and handed to the parent to composite.
#include "core/GUI/GUI_draw.h"

#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_fbo.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_transform.h"
#include "core/TEX/TEX_obj.h"
#include "core/thread/UTL_clock.h"
#include "core/types/UTL_log.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int k_pool_size = 7;
constexpr double k_keep_seconds = 5.0;
constexpr int k_pool_key = 3;
constexpr GLenum k_srgb_decode = 0x8A48;  // texture parameter: decode sRGB texels when sampled
constexpr GLint k_skip_decode = 0x8A4A;

struct pool_entry {
    std::unique_ptr<OGL_fbo> target;
    int key = 0;
    bool in_use = false;
    double last_used = -1.0;
};

struct fbo_pool {
    std::vector<pool_entry> entries;
    bool exhausted_reported = false;
};

fbo_pool& pool()
{
    static fbo_pool p;
    return p;
}

long area(const OGL_fbo& t) { return static_cast<long>(t.m_width) * t.m_height; }
bool fits(const OGL_fbo& t, int w, int h) { return t.m_width >= w && t.m_height >= h; }

void set_clip(OGL_draw_batcher* b, const gui_rect& q)
{
    b->set_clip(static_cast<float>(q.left), static_cast<float>(q.bottom), static_cast<float>(std::max(0, q.width())),
                static_cast<float>(std::max(0, q.height())));
}

void draw_offscreen(OGL_draw_batcher* b, gui_widget* parent, int index, gui_widget* child, int mode, OGL_fbo* own,
                    const gui_rect& r, float alpha, const gui_rect& v, const gui_rect& q)
{
    b->flush_and_reset();
    const float scale = GUI_env().ui_scale();
    const int width = static_cast<int>(static_cast<float>(r.right - r.left) * scale);
    const int height = static_cast<int>(static_cast<float>(r.top - r.bottom) * scale);
    // Nothing to composite (a window fading from or to no size, a child under one pixel at a
    // small scale); a target of no size would be an incomplete framebuffer.
    if (width <= 0 || height <= 0) return;
    OGL_fbo* t = mode == GUI_CHILD_OWN_TARGET ? own : GUI_fbo_library_acquire(width, height, k_pool_key);
    if (!t) {
        // Deeper than the pool (or no target handed back): the child still shows, only without
        // its composite effect. Said once per run so a deep tree does not flood the log.
        if (!pool().exhausted_reported) {
            pool().exhausted_reported = true;
            UTL_log(UTL_LOG_WARNING, "GUI", "No off-screen target free for %s; drawing it directly",
                    GUI_class_name(*child).c_str());
        }
        GUI_draw_widget(b, child, alpha, v, q);
        return;
    }
    t->set_size(width, height, 1);
    if (!t->begin_draw()) {
        if (mode == GUI_CHILD_POOL_TARGET) GUI_fbo_library_release(t);
        GUI_draw_widget(b, child, alpha, v, q);
        return;
    }

    OGL_push_blend_family();
    OGL_set_blend_family(OGL_FAMILY_SEPARATE_ALPHA);
    OGL_context* gl = OGL_current_context();
    int viewport[4];
    std::copy(gl->viewport[0], gl->viewport[0] + 4, viewport);

    // Widgets draw in painter's order at one depth; a depth test here would only drop
    // overlapping siblings.
    OGL_set_depth_state(gl, 0, 0);
    g_gl.glClearColor(0, 0, 0, 0);
    OGL_disable_scissor();
    // Stencil with depth: one fast clear (see GUI_clear_window_area).
    g_gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    OGL_Viewport(0, 0, width, height);
    // Saved here rather than on the GL projection stack: that stack is only three deep and
    // off-screen children nest as deep as the pool.
    double projection[16];
    std::copy(gl->projections[0], gl->projections[0] + 16, projection);
    OGL_set_ortho_projection(static_cast<float>(r.left), static_cast<float>(r.right), static_cast<float>(r.bottom),
                             static_cast<float>(r.top), -1, 1);
    b->reset_color();
    set_clip(b, q);

    GUI_draw_widget(b, child, alpha, v, q);

    b->flush_and_reset();
    OGL_load_projection(projection);
    t->end_draw();
    OGL_pop_blend_family();
    OGL_Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);

    OGL_set_scissor_rect(static_cast<float>(q.left), static_cast<float>(q.bottom),
                         static_cast<float>(std::max(0, q.width())), static_cast<float>(std::max(0, q.height())));
    parent->composite_child(index, child, t, gui_rect{0, 0, 1, 1}, r);
    if (mode == GUI_CHILD_POOL_TARGET) GUI_fbo_library_release(t);
    b->reset_color();
}

}  // namespace

void GUI_draw(const gui_rect& bounds, const gui_rect&)
{
    gui_widget_controller* c = GUI_get_root_controller();
    if (!c) return;
    GUI_begin_focus_ring_frame();
    c->clear_background();
    GUI_draw_tree(c->root_widget(), bounds);
}

void GUI_draw_tree(gui_widget* root, const gui_rect& bounds)
{
    OGL_draw_batcher& b = OGL_batcher();
    b.reset_color();
    if (root) GUI_draw_widget(&b, root, 1.0f, bounds, bounds);
    b.clear_clip();
    b.flush_and_reset();
}

void GUI_draw_widget(OGL_draw_batcher* b, gui_widget* w, float alpha, const gui_rect& clip, const gui_rect& scissor)
{
    if (w->alpha() <= 0.0f) return;
    const gui_rect rect = w->get_bounds();
    const gui_rect v = GUI_intersect(rect, clip);
    if (!v.is_empty()) {
        const gui_rect q = (w->style() & GUI_STYLE_CLIP) ? GUI_intersect(scissor, rect) : scissor;
        set_clip(b, q);
        const float a = alpha * w->alpha();
        for (const auto& d : w->decorators()) d->draw_behind(b, a, rect, v);
        w->draw(b, rect, v);
        // Copy: drawing may not change the list, but a child must not be skipped if it does.
        const std::vector<gui_widget*> kids = w->children();
        for (int i = static_cast<int>(kids.size()) - 1; i >= 0; --i) {
            gui_widget* k = kids[static_cast<std::size_t>(i)];
            int mode = GUI_CHILD_PLAIN;
            gui_rect r = k->get_bounds();
            OGL_fbo* t = nullptr;
            if (w->style() & GUI_STYLE_CHILD_DRAW_MODE) mode = w->child_draw_mode(i, k, r, t);
            if (mode == GUI_CHILD_POOL_TARGET || mode == GUI_CHILD_OWN_TARGET) {
                draw_offscreen(b, w, i, k, mode, t, r, a, v, q);
                continue;
            }
            if (mode < GUI_CHILD_PLAIN || mode > GUI_CHILD_WITH_BACKDROP) continue;
            if (mode == GUI_CHILD_WITH_BACKDROP) w->draw_child_backdrop(b, i, k, r);
            GUI_draw_widget(b, k, a, v, q);
            if (mode == GUI_CHILD_WITH_BACKDROP) w->after_child(b, i, k, r);
            if (w->style() & GUI_STYLE_FLUSH_CHILDREN) b->flush();
        }
        for (const auto& d : w->decorators()) d->draw_in_front(b, a, rect, v);
    }
    set_clip(b, scissor);
}

OGL_fbo* GUI_fbo_library_acquire(int w, int h, int key)
{
    fbo_pool& p = pool();
    if (p.entries.empty()) {
        p.entries.resize(k_pool_size);
        for (pool_entry& e : p.entries)
            e.target = std::make_unique<OGL_fbo>(OGL_fbo_library_format, OGL_fbo_own_depth, 0, 0, 1, "library fbo");
    }
    pool_entry* c = nullptr;
    for (pool_entry& e : p.entries) {
        if (e.in_use) continue;
        if (!c) {
            c = &e;
            continue;
        }
        const bool e_key = e.key == key, c_key = c->key == key;
        if (e_key != c_key) {
            if (e_key) c = &e;
            continue;
        }
        const OGL_fbo& et = *e.target;
        const OGL_fbo& ct = *c->target;
        if ((fits(et, w, h) && (area(et) < area(ct) || !fits(ct, w, h))) || (area(et) > 0 && area(ct) == 0)) c = &e;
    }
    if (!c) return nullptr;
    c->in_use = true;
    c->key = key;
    return c->target.get();
}

void GUI_fbo_library_release(OGL_fbo* target)
{
    for (pool_entry& e : pool().entries)
        if (e.target.get() == target) {
            e.in_use = false;
            e.last_used = GUI_env().elapsed_real_time();
        }
}

void GUI_fbo_library_purge()
{
    UTL_scope_timer timer("nuke fbo library", 500);
    const double now = GUI_env().elapsed_real_time();
    for (pool_entry& e : pool().entries) {
        if (e.in_use || e.last_used == -1.0) continue;
        if (now - e.last_used > k_keep_seconds) {
            e.target->release_textures();
            e.last_used = -1.0;
            e.key = 0;
            e.target->set_size(0, 0, 1);
        }
    }
}

std::size_t GUI_fbo_library_in_use()
{
    return static_cast<std::size_t>(
        std::count_if(pool().entries.begin(), pool().entries.end(), [](const pool_entry& e) { return e.in_use; }));
}

void GUI_fbo_library_reset() { pool() = fbo_pool{}; }

void GUI_draw_target(OGL_draw_batcher* b, OGL_fbo* target, const gui_rect& r, float alpha)
{
    if (!target || !target->m_color) return;
    // The target stores sRGB-encoded texels in an sRGB texture; the shader decodes textures
    // itself, so the sampler must hand the stored values over untouched.
    b->flush_and_reset();
    target->m_color->bind(0);
    g_gl.glTexParameteri(GL_TEXTURE_2D, k_srgb_decode, k_skip_decode);
    b->set_texture(target->m_color);
    b->set_color(1, 1, 1, alpha);
    GUI_queue_rect(b, r);
}

void GUI_layout_to_pixels(const gui_rect& r, int out[4])
{
    OGL_context* gl = OGL_current_context();
    if (!gl) {
        out[0] = r.left, out[1] = r.bottom, out[2] = r.right, out[3] = r.top;
        return;
    }
    const double* p = gl->projections[0];
    const std::int32_t* v = gl->viewport[0];
    auto x = [&](double lx) { return static_cast<int>(std::lround(v[0] + (p[0] * lx + p[12] + 1) * 0.5 * v[2])); };
    auto y = [&](double ly) { return static_cast<int>(std::lround(v[1] + (p[5] * ly + p[13] + 1) * 0.5 * v[3])); };
    out[0] = x(r.left), out[1] = y(r.bottom), out[2] = x(r.right), out[3] = y(r.top);
    if (out[0] > out[2]) std::swap(out[0], out[2]);
    if (out[1] > out[3]) std::swap(out[1], out[3]);
}

bool GUI_covers_viewport(const gui_rect& r)
{
    OGL_context* gl = OGL_current_context();
    if (!gl) return false;
    int px[4];
    GUI_layout_to_pixels(r, px);
    const std::int32_t* v = gl->viewport[0];
    return px[0] <= v[0] && px[1] <= v[1] && px[2] >= v[0] + v[2] && px[3] >= v[1] + v[3];
}

void GUI_queue_rect(OGL_draw_batcher* b, const gui_rect& r)
{
    float* v = b->reserve_vertices(GL_TRIANGLE_STRIP, 4);
    if (!v) return;
    const float l = static_cast<float>(r.left), bo = static_cast<float>(r.bottom);
    const float ri = static_cast<float>(r.right), t = static_cast<float>(r.top);
    const float q[16] = {l, bo, 0, 0, l, t, 0, 1, ri, bo, 1, 0, ri, t, 1, 1};
    std::copy(q, q + 16, v);
}
