/*
 * Arranges the children of a container along one axis and works out how large that container would
 * like to be. Adding a child records a weight for it, and the measuring and layout passes read
 * those weights through a normalised copy. Layout takes the padded inner rectangle, subtracts
 * spacing and preferred sizes, splits the rest by weight, aligns on the other axis and then sets
 * the children's bounds. Height measuring repeats the layout's width arithmetic, so the two have
 * to change together. Vertical coordinates grow upward, so a column is filled from its top edge
 * down.
 */
#include "core/GUI/GUI_row_col.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const char* const k_h_names[] = {"left", "right", "center", "fill"};
const char* const k_v_names[] = {"top", "botom", "center", "fill"};

// An alignment outside 0..3 gives "?" instead of an index past the four names.
const char* name_of(const char* const* names, std::int32_t a) { return (a >= 0 && a < 4) ? names[a] : "?"; }

// The cast drops the fraction toward zero, so 3.7 gives 3 and a negative share of -3.7 gives -3.
std::int32_t trunc_f(float v) { return static_cast<std::int32_t>(v); }

}  // namespace

gui_row_col::gui_row_col(gui_widget* parent, std::int32_t axis, bool weighted, std::int32_t h_align,
                         std::int32_t v_align, const std::string& debug_name)
    : gui_widget(nullptr, 0), m_debug_name(debug_name), m_axis(axis), m_h_align(h_align), m_v_align(v_align),
      m_weighted(weighted)
{
    // Attached only now, so child_added of the parent sees a complete object.
    if (parent) set_parent(parent);
}

std::string gui_row_col::describe() const
{
    char buf[512];
    // A debug name too long for the buffer is cut off; snprintf still terminates the text.
    std::snprintf(buf, sizeof buf, "%s linear layout %s (%s/%s)",
                  m_axis == GUI_AXIS_HORIZONTAL ? "horizontal" : "vertical", m_debug_name.c_str(),
                  name_of(k_h_names, m_h_align), name_of(k_v_names, m_v_align));
    return buf;
}

// The weight is taken at the moment of adding, so set_next_weight has to come before the child is
// attached. It stays in force for later children until it is set again.
void gui_row_col::child_added(gui_widget* child) { m_weights[child] = m_next_weight; }
// The key is a bare pointer, so the entry has to go with the child; otherwise a later widget at
// the same address could be mistaken for it.
void gui_row_col::child_removed(gui_widget* child) { m_weights.erase(child); }

// Gives the raw weight as it was set, not the normalised share; a widget that is not in the map
// counts as 0.
float gui_row_col::weight_of(const gui_widget* child) const
{
    auto it = m_weights.find(child);
    return it == m_weights.end() ? 0.0f : it->second;
}

void gui_row_col::set_padding_and_spacing(std::int32_t left, std::int32_t bottom, std::int32_t right, std::int32_t top,
                                          std::int32_t spacing)
{
    m_left_padding = left;
    m_bottom_padding = bottom;
    m_right_padding = right;
    m_top_padding = top;
    m_spacing = spacing;
    invalidate(GUI_DIRTY_ALL);
}

bool gui_row_col::normalize_weights(std::unordered_map<const gui_widget*, float>& weights)
{
    float sum = 0.0f;
    for (const auto& [w, v] : weights) sum += v;
    // Weights 1, 1 and 2 become 0.25, 0.25 and 0.5. The test for a zero sum keeps the division
    // from producing NaN or infinity.
    for (auto& [w, v] : weights) v = sum != 0.0f ? v / sum : 0.0f;
    return sum != 0.0f;
}

bool gui_row_col::normalized(std::vector<float>& out) const
{
    // Works on a copy so the stored weights stay raw. Normalising them in place would distort the
    // proportions as soon as another child joined with a raw weight.
    std::unordered_map<const gui_widget*, float> copy = m_weights;
    const bool any = normalize_weights(copy);
    out.clear();
    // The map has no useful order, so the result is rebuilt in child order and its index i matches
    // children()[i].
    for (const gui_widget* c : children()) {
        auto it = copy.find(c);
        out.push_back(it == copy.end() ? 0.0f : it->second);
    }
    return any;
}

gui_row_col::inner_rect gui_row_col::inner() const
{
    const gui_rect r = get_bounds();
    inner_rect in;
    in.left = r.left + m_left_padding;
    // Padding wider than the bounds collapses the rectangle instead of inverting it: bounds 0..10
    // with 8 on both sides give left 8 and right max(8, 2) = 8.
    in.right = std::max(in.left, r.right - m_right_padding);
    in.bottom = r.bottom + m_bottom_padding;
    in.top = std::max(in.bottom, r.top - m_top_padding);
    return in;
}

