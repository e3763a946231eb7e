// Writes every interface image into a folder, and the list that the embedding step reads
// ("name=path" lines).
//   imageset_gen OUT_DIR LIST_FILE [MAP_DATA]
// MAP_DATA is the geography the world map is drawn from (the repository's copy by default).
#include "tools/imageset/imageset_brand.h"
#include "tools/imageset/imageset_catalog.h"
#include "tools/imageset/imageset_map.h"

#include "core/TEX/TEX_png.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s OUT_DIR LIST_FILE [MAP_DATA]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    imageset_set_map_data(argc == 4 ? argv[3] : TALVOR_MAP_DATA);
    std::vector<imageset_image> images = imageset_catalog();
    images.insert(images.end(), imageset_map_catalog().begin(), imageset_map_catalog().end());
    images.insert(images.end(), imageset_brand_catalog().begin(), imageset_brand_catalog().end());
    std::string list;
    for (const imageset_image& im : images) {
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
