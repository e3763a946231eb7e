#pragma once
// The start-up's share of the interface colour table: entries 18 to 31, a family of the brand's
// blue, amber, dark and grey, set in a fixed order; entry 23 is then the mean of 19 and 22.
struct OGL_color_table_t;

struct macibm_color_entry {
    int entry;
    unsigned char rgb[3];
};
// The 13 stored entries in the order they are set (23 is derived).
const macibm_color_entry* MACIBM_startup_colors(int* count);

void MACIBM_set_startup_colors(OGL_color_table_t& table);