void gui_row_col::layout_children()
{
    const auto& kids = children();
    const auto n = static_cast<std::int32_t>(kids.size());
    if (n == 0) return;
    std::vector<float> weight;
    const bool shares = normalized(weight);
    const inner_rect in = inner();
    std::vector<gui_rect> rects(kids.size());

    if (m_axis == GUI_AXIS_HORIZONTAL) {
        std::vector<std::int32_t> w(kids.size());
        std::int32_t used = m_spacing * (n - 1);
        // When weighted, preferred widths count as 0, so everything except the spacing is shared
        // out by weight.
        for (size_t i = 0; i < kids.size(); ++i) used += (w[i] = m_weighted ? 0 : kids[i]->get_measured_width());
        // May be negative when the row is overfull; the shares then turn negative as well and
        // shrink the weighted children.
        const std::int32_t free = (in.right - in.left) - used;
        std::int32_t remaining = std::max(free, 0);
        std::int32_t x = in.left;
        // Alignment along the axis matters only when no child has a share, since shares use up the
        // free space. With a negative free, right alignment overflows past the left edge and
        // centring overflows on both sides.
        if (!shares) {
            if (m_h_align == GUI_ALIGN_RIGHT) x += free;
            else if (m_h_align == GUI_ALIGN_CENTER) x += free / 2;
        }
        for (size_t i = 0; i < kids.size(); ++i) {
            // For an inner width of 100, children of 20 and 30 and spacing 10, free is 40. Shares
            // of 0.25 and 0.75 add 10 and 30, placing the children at 0..30 and 40..100. The cap
            // by remaining stops float rounding from handing out more than there is.
            const std::int32_t share = std::min(trunc_f(static_cast<float>(free) * weight[i]), remaining);
            rects[i].left = x;
            rects[i].right = x + w[i] + share;
            remaining -= share;
            x = rects[i].right + m_spacing;
        }
        const std::int32_t H = in.top - in.bottom;
        // The fraction of the spare height that goes below the child. With H 40, h 20 and an inner
        // bottom of 10, top alignment puts the child's bottom at 30, centre at 20 and bottom at
        // 10.
        const float f = m_v_align == GUI_ALIGN_TOP ? 1.0f : m_v_align == GUI_ALIGN_BOTTOM ? 0.0f : 0.5f;
        for (size_t i = 0; i < kids.size(); ++i) {
            if (m_v_align == GUI_ALIGN_FILL) {
                rects[i].bottom = in.bottom;
                rects[i].top = in.top;
                continue;
            }
            // A height can depend on the width, so this has to run after the loop that fixed left
            // and right.
            const std::int32_t h = kids[i]->get_measured_height(rects[i].right - rects[i].left);
            rects[i].bottom = trunc_f(static_cast<float>(H - h) * f + static_cast<float>(in.bottom));
            rects[i].top = rects[i].bottom + h;
        }
    } else {
        const std::int32_t W = in.right - in.left;
        const float f = m_h_align == GUI_ALIGN_LEFT ? 0.0f : m_h_align == GUI_ALIGN_RIGHT ? 1.0f : 0.5f;
        // In a column the cross axis comes first, because the heights below are measured at the
        // widths set here.
        for (size_t i = 0; i < kids.size(); ++i) {
            if (m_h_align == GUI_ALIGN_FILL) {
                rects[i].left = in.left;
                rects[i].right = in.right;
                continue;
            }
            const std::int32_t w = kids[i]->get_measured_width();
            rects[i].left = trunc_f(static_cast<float>(W - w) * f + static_cast<float>(in.left));
            rects[i].right = rects[i].left + w;
        }
        std::vector<std::int32_t> h(kids.size());
        std::int32_t used = m_spacing * (n - 1);
        for (size_t i = 0; i < kids.size(); ++i)
            used += (h[i] = m_weighted ? 0 : kids[i]->get_measured_height(rects[i].right - rects[i].left));
        std::int32_t free = (in.top - in.bottom) - used;
        // Heights 30, 200 and 40 in an inner height of 200 without spacing give free -70, so the
        // tallest drops to 130 and free becomes 0. The amount is capped at that child's height, so
        // it never turns negative; an excess beyond that stays in free.
        if (m_fit_children && free < 0 && !h.empty()) {
            const auto tallest = std::max_element(h.begin(), h.end());
            const std::int32_t give = std::min(*tallest, -free);
            *tallest -= give;
            // Both totals must follow the cut: bottom alignment reads used, while the shares and
            // centring read free.
            used -= give;
            free += give;
        }
        std::int32_t remaining = std::max(free, 0);
        std::int32_t y = in.top;
        if (!shares) {
            if (m_v_align == GUI_ALIGN_BOTTOM) y = in.bottom + used;
            else if (m_v_align == GUI_ALIGN_CENTER) y -= free / 2;
        }
        // Walks downward from y: with y at 100, a height of 20 and a share of 5, the child spans
        // 75..100 and the next one starts at 75 less the spacing.
        for (size_t i = 0; i < kids.size(); ++i) {
            const std::int32_t share = std::min(trunc_f(static_cast<float>(free) * weight[i]), remaining);
            rects[i].top = y;
            rects[i].bottom = y - h[i] - share;
            remaining -= share;
            y = rects[i].bottom - m_spacing;
        }
    }
    // Read the list again: a child may have left during measuring.
    for (size_t i = 0; i < kids.size() && i < rects.size(); ++i) kids[i]->set_bounds(rects[i]);
}

