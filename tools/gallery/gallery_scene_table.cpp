// The table of scenes, apart from the scenes themselves, so that a benchmark can take one scene's
// drawing without the rest.
#include "tools/gallery/gallery_scenes.h"

namespace {

const std::vector<gallery_scene> k_scenes = {{"rects", &gallery_draw_rects},
                                             {"textures", &gallery_draw_textures},
                                             {"blur", &gallery_draw_blur},
                                             {"imageset", &gallery_draw_imageset},
                                             {"text", &gallery_draw_text}};

}  // namespace

const std::vector<gallery_scene>& gallery_scenes() { return k_scenes; }

const gallery_scene* gallery_find_scene(const std::string& name)
{
    for (const gallery_scene& s : k_scenes)
        if (name == s.name) return &s;
    return nullptr;
}
