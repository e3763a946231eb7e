/*
 * Packs child widgets into a rectangle by cutting strips off a shrinking cavity, one child at a
 * time in the order they were added. Each child's side is recorded when it is added and read back
 * by both measuring and layout. Measuring walks the children backwards, from the innermost cavity
 * outwards, while layout walks them forwards, so the two must treat sides and padding alike. When
 * a stacking gap is set and the width is too small for a single row, measuring and layout both
 * switch to one child per line, built by the same helper.
 */
#include "core/GUI/GUI_packer.h"

#include "core/GUI/GUI_resources.h"

#include <algorithm>
#include <cmath>

namespace {

// Shared by every packer. While it is null, backgrounds impose no minimum size.
gui_image_size_fn s_image_size = nullptr;

// Returns false and leaves the outputs untouched when there is no name, no hook or no size.
// Fractions are cut off, so 10.9 becomes 10.
bool image_size(const std::string& name, std::int32_t* w, std::int32_t* h)
{
    float fw = 0, fh = 0;
    if (name.empty() || !s_image_size || !s_image_size(name, &fw, &fh)) return false;
    *w = static_cast<std::int32_t>(fw);
    *h = static_cast<std::int32_t>(fh);
    return true;
}

}  // namespace

void GUI_set_image_size_hook(gui_image_size_fn fn) { s_image_size = fn; }

gui_packer::gui_packer(const std::string& background, std::int32_t background_mode, gui_widget* parent,
                       const std::string& debug_name)
    : gui_widget(parent, 0), m_background(background), m_background_mode(background_mode), m_debug_name(debug_name)
{
}

// The side in force at this moment sticks to the child; changing it later affects only children
// added afterwards.
void gui_packer::child_added(gui_widget* child) { m_sides[child] = m_next_side; }

// Right and bottom children are packed from the outer edge inwards, so the last one added lies
// nearest the middle. Reversing those two groups gives left-to-right and top-to-bottom order:
// right children added as A, B are read B, A.
std::vector<gui_widget*> gui_packer::children_in_reading_order() const
{
    std::vector<gui_widget*> out;
    auto take = [&](std::initializer_list<std::int32_t> sides, bool reversed) {
        std::vector<gui_widget*> part;
        for (gui_widget* c : children())
            if (std::find(sides.begin(), sides.end(), side_of(c)) != sides.end()) part.push_back(c);
        if (reversed) std::reverse(part.begin(), part.end());
        out.insert(out.end(), part.begin(), part.end());
    };
    take({GUI_PACK_TOP}, false);
    take({GUI_PACK_LEFT}, false);
    take({GUI_PACK_CENTER, GUI_PACK_FILL}, false);
    take({GUI_PACK_RIGHT}, true);
    take({GUI_PACK_BOTTOM}, true);
    return out;
}

std::int32_t gui_packer::side_of(const gui_widget* child) const
{
    auto it = m_sides.find(child);
    return it == m_sides.end() ? GUI_PACK_FILL : it->second;
}

void gui_packer::set_padding(std::int32_t horizontal, std::int32_t vertical)
{
    m_h_padding = horizontal;
    m_v_padding = vertical;
    invalidate(GUI_DIRTY_ALL);
}

// A negative gap turns stacking off; zero still allows it, with lines touching.
void gui_packer::set_stack_when_narrow(std::int32_t gap)
{
    m_stack_gap = gap;
    invalidate(GUI_DIRTY_ALL);
}

bool gui_packer::stacked(std::int32_t width)
{
    // The sum starts one gap short because n children have n - 1 gaps. With padding 10, gap 5 and
    // widths 100 and 80 it is 20 - 5 + 105 + 85 = 205, so a width of 204 stacks and 205 does not.
    // Children of zero width add neither width nor gap.
    if (m_stack_gap < 0) return false;
    // Side by side, the children keep the gap between them too.
    std::int32_t side_by_side = 2 * m_h_padding - m_stack_gap;
    for (gui_widget* c : children())
        if (const std::int32_t w = c->get_measured_width(); w > 0) side_by_side += w + m_stack_gap;
    return side_by_side > width;
}

