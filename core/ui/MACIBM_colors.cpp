#include "core/ui/MACIBM_colors.h"

#include "core/OGL/OGL_color_table.h"

#include <iterator>

namespace {
// Blue (22, 120, 181) and amber (255, 177, 36) with their hover and pressed shades, the dark
// chrome (43, 29, 4) and the grey (113, 120, 128) with lighter and darker steps, white and two
// pale grounds. 19 and 22 are white and the blue's hover shade, so that 23, their mean, is a
// soft sky blue of the same family.
constexpr macibm_color_entry k_colors[] = {
    {18, {22, 120, 181}},   // primary blue
    {19, {255, 255, 255}},  // white
    {20, {15, 96, 148}},    // blue, pressed
    {21, {255, 177, 36}},   // amber
    {22, {41, 140, 201}},   // blue, hover
    {24, {43, 29, 4}},      // dark
    {25, {113, 120, 128}},  // grey
    {26, {200, 204, 209}},  // light grey
    {27, {214, 140, 14}},   // amber, pressed
    {29, {80, 86, 94}},     // dark grey
    {30, {228, 239, 248}},  // pale blue
    {31, {245, 247, 250}},  // off-white
    {28, {66, 52, 28}},     // dark, raised
};
}  // namespace

const macibm_color_entry* MACIBM_startup_colors(int* count)
{
    if (count) *count = static_cast<int>(std::size(k_colors));
    return k_colors;
}

void MACIBM_set_startup_colors(OGL_color_table_t& table)
{
    for (const macibm_color_entry& c : k_colors)
        OGL_set_color_entry(table, c.entry, c.rgb[0] / 255.0f, c.rgb[1] / 255.0f, c.rgb[2] / 255.0f);
    const float* a = table.entries[19];
    const float* b = table.entries[22];
    OGL_set_color_entry(table, 23, (a[0] + b[0]) / 2.0f, (a[1] + b[1]) / 2.0f, (a[2] + b[2]) / 2.0f);
}
