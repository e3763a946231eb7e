#pragma once
// The drawing traversal of the widget tree, and the pool of off-screen render targets that
// parents use to draw a child into a picture and composite it (transitions, faded windows).
// Main thread only, inside the frame callbacks.
#include "core/GUI/GUI_types.h"

#include <cstddef>

class gui_widget;
class OGL_draw_batcher;
class OGL_fbo;

// Child drawing modes a parent with GUI_STYLE_CHILD_DRAW_MODE answers from child_draw_mode.
enum : int {
    GUI_CHILD_SKIP = 0,
    GUI_CHILD_PLAIN = 1,
    GUI_CHILD_POOL_TARGET = 2,  // drawn into a pool target, then composite_child
    GUI_CHILD_OWN_TARGET = 3,   // drawn into the target child_draw_mode handed back
    GUI_CHILD_WITH_BACKDROP = 4,
};

// Clears through the root controller, then draws its tree clipped to bounds.
void GUI_draw(const gui_rect& bounds, const gui_rect& unused);
void GUI_draw_tree(gui_widget* root, const gui_rect& bounds);
void GUI_draw_widget(OGL_draw_batcher* batcher, gui_widget* w, float alpha, const gui_rect& clip,
                     const gui_rect& scissor);

// A free target, preferring one that last served the same key, then the smallest that fits;
// null when every target is held. The caller sizes it.
OGL_fbo* GUI_fbo_library_acquire(int width, int height, int key);
// Gives a target back; it keeps its textures for a few seconds in case it is wanted again.
void GUI_fbo_library_release(OGL_fbo* target);
// Idle step: releases the textures of targets unused for more than five seconds.
void GUI_fbo_library_purge();
std::size_t GUI_fbo_library_in_use();
// Deletes the pool (with a current context) so a test or shutdown starts clean.
void GUI_fbo_library_reset();

// Draws a target's picture into rect through the batcher, at alpha, with its stored values
// taken as they are (no second colour decode).
void GUI_draw_target(OGL_draw_batcher* batcher, OGL_fbo* target, const gui_rect& rect, float alpha);
// One rectangle as a strip of four (x, y, s, t) vertices, texture 0..1 across it, in the batcher's
// current texture and colour.
void GUI_queue_rect(OGL_draw_batcher* batcher, const gui_rect& r);
// A layout rectangle in the current target's pixels (x0, y0, x1, y1, y up), through the
// projection and viewport in use; so it holds in the main window, a pop-out and a pool target.
void GUI_layout_to_pixels(const gui_rect& r, int out[4]);
// True when the layout rectangle covers the whole viewport of the current target.
bool GUI_covers_viewport(const gui_rect& r);