std::vector<gui_packer::stack_line> gui_packer::stack_lines(std::int32_t width)
{
    std::vector<stack_line> out;
    // Clamped at zero, so a packer narrower than its padding yields no lines at all.
    const std::int32_t room = std::max(0, width - 2 * m_h_padding);
    // Right-side children come first and thus end up on the top lines; within each pass the order
    // of adding is kept.
    for (const bool right : {true, false})
        for (gui_widget* c : children()) {
            if ((side_of(c) == GUI_PACK_RIGHT) != right) continue;
            const std::int32_t w = std::min(c->get_measured_width(), room);
            // Height is asked for at the clamped width, since a child squeezed into the room may
            // need to be taller.
            const std::int32_t h = c->get_measured_height(w);
            if (w > 0 && h > 0) out.push_back({c, w, h});
        }
    return out;
}

void gui_packer::layout_children()
{
    const gui_rect r = get_bounds();
    if (stacked(r.width())) {
        std::int32_t top = r.top - m_v_padding;
        const std::int32_t left = r.left + m_h_padding, right = r.right - m_h_padding;
        const std::vector<stack_line> lines = stack_lines(r.width());
        for (gui_widget* c : children()) {
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [c](const stack_line& l) { return l.child == c; });
            // An empty child (a squisher with nothing to show) takes no line.
            if (line == lines.end()) c->set_bounds({left, top, left, top});
        }
        for (const stack_line& line : lines) {
            const std::int32_t x = side_of(line.child) == GUI_PACK_RIGHT ? right - line.width : left;
            line.child->set_bounds({x, top - line.height, x + line.width, top});
            top -= line.height + m_stack_gap;
        }
        return;
    }
    // L, B, R and T bound the cavity still free. Each side child takes a strip and moves its edge
    // past itself plus one padding: with L = 10, padding 10 and a left child 50 wide, the child
    // spans 10 to 60 and L becomes 70.
    std::int32_t L = r.left + m_h_padding, B = r.bottom + m_v_padding, R = r.right - m_h_padding,
                 T = r.top - m_v_padding;
    const auto& kids = children();
    for (size_t i = 0; i < kids.size(); ++i) {
        gui_widget* c = kids[i];
        gui_rect cr;
        switch (side_of(c)) {
        case GUI_PACK_LEFT: {
            const std::int32_t w = c->get_measured_width();
            cr = {L, B, L + w, T};
            L += w + m_h_padding;
            break;
        }
        case GUI_PACK_RIGHT: {
            const std::int32_t w = c->get_measured_width();
            cr = {R - w, B, R, T};
            R -= w + m_h_padding;
            break;
        }
        case GUI_PACK_BOTTOM: {
            // The height depends on the width left by earlier children, so reordering children can
            // change it. measure_height must arrive at this same width.
            const std::int32_t h = c->get_measured_height(R - L);
            cr = {L, B, R, B + h};
            B += h + m_v_padding;
            break;
        }
        case GUI_PACK_TOP: {
            const std::int32_t h = c->get_measured_height(R - L);
            cr = {L, T - h, R, T};
            T -= h + m_v_padding;
            break;
        }
        case GUI_PACK_CENTER: {
            const std::int32_t w = c->get_measured_width();
            const std::int32_t h = c->get_measured_height(w);
            // Floor keeps rounding in one direction for negative coordinates too: -1.5 becomes -2,
            // where a plain cast would give -1. A centred child leaves the cavity as it was, so
            // later children may overlap it.
            const auto x = static_cast<std::int32_t>(std::floor(static_cast<float>(L + R - w) * 0.5f));
            const auto y = static_cast<std::int32_t>(std::floor(static_cast<float>(B + T - h) * 0.5f));
            cr = {x, y, x + w, y + h};
            break;
        }
        // A fill child takes the whole remaining cavity without shrinking it.
        default: cr = {L, B, R, T}; break;
        }
        // A child's rectangle is never inverted; the cavity itself may cross over.
        cr.right = std::max(cr.right, cr.left);
        cr.top = std::max(cr.top, cr.bottom);
        c->set_bounds(cr);
    }
}

