// The "map" page: the scenery step's screen (the world map over the disk-space line) inside a
// card over the installer's backdrop, with a few regions already installed and a volume of fixed
// size. Run live, a click on the map
// toggles a region and leaves the pointer on it, so `--click X,Y` shows a hovered region.
#include "tools/gallery/gallery_pages.h"

#include "app/Installer-f/map/region_tile_set.h"
#include "app/Installer-f/screens/ins_ui_scenery_picker.h"
#include "app/Installer-f/texts/INS_format.h"
#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/installer/INS_engine_state.h"

#include <cstring>
#include <memory>

namespace {

class map_page : public gui_layout_widget_controller {
public:
    explicit map_page(INS_engine_state& engine) : gui_layout_widget_controller("Map page")
    {
        gui_layout_builder b = STYLE_init_builder(this);
        b.push_container(new gui_unary_container(nullptr, GUI_STYLE_CLIP));
        b.begin_packer_with_background("image_background_screenshot_ins.png", 4, "Map page");
        b.pack_fill();
        b.begin_column(GUI_ALIGN_CENTER, GUI_ALIGN_CENTER, "Centre");
        b.begin_packer("Scenery card");
        b.add_rounded_background(8, 41, 0.9f);
        b.set_packer_padding(20, 16);
        b.pack_top();
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Card header");
        b.set_padding_and_spacing(0, 12, 0, 0, 4);
        b.add_label("Global scenery", STYLE_HEADER_TEXT);
        b.add_label("Click a region to add or remove it; drag to paint several.", 10);
        b.end_container();
        b.pack_fill();
        b.add_wc_placeholder(0);
        b.end_container();
        b.end_container();
        b.end_container();
        b.end_container();
        b.install_root();
        install_child_controller(
            0, new ins_ui_scenery_picker(engine, "You have enough free disk space to install this scenery.",
                                         "You do not have enough free disk space to install this scenery."));
    }
};

// Holds the page's controller while its tree lies under the page.
class map_host : public gui_widget {
public:
    map_host(gui_widget* parent, gui_rect r) : gui_widget(parent, 0)
    {
        // Installed scenery of North America, western Europe and Southeast Asia.
        INS_ensure_region_tiles();
        for (int region : {0, 1, 9, 15})
            for (int n : g_region_tiles[static_cast<std::size_t>(region)].tiles())
                m_engine.m_selected_tiles[n / INS_TILE_LAT_COUNT][n % INS_TILE_LAT_COUNT] = 1;
        INS_set_disk_space_provider(INS_fixed_disk_space(512ull << 30, 143ull << 30));
        m_page = std::make_unique<map_page>(m_engine);
        m_page->update_tree();  // the disk-space line has its text before the card is measured
        set_bounds(r);
        m_page->root_widget()->set_parent(this);
        m_page->root_widget()->layout(r);
    }
    ~map_host() override { m_page.reset(); }
    // The page's controller is not under the gallery's root controller, so its frame update (the
    // map writing the grid, the disk-space line) runs here, before its tree is drawn.
    void draw(OGL_draw_batcher*, const gui_rect&, const gui_rect&) override { m_page->update_tree(); }

private:
    INS_engine_state m_engine;  // the tiles the map shows; it outlives the page
    std::unique_ptr<map_page> m_page;
};

}  // namespace

void gallery_build_map(gui_widget* page, int width, int height)
{
    GUI_install_fonts();
    OGL_draw_batcher& batcher = OGL_batcher();
    if (!batcher.is_ready()) batcher.init(1048576, 16384);
    new map_host(page, {0, 0, width, height});
}
