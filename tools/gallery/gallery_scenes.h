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
const gallery_scene* gallery_find_scene(const std::string& name);

// A field of `count` filled rectangles, `count` outlined ones and `count` lines over the window
// (the load of the rectangle benchmark).
void gallery_draw_rect_field(int count, int width, int height);
