// Writes every interface image into a folder, and the list that the embedding step reads
// ("name=path" lines).
//   imageset_gen OUT_DIR LIST_FILE
#include "tools/imageset/imageset_catalog.h"

#include "core/TEX/TEX_png.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR LIST_FILE\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::string list;
    for (const imageset_image& im : imageset_catalog()) {
        paint_canvas canvas(im.width, im.height);
        im.paint(canvas, im);
        const std::string path = dir + "/" + im.name;
        const int channels = im.opaque ? 3 : 4;
        const std::vector<unsigned char> bytes = canvas.bytes(channels);
        if (!TEX_write_png_file(path, im.width, im.height, channels, bytes.data())) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        list += std::string(im.name) + "=" + path + "\n";
    }
    std::FILE* f = std::fopen(argv[2], "w");
    if (!f || std::fputs(list.c_str(), f) < 0 || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
