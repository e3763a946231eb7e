/*
 * Builds small named widget trees, runs their layout and writes the resulting bounds as text. A
 * table pairs each name with a description and a function that fills a layout builder and returns
 * the bounds to lay out in. GUI_demo_list hands out the names and descriptions, and GUI_build_demo
 * runs the chosen function under a new controller and steps frames until the layout settles. The
 * caller owns the returned controller and can pass its root widget to GUI_dump_tree.
 */
#include "tools/widget_demos/gui_demo_trees.h"

#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_widget.h"

#include <cstdio>
#include <functional>
#include <map>

namespace {

class demo_controller : public gui_layout_widget_controller {
public:
    demo_controller(const std::string& name, float value) : gui_layout_widget_controller(name), m_value(value) {}
    // Id 7 is the one that the "switcher" demo gives to add_switcher, so the value passed to
    // GUI_build_demo picks the page there. Other ids get a constant.
    float get_value(std::int32_t id) override { return id == 7 ? m_value : 1.0f; }

private:
    float m_value;
};

gui_spacer* box(std::int32_t w, std::int32_t h) { return new gui_spacer(nullptr, w, h); }

using build_fn = std::function<gui_rect(gui_layout_builder&)>;

// build is run with a builder that is already tied to a controller. It must close each container
// it begins and return the bounds for the whole tree.
struct demo_entry {
    std::string about;
    build_fn build;
};

// A row of 300 with children 50 and 70 wide and spacing 10, aligned or weighted.
gui_rect two_children(gui_layout_builder& b, std::int32_t align, float w1, float w2)
{
    b.begin_row_plain(align, GUI_ALIGN_TOP, "two children");
    b.set_padding_and_spacing(0, 0, 0, 0, 10);
    // Set directly before the widget it belongs to, and again for the second one. The children and
    // spacing need 50 + 10 + 70 = 130 of the 300, so without weights 170 are left over for the
    // alignment to place.
    b.set_next_weight(w1);
    b.add_widget(box(50, 20));
    b.set_next_weight(w2);
    b.add_widget(box(70, 20));
    b.end_container();
    return {0, 0, 300, 20};
}

const std::map<std::string, demo_entry>& demos()
{
    // Built on the first call and kept, so the iterators and references taken from it stay valid.
    // The map sorts by name, which also sets the order of GUI_demo_list.
    static const std::map<std::string, demo_entry> table = {
        {"row_left",
         {"row 300 wide, children 50 and 70, spacing 10, left",
          [](gui_layout_builder& b) { return two_children(b, GUI_ALIGN_LEFT, 0, 0); }}},
        {"row_right",
         {"the same row aligned right", [](gui_layout_builder& b) { return two_children(b, GUI_ALIGN_RIGHT, 0, 0); }}},
        {"row_center",
         {"the same row centred", [](gui_layout_builder& b) { return two_children(b, GUI_ALIGN_CENTER, 0, 0); }}},
        {"row_weights",
         {"the same row with weights 1 and 2: the last pixel stays empty",
          [](gui_layout_builder& b) { return two_children(b, GUI_ALIGN_LEFT, 1, 2); }}},
        {"weighted_thirds",
         {"weighted row 301 wide, three children of weight 1",
          [](gui_layout_builder& b) {
              b.begin_weighted_row(GUI_ALIGN_FILL, "thirds");
              for (int i = 0; i < 3; ++i) b.add_flexible_spacer();
              b.end_container();
              // 301 is 3 * 100 + 1, so equal shares cannot fill the width in whole pixels.
              return gui_rect{0, 0, 301, 10};
          }}},
        {"column_bottom",
         {"column, children 20 and 30 high, spacing 5, bottom, inner height 100",
          [](gui_layout_builder& b) {
              b.begin_column(GUI_ALIGN_LEFT, GUI_ALIGN_BOTTOM, "bottom column");
              b.set_padding_and_spacing(0, 0, 0, 0, 5);
              b.add_widget(box(40, 20));
              b.add_widget(box(40, 30));
              b.end_container();
              // The content needs 20 + 5 + 30 = 55 of the 100, which leaves 45 for the bottom
              // alignment to show.
              return gui_rect{0, 0, 40, 100};
          }}},
        {"packer",
         {"packer 200 x 100: top 20 high, left 30 wide, fill",
          [](gui_layout_builder& b) {
              // Each side is chosen just before its widget, and the order counts: the top strip
              // takes 20 of the height, the left one 30 of the width in what remains, and the fill
              // gets 170 x 80.
              b.begin_packer("sides");
              b.pack_top();
              b.add_widget(box(10, 20));
              b.pack_left();
              b.add_widget(box(30, 10));
              b.pack_fill();
              b.add_flexible_spacer();
              b.end_container();
              return gui_rect{0, 0, 200, 100};
          }}},
        {"switcher",
         {"switcher 100 wide over pages 1, 2 and 3, page from --value",
          [](gui_layout_builder& b) {
              b.begin_packer("switcher host");
              b.add_switcher(7);
              for (int page = 1; page <= 3; ++page) {
                  b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "page");
                  // Gives the column just begun its page number as id, so that the pages can be
                  // told apart by the values 1 to 3.
                  b.set_last_id(page);
                  b.add_widget(box(60, 30));
                  b.end_container();
              }
              // Two ends are needed: the pages were closed in the loop, so the first closes the
              // switcher and the second the packer around it.
              b.end_container();
              b.end_container();
              return gui_rect{0, 0, 100, 50};
          }}},
        {"dialog",
         {"a small dialog frame: header, content, bottom row of two buttons",
          [](gui_layout_builder& b) {
              b.begin_packer("Popup WC inner packer");
              b.set_packer_padding(16, 8);
              b.pack_top();
              b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Block header");
              b.add_widget(box(120, 18));
              b.add_vertical_gap(8);
              b.end_container();
              b.pack_bottom();
              b.begin_row_with_padding(GUI_ALIGN_RIGHT, GUI_ALIGN_CENTER, 0, 0, 0, 0, 8, "Bottom of screen packer");
              b.add_widget(box(60, 24));
              b.add_widget(box(80, 24));
              b.end_container();
              // The fill comes after the top and bottom blocks, so that it takes the space those
              // two leave.
              b.pack_fill();
              b.begin_row(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "content");
              b.add_widget(box(100, 40));
              b.add_widget(box(50, 40));
              b.end_container();
              b.end_container();
              return gui_rect{0, 0, 400, 200};
          }}},
    };
    return table;
}

