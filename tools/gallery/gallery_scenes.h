#pragma once
// The gallery's scenes: each draws one still picture into a window of the given size through
// the graphics layer. Later issues add their own.
#include <string>
#include <vector>

struct gallery_scene {
    const char* name;
    void (*draw)(int width, int height);
};

const std::vector<gallery_scene>& gallery_scenes();
// Frosted-glass panels over striped artwork.
void gallery_draw_blur(int width, int height);
const gallery_scene* gallery_find_scene(const std::string& name);

// Swatches, outlines and lines in the colour table's colours (the "rects" scene).
void gallery_draw_rects(int width, int height);

// A field of `count` filled rectangles, `count` outlined ones and `count` lines over the window
// (the load of the rectangle benchmark).
void gallery_draw_rect_field(int count, int width, int height);

// White, dither and anti-aliased-line quads and one PNG, DDS and BMP image (gallery_textures.cpp).
void gallery_draw_textures(int width, int height);

// Every interface image: strips row by row, nine-slices at several sizes, palette, cursors
// (gallery_imageset.cpp).
void gallery_draw_imageset(int width, int height);
// The face and size of each of the 16 font types, as the scenes that show them label them
// (gallery_text_scene.cpp).
extern const char* const gallery_font_type_names[16];
// The "text" scene through the 2D batcher (gallery_text_scene.cpp).
void gallery_draw_text(int width, int height);
