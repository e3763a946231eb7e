#include "tools/imageset/imageset_brand.h"

namespace {

const paint_color k_blue = paint_rgb(22, 120, 181);
const paint_color k_amber = paint_rgb(255, 177, 36);
const paint_color k_white = paint_rgb(255, 255, 255);

// A blue tile with a climbing paper-plane shape and an amber sun: the product's mark, drawn on
// the pixel grid so that it stays crisp at its natural size.
void paint_logo(paint_canvas& c, const imageset_image& im)
{
    const float w = static_cast<float>(im.width), h = static_cast<float>(im.height);
    const float s = w / 32.0f;
    const paint_box tile{0.5f, 0.5f, w - 0.5f, h - 0.5f};
    paint_round_box(c, tile, 7.0f * s, paint_vertical(paint_shade(k_blue, -0.06f), paint_shade(k_blue, 0.12f), 0, h));
    paint_round_frame(c, tile, 7.0f * s, 1.0f * s, paint_rgb(255, 255, 255, 0.22f));
    paint_disc(c, 9.5f * s, 23.5f * s, 3.0f * s, paint_solid(k_amber));
    // A soft trail behind the plane, then the plane: nose, left tip, fold, tail.
    paint_polyline(c, {5.0f * s, 6.0f * s, 11.0f * s, 9.0f * s}, 1.6f * s, paint_rgb(255, 255, 255, 0.45f));
    const std::vector<float> plane = {26.0f * s, 25.0f * s, 6.5f * s,  15.5f * s,
                                      14.0f * s, 13.5f * s, 14.5f * s, 6.0f * s};
    paint_polygon(c, plane, k_white);
    // The fold line gives the shape its depth.
    paint_polyline(c, {14.0f * s, 13.5f * s, 26.0f * s, 25.0f * s}, 1.0f * s, paint_rgb(22, 120, 181, 0.55f));
}

// A done step: a white check on a blue disc.
void paint_check(paint_canvas& c, const imageset_image& im)
{
    const float w = static_cast<float>(im.width), h = static_cast<float>(im.height);
    const float cx = w * 0.5f, cy = h * 0.5f, s = w / 16.0f;
    paint_disc(c, cx, cy, w * 0.5f - 0.5f,
               paint_vertical(paint_shade(k_blue, -0.04f), paint_shade(k_blue, 0.08f), 0, h));
    paint_polyline(c, {4.4f * s, 8.3f * s, 6.9f * s, 5.8f * s, 11.6f * s, 10.6f * s}, 1.8f * s, k_white);
}

const std::vector<imageset_image> k_brand = {
    {"logo_ins.png", 32, 32, 1, 1, false, paint_logo},
    // The same mark for the window's icon and the desktop's launcher, at the sizes a desktop
    // shows icons at (32 is the one above).
    {"logo_ins_16.png", 16, 16, 1, 1, false, paint_logo},
    {"logo_ins_48.png", 48, 48, 1, 1, false, paint_logo},
    {"logo_ins_64.png", 64, 64, 1, 1, false, paint_logo},
    {"logo_ins_128.png", 128, 128, 1, 1, false, paint_logo},
    {"logo_ins_256.png", 256, 256, 1, 1, false, paint_logo},
    {"icon_check_sm.png", 16, 16, 1, 1, false, paint_check},
};

}  // namespace

const std::vector<imageset_image>& imageset_brand_catalog() { return k_brand; }