// Writes the widget before its children, indented two blanks per level. The text from describe()
// is joined as a string, so the fixed buffer has to hold nothing but the four numbers.
void dump(const gui_widget* w, int depth, std::string& out)
{
    const gui_rect r = w->get_bounds();
    char buf[128];
    std::snprintf(buf, sizeof buf, "  x %d \u2026 %d, y %d \u2026 %d\n", r.left, r.right, r.bottom, r.top);
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + w->describe() + buf;
    for (const gui_widget* c : w->children()) dump(c, depth + 1, out);
}

}  // namespace

const std::vector<gui_demo>& GUI_demo_list()
{
    static const std::vector<gui_demo> list = [] {
        std::vector<gui_demo> v;
        for (const auto& [name, entry] : demos()) v.push_back({name, entry.about});
        return v;
    }();
    return list;
}

// An unknown name gives null and leaves frames_used untouched.
std::unique_ptr<gui_widget_controller> GUI_build_demo(const std::string& name, float value, int* frames_used)
{
    auto it = demos().find(name);
    if (it == demos().end()) return nullptr;
    auto controller = std::make_unique<demo_controller>(name, value);
    gui_layout_builder b(controller.get(), &GUI_installer_style_table(), 1.0f);
    const gui_rect bounds = it->second.build(b);
    b.install_root();
    // The frame calls below take no controller, so this one has to be made the root first, with
    // its widget tree already installed.
    GUI_set_root_controller(controller.get(), 0);
    int frames = 0;
    // Runs at least one frame and repeats while the root still reports layout work for itself or a
    // descendant. The limit of 10 ends a layout that never settles, so a count of 10 does not
    // prove that it did.
    do {
        GUI_update_frame(bounds);
        GUI_idle();
        ++frames;
    } while ((controller->root_widget()->dirty() & (GUI_DIRTY_LAYOUT | GUI_DIRTY_DESCENDANT)) && frames < 10);
    if (frames_used) *frames_used = frames;
    return controller;
}

// A null root gives an empty string.
std::string GUI_dump_tree(const gui_widget* root)
{
    std::string out;
    if (root) dump(root, 0, out);
    return out;
}
