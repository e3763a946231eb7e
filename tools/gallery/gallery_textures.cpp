// The "textures" scene: the built-in textures (white, dither, anti-aliased lines) and one image
// of each file kind (PNG, DXT1 DDS with its mip chain, 24-bit BMP with a transparent key colour),
// made once into a private folder and loaded through the texture manager.
#include "tools/gallery/gallery_scenes.h"

#include "core/OGL/OGL_immediate_draw.h"
#include "core/TEX/TEX_png.h"
#include "core/TEX/tman.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int k_background = 41;
constexpr int k_panel = 42;
constexpr int k_panel_edge = 43;

struct rgb {
    float r, g, b;
};
constexpr rgb k_blue{22, 120, 181};
constexpr rgb k_amber{251, 176, 59};
constexpr rgb k_teal{41, 171, 226};
constexpr rgb k_light{236, 240, 244};

rgb mix(rgb a, rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

void put_le(std::string& s, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// 128 x 128 RGBA: a disc shaded from amber to blue with a soft rim, clear outside.
bool write_sample_png(const std::string& path)
{
    const int n = 128;
    std::vector<unsigned char> px(n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = (x + 0.5f) / n - 0.5f, dy = (y + 0.5f) / n - 0.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Lit from the upper left; past the rim the colour stays the rim's, so filtering
            // at the edge blends towards blue, not towards some other colour.
            const float hx = dx + 0.12f, hy = dy - 0.12f;
            const rgb c = mix(k_amber, k_blue, std::clamp(std::sqrt(hx * hx + hy * hy) / 0.5f, 0.0f, 1.0f));
            const float a = std::clamp((0.46f - d) * n / 2.0f, 0.0f, 1.0f);
            unsigned char* p = &px[(y * n + x) * 4];
            p[0] = static_cast<unsigned char>(c.r);
            p[1] = static_cast<unsigned char>(c.g);
            p[2] = static_cast<unsigned char>(c.b);
            p[3] = static_cast<unsigned char>(a * 255.0f + 0.5f);
        }
    return TEX_write_png_file(path, n, n, 4, px.data());
}

std::uint16_t rgb565(rgb c)
{
    return static_cast<std::uint16_t>((static_cast<int>(c.r) >> 3) << 11 | (static_cast<int>(c.g) >> 2) << 5 |
                                      (static_cast<int>(c.b) >> 3));
}

// One DXT1 level of a diagonal blue-to-teal-to-amber ramp: each block holds the ramp's ends over
// its pixels and picks the nearest of the four palette points.
void dxt1_level(std::string& out, int w, int h)
{
    auto ramp = [](float t) { return t < 0.5f ? mix(k_blue, k_teal, t * 2) : mix(k_teal, k_amber, t * 2 - 1); };
    auto at = [&](int x, int y) { return (x + 0.5f) / w * 0.5f + (y + 0.5f) / h * 0.5f; };
    for (int by = 0; by < std::max(1, (h + 3) / 4); ++by)
        for (int bx = 0; bx < std::max(1, (w + 3) / 4); ++bx) {
            const float lo = at(bx * 4, by * 4), hi = at(std::min(bx * 4 + 3, w - 1), std::min(by * 4 + 3, h - 1));
            std::uint16_t c0 = rgb565(ramp(hi)), c1 = rgb565(ramp(lo));
            std::uint32_t indices = 0;
            if (c0 > c1) {
                static const int k_order[4] = {1, 3, 2, 0};  // nearest palette entry from lo to hi
                for (int py = 0; py < 4; ++py)
                    for (int px = 0; px < 4; ++px) {
                        const int x = std::min(bx * 4 + px, w - 1), y = std::min(by * 4 + py, h - 1);
                        const float t = hi > lo ? (at(x, y) - lo) / (hi - lo) : 0.0f;
                        const int step = std::clamp(static_cast<int>(t * 3.0f + 0.5f), 0, 3);
                        indices |= static_cast<std::uint32_t>(k_order[step]) << (2 * (py * 4 + px));
                    }
            } else {
                c1 = c0;
            }
            put_le(out, c0, 2);
            put_le(out, c1, 2);
            put_le(out, indices, 4);
        }
}

bool write_sample_dds(const std::string& path)
{
    const int n = 64;
    std::string s = "DDS ";
    put_le(s, 124, 4);
    put_le(s, 0x1007 | 0x20000, 4);  // caps, height, width, pixel format; mip count present
    put_le(s, n, 4);
    put_le(s, n, 4);
    s.resize(76, '\0');
    put_le(s, 32, 4);
    put_le(s, 0x4, 4);  // FourCC
    s += "DXT1";
    s.resize(108, '\0');
    put_le(s, 0x1000 | 0x400008, 4);  // texture, complex, mip map
    s.resize(128, '\0');
    for (int w = n;; w /= 2) {
        dxt1_level(s, w, w);
        if (w == 1) break;
    }
    return write_file(path, s);
}

// 64 x 64, 24-bit: an 8-pixel checker of light and teal inside a magenta key frame, which an
// RGBA load turns transparent.
bool write_sample_bmp(const std::string& path)
{
    const int n = 64, row = (3 * n + 3) & ~3;
    std::string s = "BM";
    put_le(s, 54 + row * n, 4);
    put_le(s, 0, 4);
    put_le(s, 54, 4);
    put_le(s, 40, 4);
    put_le(s, n, 4);
    put_le(s, n, 4);
    put_le(s, 1, 2);
    put_le(s, 24, 2);
    s.resize(54, '\0');
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const bool key = x < 8 || y < 8 || x >= n - 8 || y >= n - 8;
            const rgb c = key ? rgb{255, 0, 255} : (((x / 8) + (y / 8)) % 2 ? k_teal : k_light);
            s.push_back(static_cast<char>(static_cast<unsigned char>(c.b)));
            s.push_back(static_cast<char>(static_cast<unsigned char>(c.g)));
            s.push_back(static_cast<char>(static_cast<unsigned char>(c.r)));
        }
        s.resize(54 + static_cast<std::size_t>(row) * (y + 1), '\0');
    }
    return write_file(path, s);
}

