#include "tools/gallery/gallery_png.h"

#include "core/OGL/OGL_gl.h"
#include "core/TEX/TEX_png.h"

#include <vector>

bool gallery_write_screenshot(const std::string& path, int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    g_gl.glReadBuffer(GL_BACK);
    g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g_gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // A window shows no alpha; translucent drawing leaves it below 1 in the back buffer.
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    // Both are bottom-up: the writer puts the top row first.
    return TEX_write_png_file(path, width, height, 4, pixels.data());
}