void gui_row_col::measure_width(std::int32_t& out)
{
    const auto& kids = children();
    const auto n = static_cast<std::int32_t>(kids.size());
    // The spacing lies along the other axis and does not count here. An empty column asks for 0,
    // without its padding, while an empty row below still asks for its padding.
    if (m_axis == GUI_AXIS_VERTICAL) {
        out = 0;
        if (n == 0) return;
        for (gui_widget* c : kids) out = std::max(out, c->get_measured_width());
        out += m_left_padding + m_right_padding;
        return;
    }
    out = m_left_padding + m_right_padding;
    if (n == 0) return;
    out += m_spacing * (n - 1);
    if (!m_weighted) {
        for (gui_widget* c : kids) out += c->get_measured_width();
        return;
    }
    std::vector<float> weight;
    normalized(weight);
    // Finds the row width at which each weighted child's share covers its preferred width. Widths
    // 30 and 60 with weights 0.25 and 0.75 need 120 and 80, so 120 is taken. Children of weight 0
    // are skipped, as dividing by their weight has no meaning.
    std::int32_t widest = 0;
    for (size_t i = 0; i < kids.size(); ++i)
        if (weight[i] != 0.0f)
            widest = std::max(widest, static_cast<std::int32_t>(
                                          std::ceil(static_cast<float>(kids[i]->get_measured_width()) / weight[i])));
    out += widest;
}

void gui_row_col::measure_height(std::int32_t width, std::int32_t& out)
{
    const auto& kids = children();
    const auto n = static_cast<std::int32_t>(kids.size());
    std::vector<float> weight;
    normalized(weight);
    if (m_axis == GUI_AXIS_HORIZONTAL) {
        out = 0;
        if (n == 0) return;
        // Each child is measured at the width the layout will give it: its own and its share of
        // what is free, which shrinks it when the row holds more than its width.
        std::int32_t used = m_spacing * (n - 1);
        if (!m_weighted)
            for (gui_widget* c : kids) used += c->get_measured_width();
        // The same sum as in layout_children, from the proposed width instead of the real bounds;
        // a difference here would measure wrapped content at the wrong width.
        const std::int32_t free = width - m_left_padding - m_right_padding - used;
        std::int32_t remaining = std::max(free, 0);
        for (size_t i = 0; i < kids.size(); ++i) {
            std::int32_t given;
            if (!m_weighted) {
                const std::int32_t share = std::min(trunc_f(static_cast<float>(free) * weight[i]), remaining);
                remaining -= share;
                given = std::max(0, kids[i]->get_measured_width() + share);
            } else {
                // When weighted, the child's width is purely its part of the room left after
                // padding and spacing, with nothing added for its preferred width.
                const std::int32_t avail = std::max(0, width - m_left_padding - m_right_padding - m_spacing * (n - 1));
                given = trunc_f(static_cast<float>(avail) * weight[i]);
            }
            out = std::max(out, kids[i]->get_measured_height(given) + m_bottom_padding + m_top_padding);
        }
        return;
    }
    out = m_bottom_padding + m_top_padding;
    if (n == 0) return;
    out += m_spacing * (n - 1);
    std::int32_t sum = 0, tallest = 0;
    for (size_t i = 0; i < kids.size(); ++i) {
        // A filled column gives its children the inner width; otherwise each keeps its own
        // preferred width, as layout does.
        const std::int32_t given = m_h_align == GUI_ALIGN_FILL ? width - m_left_padding - m_right_padding
                                                               : kids[i]->get_measured_width();
        const std::int32_t h = kids[i]->get_measured_height(given);
        sum += h;
        // The rule of the weighted row turned upright: a child of height 30 with weight 0.25 needs
        // 120 in total.
        if (weight[i] != 0.0f)
            tallest = std::max(tallest, static_cast<std::int32_t>(std::ceil(static_cast<float>(h) / weight[i])));
    }
    out += m_weighted ? tallest : sum;
}
