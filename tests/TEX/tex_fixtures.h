#pragma once
// Small image files built in memory for the reader tests and the fuzz corpora.
#include "core/files/xmap.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tex_fixture {

struct png_spec {
    int width = 1;
    int height = 1;
    int color_type = 2;  // libpng colour type
    int bit_depth = 8;
    bool interlace = false;
    std::vector<std::uint8_t> rows;     // top row first, packed as libpng expects
    std::vector<std::uint8_t> palette;  // RGB triples
    std::vector<std::uint8_t> trns;     // palette alphas
    std::vector<std::pair<std::string, std::string>> texts;
    double gamma = 0;  // 0: no gAMA chunk
};
std::string make_png(const png_spec& spec);

// A 24-bit BMP (or other depth / compression in the header only); rows bottom-up, BGR.
std::string make_bmp(int width, int height, const std::vector<std::uint8_t>& bgr_rows_bottom_up, int bits = 24,
                     int compression = 0);

// A DDS header (FourCC or RGB flags) followed by the given payload.
std::string make_dds(int width, int height, const char* fourcc, std::uint32_t pf_flags, bool mips,
                     const std::string& payload);

// A reader over bytes held by the caller (no file behind it).
inline void point_reader(xmap_reader& r, const std::string& bytes, const std::string& name = "test.img")
{
    r.m_path = name;
    r.m_begin = r.m_cursor = bytes.data();
    r.m_end = bytes.data() + bytes.size();
}

}  // namespace tex_fixture
