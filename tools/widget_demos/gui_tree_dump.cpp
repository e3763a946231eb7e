// Prints a demo tree built with the layout builder: each widget's describe text and rectangle.
//   gui_tree_dump --list
//   gui_tree_dump --demo NAME [--value V]
#include "tools/widget_demos/gui_demo_trees.h"

#include "core/GUI/GUI_controller.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: gui_tree_dump --list | --demo NAME [--value V]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string name;
    // Used when "--value" is not given. A later "--value" or "--demo" replaces an earlier one.
    float value = 1.0f;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--list")) {
            for (const gui_demo& d : GUI_demo_list()) std::printf("%-16s %s\n", d.name.c_str(), d.about.c_str());
            return 0;
        }
        // The i + 1 < argc test keeps ++i inside argv, so a "--demo" or "--value" with nothing
        // after it ends in usage() just like an unknown word.
        if (!std::strcmp(argv[i], "--demo") && i + 1 < argc) name = argv[++i];
        else if (!std::strcmp(argv[i], "--value") && i + 1 < argc) value = std::strtof(argv[++i], nullptr);
        else return usage();
    }
    if (name.empty()) return usage();
    int frames = 0;
    auto controller = GUI_build_demo(name, value, &frames);
    if (!controller) {
        std::fprintf(stderr, "gui_tree_dump: no demo named \"%s\" (try --list)\n", name.c_str());
        return 2;
    }
    std::printf("%s", GUI_dump_tree(controller->root_widget()).c_str());
    std::printf("(laid out in %d frame%s)\n", frames, frames == 1 ? "" : "s");
    // GUI_build_demo made this controller the root. It is unset here while the object still
    // exists, because the unique_ptr destroys it when main returns.
    GUI_set_root_controller(nullptr, 0);
    return 0;
}
