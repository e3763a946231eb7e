#include "app/Installer-f/map/scenery_picker_widget.h"

#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_types.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/TEX/TEX_png.h"
#include "core/files/xmap.h"
#include "core/thread/UTL_clock.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace {

constexpr int k_tint_selected = 34;
constexpr int k_tint_hover = 35;
constexpr int k_tint_hover_selected = 37;
constexpr int k_backdrop = 40;
constexpr int k_lines = 56;
constexpr const char* k_bounds_image = "ins_map_political_bounds.png";
// Scales of a map in a widget larger than itself: none below 1.5, at most 2.
constexpr float k_grow_from = 1.5f, k_grow_to = 2.0f;
constexpr std::size_t k_mask_values = static_cast<std::size_t>(INS_MAP_WIDTH) * INS_MAP_HEIGHT;

bool read_mask(const char* image, std::vector<std::uint16_t>& mask)
{
    xmap_reader reader;
    if (!reader.open(std::string("RESOURCE:") + image)) return false;
    TEX_pixel_block block;
    TEX_image_desc desc;
    const bool ok = TEX_read_png(image, reader, block, GL_RGBA, 0, false, 0, desc);
    reader.close();
    // The hit test reads 210 rows of 540 values; an image of any other size would be read out of
    // bounds, so it leaves the region without a mask.
    if (!ok || desc.width != INS_MAP_WIDTH || desc.height != INS_MAP_HEIGHT) return false;
    const std::size_t row_bytes = static_cast<std::size_t>(desc.width) * 4 + static_cast<std::size_t>(desc.row_extra);
    mask.assign(k_mask_values, 0);
    for (int y = 0; y < INS_MAP_HEIGHT; ++y)
        for (int x = 0; x < INS_MAP_WIDTH; ++x)
            mask[static_cast<std::size_t>(y) * INS_MAP_WIDTH + static_cast<std::size_t>(x)] =
                block.get()[static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(x) * 4 + 3];
    return true;
}

// Rounds halves away from zero.
int round_away(float v) { return static_cast<int>(std::lround(v)); }

}  // namespace

scenery_picker_widget::scenery_picker_widget(std::int32_t id, gui_widget* parent, INS_region_selection* selection)
    : gui_widget(id, parent, 0), m_selection(selection)
{
    for (int r = 0; r < INS_REGION_COUNT; ++r) {
        std::vector<std::uint16_t> mask;
        if (read_mask(INS_region_defs[static_cast<std::size_t>(r)].overlay_image, mask)) m_masks[r] = std::move(mask);
    }
    if (!m_masks.empty()) m_focused_region = m_masks.begin()->first;
    set_focus_image("focus_res_major.png");
}

void scenery_picker_widget::set_mask(int region, std::vector<std::uint16_t> mask)
{
    if (mask.size() != k_mask_values) return;
    m_masks[region] = std::move(mask);
    if (m_focused_region == INS_REGION_NONE) m_focused_region = m_masks.begin()->first;
}

bool scenery_picker_widget::handle_key(std::int32_t, std::int32_t virtual_key, std::int32_t flags)
{
    const bool space = virtual_key == ZORM_VK_SPACE;
    const bool next = virtual_key == ZORM_VK_RIGHT || virtual_key == ZORM_VK_DOWN;
    const bool back = virtual_key == ZORM_VK_LEFT || virtual_key == ZORM_VK_UP;
    const bool ends = virtual_key == ZORM_VK_HOME || virtual_key == ZORM_VK_END;
    if (m_masks.empty() || !(space || next || back || ends)) return false;
    if (!(flags & GUI_KEY_DOWN)) return true;
    // Only regions that can be hit by the pointer (those with a mask) can be reached by keys.
    auto at = m_masks.find(m_focused_region);
    if (at == m_masks.end()) at = m_masks.begin();
    if (space) {
        (*m_selection)[at->first] = !(*m_selection)[at->first];
        notify_change();
    } else if (virtual_key == ZORM_VK_HOME) {
        at = m_masks.begin();
    } else if (virtual_key == ZORM_VK_END) {
        at = std::prev(m_masks.end());
    } else if (next) {
        if (++at == m_masks.end()) at = m_masks.begin();
    } else {
        if (at == m_masks.begin()) at = m_masks.end();
        --at;
    }
    m_focused_region = at->first;
    return true;
}

void scenery_picker_widget::map_origin(float& x, float& y, float& scale) const
{
    const gui_rect r = get_bounds();
    const float w = static_cast<float>(r.right - r.left), h = static_cast<float>(r.top - r.bottom);
    const float fit = std::min(w / INS_MAP_WIDTH, h / INS_MAP_HEIGHT);
    // A large window shows the map larger, once there is room for half as much again: a map of
    // its natural size lost in a large page reads as an afterthought.
    scale = fit >= k_grow_from ? std::min(fit, k_grow_to) : std::clamp(fit, 0.0f, 1.0f);
    x = static_cast<float>(r.left) + std::trunc((w - std::floor(INS_MAP_WIDTH * scale)) * 0.5f);
    y = static_cast<float>(r.bottom) + std::trunc((h - std::floor(INS_MAP_HEIGHT * scale)) * 0.5f);
}

