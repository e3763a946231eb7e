#pragma once
// The world map: draws the regions tinted by their selection and the hover, finds the region
// under the mouse from the regions' alpha masks, and toggles regions on a click or a drag. It is
// a Tab stop too: with the focus, its ring shows around it, the region in focus shows as the
// hovered one does, the arrows move among the regions (Right and Down to the next, Left and Up to
// the previous, Home and End to the first and last) and Space toggles the one in focus.
//
// The map is a 540 x 210 picture centred in the widget; the hit test, the backdrop, the region
// tints and the coastlines all use that one rectangle, so what is drawn is what is hit.
#include "app/Installer-f/map/INS_region_table.h"
#include "core/GUI/GUI_widget.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// Region number to "selected"; a region read without an entry gets one, false.
using INS_region_selection = std::map<int, bool>;

class scenery_picker_widget : public gui_widget {
public:
    // Reads the 21 region masks from the resources; a region whose image cannot be read (or has
    // another size than the map's) gets no mask and can be neither hovered nor clicked.
    scenery_picker_widget(std::int32_t id, gui_widget* parent, INS_region_selection* selection);

    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    gui_mouse_result mouse_down(float x, float y, std::int32_t button, std::int32_t click_count) override;
    gui_mouse_result mouse_drag(float x, float y, std::int32_t button) override;
    void mouse_up(float x, float y, std::int32_t button) override;
    void mouse_cancel(std::int32_t button) override;
    void mouse_move(float x, float y) override;
    bool accepts_focus() const override { return !m_masks.empty(); }
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;
    void measure_width(std::int32_t& out) override { out = INS_MAP_WIDTH; }
    void measure_height(std::int32_t width, std::int32_t& out) override { out = INS_MAP_HEIGHT; }

    // Region 0..20 under a point in window coordinates, or 21 for none. The point is matched
    // against growing windows (0, 8, 16, 24 px) so that a click just beside a small island
    // still finds it; the most covered region wins, the lower number on a tie.
    int get_hovered_region(float x, float y);
    // The selection from the snapshot, the press point and the drag point.
    void apply_drag();

    // Called after every change the widget makes to the selection (the owner writes it into the
    // tile grid and recomputes the totals in the same frame).
    void set_change_listener(std::function<void()> listener) { m_changed = std::move(listener); }
    // A mask of 210 rows of 540 values, bottom row first (tests).
    void set_mask(int region, std::vector<std::uint16_t> mask);
    void clear_masks() { m_masks.clear(); }
    // The region's mask, or null when its image could not be read.
    const std::vector<std::uint16_t>* mask(int region) const
    {
        auto it = m_masks.find(region);
        return it == m_masks.end() ? nullptr : &it->second;
    }

    int hovered_region() const { return m_hovered_region; }
    // The region the keys work on (one with a mask).
    int focused_region() const { return m_focused_region; }
    bool is_dragging() const { return m_dragging; }

private:
    // The map's lower-left corner, centred in the widget, and its scale: 1, less when the
    // widget is smaller than the map, and up to 2 when it has room for at least 1.5 times the map. Drawing and the hit test both go through it, so a click
    // always lands on the region drawn under it.
    void map_origin(float& x, float& y, float& scale) const;
    void notify_change();

    std::map<int, std::vector<std::uint16_t>> m_masks;
    INS_region_selection* m_selection;  // the owner's
    int m_hovered_region = INS_REGION_NONE;
    int m_focused_region = INS_REGION_NONE;  // the first region with a mask once there is one
    float m_press_x = -1, m_press_y = -1;
    bool m_dragging = false;
    float m_drag_x = -1, m_drag_y = -1;
    INS_region_selection m_snapshot;
    std::function<void()> m_changed;
};
