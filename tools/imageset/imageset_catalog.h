#pragma once
// Every interface image the toolkit and the installer ask for by name, with its size and cell
// grid, and the code that paints it. Cells are counted from the bottom-left, as the toolkit
// cuts them.
#include "tools/imageset/imageset_paint.h"

#include <vector>

struct imageset_image {
    const char* name;
    int width, height;
    int cols, rows;
    bool opaque;  // written as RGB
    void (*paint)(paint_canvas& canvas, const imageset_image& image);
};

const std::vector<imageset_image>& imageset_catalog();