int scenery_picker_widget::get_hovered_region(float x, float y)
{
    UTL_scope_timer timer("scenery_picker_widget::get_hovered_region()", 500);
    float ox = 0, oy = 0, scale = 1;
    map_origin(ox, oy, scale);
    if (scale <= 0) return INS_REGION_NONE;
    // At full size this is the plain pixel offset; smaller, the point is taken back to the mask's
    // pixels first.
    const int dx = scale != 1 ? static_cast<int>(std::floor((x - ox) / scale)) : round_away(x) - static_cast<int>(ox);
    const int dy = scale != 1 ? static_cast<int>(std::floor((y - oy) / scale)) : round_away(y) - static_cast<int>(oy);
    if (dx < 0 || dx >= INS_MAP_WIDTH || dy < 0 || dy >= INS_MAP_HEIGHT) return INS_REGION_NONE;
    for (int s : {0, 8, 16, 24}) {
        // Integer halves: the window reaches s/2 pixels left and below but only s/2 - 1 right
        // and above.
        const int x0 = std::max(0, dx - s / 2), x1 = std::min(dx + s / 2, INS_MAP_WIDTH);
        const int y0 = std::max(0, dy - s / 2), y1 = std::min(dy + s / 2, INS_MAP_HEIGHT);
        int best = INS_REGION_NONE, best_count = 0;
        for (const auto& [region, mask] : m_masks) {
            int count = 0;
            for (int py = y0; py < y1; ++py)
                for (int px = x0; px < x1; ++px)
                    if (mask[static_cast<std::size_t>(py) * INS_MAP_WIDTH + static_cast<std::size_t>(px)]) ++count;
            if (count > best_count) best = region, best_count = count;
        }
        if (best_count > 0) return best;
    }
    return INS_REGION_NONE;
}

void scenery_picker_widget::draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible)
{
    float ox = 0, oy = 0, scale = 1;
    map_origin(ox, oy, scale);
    const int left = static_cast<int>(ox), bottom = static_cast<int>(oy);
    const int right = left + static_cast<int>(std::floor(INS_MAP_WIDTH * scale));
    const int top = bottom + static_cast<int>(std::floor(INS_MAP_HEIGHT * scale));
    batcher->flush_and_reset();
    OGL_fill_rect(k_backdrop, 1.0f, ox, oy, static_cast<float>(right - left), static_cast<float>(top - bottom));
    batcher->reset_color();

    const bool hovered = is_hovered();
    // The region the keys work on shows as a hovered one does while the map has the focus.
    const int keyed = GUI_shows_focus_ring(this) ? m_focused_region : INS_REGION_NONE;
    for (int r = 0; r < INS_REGION_COUNT; ++r) {
        const bool selected = (*m_selection)[r];
        int tint = -1;
        if ((hovered && r == m_hovered_region) || r == keyed) tint = selected ? k_tint_hover_selected : k_tint_hover;
        else if (selected) tint = k_tint_selected;
        if (tint < 0) continue;
        GUI_draw_nine_slice(INS_region_defs[static_cast<std::size_t>(r)].overlay_image, left, bottom, right, top, 0, 0,
                            1, 1, 4, 4, 0, tint, 1.0f);
    }
    GUI_draw_nine_slice_default(k_bounds_image, left, bottom, right, top, 0, 0, 1, 1, 4, 4, 0);
    if (keyed != INS_REGION_NONE) GUI_draw_focus_ring(batcher, {left, bottom, right, top}, focus_image(), 0);

    if (m_dragging) {
        batcher->flush_and_reset();
        OGL_frame_rect(k_lines, 1.0f, m_press_x, m_press_y, m_drag_x - m_press_x, m_drag_y - m_press_y);
        batcher->reset_color();
    }
}

gui_mouse_result scenery_picker_widget::mouse_down(float x, float y, std::int32_t, std::int32_t)
{
    m_press_x = x, m_press_y = y;
    m_snapshot = *m_selection;
    return GUI_TAKEN;
}

gui_mouse_result scenery_picker_widget::mouse_drag(float x, float y, std::int32_t)
{
    m_dragging = true;
    m_drag_x = x, m_drag_y = y;
    apply_drag();
    return GUI_TAKEN;
}

void scenery_picker_widget::mouse_up(float x, float y, std::int32_t)
{
    m_drag_x = x, m_drag_y = y;
    const int r = get_hovered_region(x, y);
    if (m_dragging) {
        m_dragging = false;
        m_drag_x = m_drag_y = -1;
        // The release region toggles against its own state at the press, not the painted one.
        if (r < INS_REGION_COUNT) (*m_selection)[r] = !m_snapshot[r];
        notify_change();
    } else {
        apply_drag();
    }
    m_press_x = m_press_y = -1;
}

void scenery_picker_widget::mouse_cancel(std::int32_t)
{
    *m_selection = m_snapshot;
    m_press_x = m_press_y = m_drag_x = m_drag_y = -1;
    m_dragging = false;
    notify_change();
}

void scenery_picker_widget::mouse_move(float x, float y) { m_hovered_region = get_hovered_region(x, y); }

void scenery_picker_widget::apply_drag()
{
    *m_selection = m_snapshot;
    const int a = get_hovered_region(m_press_x, m_press_y);
    int paint = -1;  // undecided
    if (a < INS_REGION_COUNT) {
        (*m_selection)[a] = !m_snapshot[a];
        paint = m_snapshot[a] ? 1 : 0;
    }
    // Sample points every 15 px from the lower-left corner of the gesture's rectangle; the far
    // edges are reached only when the distance is a multiple of 15.
    const int x0 = static_cast<int>(m_press_x), y0 = static_cast<int>(m_press_y);
    const int x1 = static_cast<int>(m_drag_x), y1 = static_cast<int>(m_drag_y);
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); x += 15)
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); y += 15) {
            const int h = get_hovered_region(static_cast<float>(x), static_cast<float>(y));
            if (h >= INS_REGION_COUNT) continue;
            if (paint < 0) paint = m_snapshot[h] ? 1 : 0;
            (*m_selection)[h] = paint == 0;
        }
    notify_change();
}

void scenery_picker_widget::notify_change()
{
    if (m_changed) m_changed();
}