void gui_packer::measure_width(std::int32_t& out)
{
    if (m_stack_gap >= 0) {
        // Stacked, the widest child is all the width it needs.
        out = 0;
        for (gui_widget* c : children()) out = std::max(out, c->get_measured_width());
        out += 2 * m_h_padding;
        return;
    }
    std::int32_t running = 0;
    const auto& kids = children();
    // Backwards, because each child encloses the cavity holding those added after it. Top and
    // bottom children span that cavity, so the wider wins; others sit beside it and add up. For
    // top 100, left 50, left 60 with padding 10: 70, then 130, then max(130, 100) = 130, and 140
    // with the last padding.
    for (size_t i = kids.size(); i-- > 0;) {
        const std::int32_t side = side_of(kids[i]);
        const std::int32_t w = kids[i]->get_measured_width();
        if (side == GUI_PACK_BOTTOM || side == GUI_PACK_TOP) running = std::max(running, w);
        else running += w + m_h_padding;
    }
    out = running + m_h_padding;
    std::int32_t iw = 0, ih = 0;
    if (image_size(m_background, &iw, &ih)) {
        // Integer arithmetic that always lands just above two thirds of the image: 100 gives 66 +
        // 1 = 67.
        if (m_background_mode == 0 || m_background_mode == 2) out = std::max(out, 2 * iw / 3 + 1);
        else if (m_background_mode == 1) out = std::max(out, iw);
    }
}

void gui_packer::measure_height(std::int32_t width, std::int32_t& out)
{
    if (stacked(width)) {
        const std::vector<stack_line> lines = stack_lines(width);
        // Mirrors the stacked layout, with gaps only between lines: three lines of 20 with gap 4
        // and padding 6 need 12 + 60 + 8 = 80.
        out = 2 * m_v_padding;
        for (const stack_line& line : lines) out += line.height;
        if (!lines.empty()) out += m_stack_gap * static_cast<std::int32_t>(lines.size() - 1);
        return;
    }
    const auto& kids = children();
    // The width each child will get is worked out forwards first, because it depends on the left
    // and right children before it. The heights are then combined backwards.
    std::vector<std::int32_t> given(kids.size());
    std::int32_t avail = width - 2 * m_h_padding;
    for (size_t i = 0; i < kids.size(); ++i) {
        const std::int32_t side = side_of(kids[i]);
        if (side == GUI_PACK_LEFT || side == GUI_PACK_RIGHT) {
            given[i] = kids[i]->get_measured_width();
            avail -= given[i] + m_h_padding;
        } else if (side == GUI_PACK_CENTER) {
            given[i] = kids[i]->get_measured_width();
        } else {
            given[i] = avail;
        }
    }
    std::int32_t running = 0;
    for (size_t i = kids.size(); i-- > 0;) {
        const std::int32_t side = side_of(kids[i]);
        const std::int32_t h = kids[i]->get_measured_height(given[i]);
        // Here left and right children share the cavity's height and the rest add to it. For top
        // 20, left 25, fill 30 with padding 5: 35, then max(35, 25) = 35, then 60, and 65 in the
        // end.
        if (side == GUI_PACK_LEFT || side == GUI_PACK_RIGHT) running = std::max(running, h);
        else running += h + m_v_padding;
    }
    out = running + m_v_padding;
    std::int32_t iw = 0, ih = 0;
    if (image_size(m_background, &iw, &ih)) {
        if (m_background_mode == 0) out = std::max(out, ih);
        else if (m_background_mode == 1 || m_background_mode == 2) out = std::max(out, 2 * ih / 3 + 1);
    }
}

// Paints only the background, over the full bounds including the padding.
void gui_packer::draw(OGL_draw_batcher*, const gui_rect& r, const gui_rect&)
{
    if (!m_background.empty())
        GUI_draw_image(m_background, m_background_mode, r.left, r.bottom, r.right, r.top, get_effective_alpha());
}