struct samples {
    TEX_obj* png = nullptr;
    TEX_obj* dds = nullptr;
    TEX_obj* bmp = nullptr;
};

// Written and loaded on first use; the files go once they are uploaded.
const samples& sample_textures()
{
    static const samples s = [] {
        samples out;
        char folder[] = "/tmp/talvor-gallery-XXXXXX";
        if (!mkdtemp(folder)) return out;
        const std::string dir = folder;
        const std::string png = dir + "/disc.png", dds = dir + "/ramp.dds", bmp = dir + "/checker.bmp";
        tman_class& m = TEX_manager();
        if (write_sample_png(png)) out.png = m.get_by_path(3, 0x1002A02, 2, png, 1);
        if (write_sample_dds(dds)) out.dds = m.get_by_path(3, 0x1000202, 2, dds, 1);
        if (write_sample_bmp(bmp)) out.bmp = m.get_by_path(3, 0x1002C02, 2, bmp, 1);
        std::remove(png.c_str());
        std::remove(dds.c_str());
        std::remove(bmp.c_str());
        rmdir(folder);
        return out;
    }();
    return s;
}

void quad(int ref, int color, float x, float y, float w, float h, float s0 = 0.0f, float t0 = 0.0f, float s1 = 1.0f,
          float t1 = 1.0f)
{
    const float corners[4][4] = {{x, y, s0, t0}, {x, y + h, s0, t1}, {x + w, y + h, s1, t1}, {x + w, y, s1, t0}};
    OGL_draw_textured_quad(ref, color, 1.0f, corners, 1, 1);
}

}  // namespace

void gallery_draw_textures(int width, int height)
{
    const samples& tex = sample_textures();
    OGL_fill_rect(k_background, 1.0f, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));

    // Three columns by two rows of equal tiles, each a panel with its sample centred.
    const float m = 24.0f;
    const float tw = (static_cast<float>(width) - 4.0f * m) / 3.0f;
    const float th = (static_cast<float>(height) - 3.0f * m) / 2.0f;
    const float side = std::min(tw, th) - 2.0f * m;
    auto tile = [&](int col, int row, float& x, float& y) {
        const float px = m + static_cast<float>(col) * (tw + m), py = m + static_cast<float>(1 - row) * (th + m);
        OGL_fill_rect(k_panel, 1.0f, px, py, tw, th);
        OGL_frame_rect(k_panel_edge, 1.0f, px, py, tw - 1.0f, th - 1.0f);
        x = px + (tw - side) / 2.0f;
        y = py + (th - side) / 2.0f;
    };
    float x, y;

    // White texture: swatches of table colours through "white.png".
    tile(0, 0, x, y);
    const int swatches[4] = {49, 51, 50, 52};
    const float half = (side - m / 2.0f) / 2.0f;
    for (int i = 0; i < 4; ++i)
        quad(3, swatches[i], x + static_cast<float>(i % 2) * (half + m / 2.0f),
             y + static_cast<float>(i / 2) * (half + m / 2.0f), half, half);

    // Ordered dither: the 8 x 8 matrix repeated 3 x 3 over a light card, texel for texel sharp.
    tile(1, 0, x, y);
    OGL_fill_rect(0, 1.0f, x, y, side, side);
    quad(8, 0, x, y, side, side, 0.0f, 0.0f, 3.0f, 3.0f);

    // Anti-aliased lines: the whole 2 x 1 texture, soft disc and hard square, in white and blue;
    // half a texel in from the edges, so the repeat wrap brings in nothing of the far side.
    tile(2, 0, x, y);
    const float s0 = 0.5f / 256.0f, t0 = 0.5f / 128.0f;
    quad(7, 0, x, y + side / 2.0f + m / 4.0f, side, side / 2.0f - m / 4.0f, s0, t0, 1.0f - s0, 1.0f - t0);
    quad(7, 37, x, y, side, side / 2.0f - m / 4.0f, s0, t0, 1.0f - s0, 1.0f - t0);

    // Files: PNG with alpha, DXT1 DDS, BMP with its key colour cut out.
    const TEX_obj* files[3] = {tex.png, tex.dds, tex.bmp};
    for (int i = 0; i < 3; ++i) {
        tile(i, 1, x, y);
        if (files[i]) quad(files[i]->m_ref, 0, x, y, side, side);
    }
}
