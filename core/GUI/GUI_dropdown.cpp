// Sections: the list's outer controller and widget; band and placement; the dropdown (building,
// rows, opening and closing, placing, drawing, pointer, measuring).
#include "core/GUI/GUI_dropdown.h"

#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_floating_window.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_window_host.h"
#include "core/OGL/OGL_font.h"

#include <algorithm>

namespace {

constexpr int k_button_cursor = 18;
// The field's text keeps 8 units clear on the left and 33 on the right, where the arrow is.
constexpr std::int32_t k_text_left = 8, k_text_clear = 41;
// The list keeps this far from the top and bottom edges of its window.
constexpr std::int32_t k_window_margin = 40;
// A window too short for the margins still shows this much of the list.
constexpr std::int32_t k_min_list_height = 30;
constexpr float k_disabled_alpha = 0.3f, k_disabled_text_alpha = 0.55f;
const char* const k_separator_image = "dropdown_popup_separator.png";
const char* const k_row_focus_image = "focus_res_square.png";

// The bounds of the window holding the centre of a rectangle; else the main window's.
bool window_for(const gui_rect& r, gui_rect& out)
{
    gui_window_host& host = GUI_window_host();
    const float x = (static_cast<float>(r.left) + static_cast<float>(r.right)) * 0.5f;
    const float y = (static_cast<float>(r.bottom) + static_cast<float>(r.top)) * 0.5f;
    for (int i = 0, n = host.count_windows(); i < n; ++i) {
        gui_rect b;
        if (!host.window_bounds(i, b)) continue;
        if (b.left <= x && x < b.right && b.bottom <= y && y < b.top) {
            out = b;
            return true;
        }
    }
    return host.main_window_bounds(out);
}

bool is_row_move_key(std::int32_t virtual_key)
{
    return virtual_key == ZORM_VK_UP || virtual_key == ZORM_VK_DOWN || virtual_key == ZORM_VK_HOME ||
           virtual_key == ZORM_VK_END;
}

// A row of the open list: Space and Return take it, the arrows move the focus to another row and
// never choose on the way (a radio group's arrows would, and each choice closes the list).
class gui_dropdown_row : public gui_radio_button {
public:
    gui_dropdown_row(gui_dropdown* dropdown, gui_widget* parent, const std::string& image, std::int32_t choice,
                     const gui_text_style& style)
        : gui_radio_button(parent, image, k_row_focus_image, 0, choice, true, dropdown, style, false, true),
          m_dropdown(dropdown)
    {
    }
    bool presses_on_return() const override { return true; }
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override
    {
        if (!is_row_move_key(virtual_key)) return gui_basic_button::handle_key(character, virtual_key, flags);
        if (flags & GUI_KEY_DOWN) m_dropdown->move_row_focus(virtual_key);
        return true;
    }

private:
    gui_dropdown* m_dropdown;
};

}  // namespace

// ---- The list's outer controller and widget ----

popup_outer_container_controller::popup_outer_container_controller(gui_dropdown* dropdown)
    : gui_widget_controller("Dropdown popup outer WC"), m_dropdown(dropdown), m_postcard(dropdown, 0, 0)
{
}

bool popup_outer_container_controller::handle_key(std::int32_t, std::int32_t virtual_key, std::int32_t flags)
{
    if (!(flags & GUI_KEY_DOWN)) return true;
    // A list opened by the pointer has no row focused yet: an arrow gives one the focus.
    if (virtual_key == ZORM_VK_ESCAPE) m_postcard.send();
    else m_dropdown->move_row_focus(virtual_key);
    return true;
}

popup_outer_container_widget::popup_outer_container_widget(gui_dropdown* dropdown)
    : gui_widget(nullptr, 0), m_postcard(dropdown, 0, 0)
{
}

void popup_outer_container_widget::mouse_up(float, float, std::int32_t) { m_postcard.send(); }

// ---- Band and placement ----

gui_dropdown_band GUI_dropdown_band(const gui_rect& r, std::int32_t g)
{
    const std::int32_t c = r.bottom + (r.top - r.bottom - g) / 2;
    return {c, c + g};
}

gui_rect GUI_place_dropdown_list(const gui_rect& field, std::int32_t band_bottom, std::int32_t w, std::int32_t h,
                                 const gui_rect* window)
{
    gui_rect r{field.left, band_bottom - h, field.left + std::max(field.width(), w), band_bottom};
    if (!window) return r;
    const gui_rect& W = *window;
    auto shift_x = [&r](std::int32_t d) { r.left += d, r.right += d; };
    auto shift_y = [&r](std::int32_t d) { r.bottom += d, r.top += d; };
    if (r.left < W.left) shift_x(W.left - r.left);
    else if (r.right > W.right) shift_x(W.right - r.right);
    const std::int32_t lo = W.bottom + k_window_margin, hi = W.top - k_window_margin;
    if (r.bottom < lo) shift_y(lo - r.bottom);
    else if (r.top > hi) shift_y(hi - r.top);
    r.bottom = std::max(r.bottom, lo);
    r.top = std::min(r.top, hi);
    // A window shorter than the two margins would leave an inverted list: keep a short one,
    // inside the window where it can.
    const std::int32_t least = std::min(h, k_min_list_height);
    if (r.top - r.bottom < least) {
        r.top = std::min(std::max(r.top, W.bottom + least), W.top);
        r.bottom = r.top - least;
    }
    return r;
}

// ---- The dropdown: building ----

gui_dropdown::gui_dropdown(std::int32_t id, const std::string& closed_image, const std::string& open_image,
                           const std::string& bottom_cap_image, gui_dropdown_provider* provider, gui_widget* parent,
                           const gui_text_style& field_style, bool owns_provider, const std::string& row_image,
                           const gui_text_style& list_style)
    : gui_widget(id, parent, 0), m_provider(provider), m_list_style(list_style), m_row_image(row_image),
      m_closed_image(closed_image), m_open_image(open_image), m_bottom_cap_image(bottom_cap_image),
      m_field_style(field_style), m_denier(std::make_unique<gui_mouse_catcher_provider_perpetual_denier>()),
      m_popup(new popup_outer_container_controller(this)), m_owns_provider(owns_provider)
{
    gui_layout_builder b(m_popup, &GUI_installer_style_table(), 1.0f);
    b.push_container(new popup_outer_container_widget(this));
    b.begin_packer("Popup inner container");
    m_inner = b.current();
    b.pack_fill();
    b.add_mouse_catcher(m_denier.get());
    b.begin_packer("Options and bottom cap container");
    if (!m_bottom_cap_image.empty()) {
        b.pack_bottom();
        b.add_widget(new gui_image(nullptr, 0, new gui_simple_image_provider(m_bottom_cap_image), 3, 4, 0));
        b.last_widget()->set_alpha(1.0f);
    }
    b.pack_fill();
    b.begin_focus_subgroup();
    // A list cut to the window scrolls; a short one shows whole.
    b.begin_vertical_scroll_area();
    m_scroll_area = b.current()->parent();
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "Popup options container");
    m_options = static_cast<gui_row_col*>(b.current());
    while (b.current()) b.end_container();
    b.install_root();
    rebuild_rows();
}

gui_dropdown::~gui_dropdown()
{
    // Off the desktop at once, so nothing reaches the rows that still name this dropdown before
    // the idle pass deletes them.
    if (gui_floating_window_controller* w = list_window()) w->manager()->close_window(m_popup, false);
    m_popup->destroy_later();
    if (m_owns_provider) delete m_provider;
}

// ---- Rows ----

void gui_dropdown::rebuild_rows()
{
    for (gui_widget* row : m_rows) {
        row->set_commander_parent(row->attached_controller());
        row->set_parent(nullptr);
        delete row;
    }
    m_rows.clear();
    const std::int32_t n = m_provider->item_count(id());
    const gui_button_text_style style{m_list_style.font.font_type, m_list_style.color_index};
    for (std::int32_t i = 0; i < n; ++i) {
        if (m_provider->is_separator(id(), i)) {
            auto* line = new gui_image(m_options, 0, new gui_simple_image_provider(k_separator_image), 3, 1, 0);
            line->set_scale(1.0f);
            m_rows.push_back(line);
            continue;
        }
        const std::string text = m_provider->item_text(id(), i);
        auto* row = new gui_dropdown_row(this, m_options, m_row_image, i, style);
        row->m_text_alignment = 0;
        row->m_min_width = 10;
        row->m_text_margin = 10;
        row->invalidate(GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT);
        row->set_all_texts_and_color(text.empty() ? "      " : text, m_list_style.color_index);
        row->set_alpha(1.0f);
        m_rows.push_back(row);
    }
    if (list_window()) place_list();
    invalidate(GUI_DIRTY_WIDTH);
}

// ---- Opening and closing ----

gui_floating_window_controller* gui_dropdown::list_window() const
{
    auto* w = dynamic_cast<gui_floating_window_controller*>(m_popup->parent_controller());
    return w && w->desktop() && w->content() == m_popup ? w : nullptr;
}

gui_desktop_widget* gui_dropdown::desktop_for_list() const
{
    for (gui_widget* p = parent(); p; p = p->parent())
        if (auto* d = dynamic_cast<gui_desktop_widget*>(p)) return d;
    return GUI_window_mgr()->desktop();
}

bool gui_dropdown::is_open() const
{
    gui_floating_window_controller* w = list_window();
    return w && w->manager()->is_window_visible(m_popup);
}

bool gui_dropdown::is_enabled() const { return m_provider->is_enabled(id()); }

void gui_dropdown::open_list()
{
    gui_floating_window_controller* w = list_window();
    if (!w) {
        gui_desktop_widget* d = desktop_for_list();
        d->open_window(m_popup, GUI_LAYER_NO_FOCUS, 0, true);
        d->manager()->set_window_mode_of(m_popup, GUI_MODE_ALL_WINDOWS, -1);
        w = list_window();
        if (!w) return;
    }
    place_list();
    // A long list opens with its chosen row in view.
    const std::int32_t chosen = chosen_index();
    if (chosen >= 0 && chosen < static_cast<std::int32_t>(m_rows.size())) {
        gui_widget* row = m_rows[static_cast<size_t>(chosen)];
        if (row->scroll_rect_into_view(row->get_bounds(), 0.0f)) m_inner->layout();
    }
    w->manager()->set_window_visible(m_popup, true, GUI_TRANSITION_NONE, 0);
    GUI_take_focus(m_popup);
}

void gui_dropdown::open_list_by_keys()
{
    open_list();
    if (is_open()) move_row_focus(ZORM_VK_DOWN);
}

bool gui_dropdown::move_row_focus(std::int32_t virtual_key)
{
    if (!is_row_move_key(virtual_key)) return false;
    std::vector<gui_widget*> rows;
    for (gui_widget* row : m_rows)
        if (dynamic_cast<gui_radio_button*>(row)) rows.push_back(row);
    if (rows.empty()) return true;
    const auto focused = std::find(rows.begin(), rows.end(), GUI_focus_holder());
    std::size_t to = 0;
    if (focused == rows.end()) {
        // The chosen row is never a separator, so it is among the rows.
        const std::int32_t chosen = chosen_index();
        if (chosen >= 0) {
            gui_widget* row = m_rows[static_cast<std::size_t>(chosen)];
            to = static_cast<std::size_t>(std::find(rows.begin(), rows.end(), row) - rows.begin());
        }
    } else {
        const std::size_t at = static_cast<std::size_t>(focused - rows.begin()), last = rows.size() - 1;
        switch (virtual_key) {
        case ZORM_VK_UP: to = at == 0 ? 0 : at - 1; break;
        case ZORM_VK_DOWN: to = std::min(at + 1, last); break;
        case ZORM_VK_HOME: to = 0; break;
        default: to = last; break;
        }
    }
    // The scroll area brings the focused row into view.
    GUI_take_focus(rows[to]);
    return true;
}

bool gui_dropdown::accepts_focus() const { return !focus_image().empty() && is_enabled(); }

bool gui_dropdown::handle_key(std::int32_t, std::int32_t virtual_key, std::int32_t flags)
{
    const bool opens = virtual_key == ZORM_VK_SPACE || virtual_key == ZORM_VK_RETURN || virtual_key == ZORM_VK_ENTER ||
                       (virtual_key == ZORM_VK_DOWN && (flags & zorm_OptionAltFlag));
    if (!opens) return false;
    // The release belongs to the same press: it must not reach a screen's own Return.
    if ((flags & GUI_KEY_DOWN) && !is_open() && is_enabled()) open_list_by_keys();
    return true;
}

void gui_dropdown::close_list()
{
    if (gui_floating_window_controller* w = list_window()) w->manager()->close_window(m_popup, false);
}

std::int32_t gui_dropdown::chosen_index() const
{
    // A provider may answer an index past its items (or a separator's): that is no choice, and
    // indexing the items with it would show a stranger's text.
    const std::int32_t chosen = m_provider->get_selection(id());
    if (chosen < 0 || chosen >= m_provider->item_count(id()) || m_provider->is_separator(id(), chosen)) return -1;
    return chosen;
}

std::int32_t gui_dropdown::get_selection(std::int32_t) { return chosen_index(); }

void gui_dropdown::select(std::int32_t, std::int32_t choice)
{
    m_provider->set_selection(id(), choice);
    close_list();
}

// ---- Placing the list ----

void gui_dropdown::place_list()
{
    m_scroll_area->invalidate(GUI_DIRTY_ALL);
    m_options->invalidate(GUI_DIRTY_ALL);
    const std::int32_t w = m_inner->get_measured_width();
    const std::int32_t h = m_inner->get_measured_height(w);
    gui_rect window;
    const bool has_window = window_for(get_bounds(), window);
    m_inner->set_bounds(
        GUI_place_dropdown_list(get_bounds(), image_band().bottom, w, h, has_window ? &window : nullptr));
    // Laid out now, so rows made during a draw show in the same frame.
    m_inner->layout();
}

// ---- Drawing ----

std::int32_t gui_dropdown::natural_height(const std::string& name) const
{
    return name.empty() ? 0 : static_cast<std::int32_t>(GUI_get_image(name).point_height());
}

std::int32_t gui_dropdown::natural_width(const std::string& name) const
{
    return name.empty() ? 0 : static_cast<std::int32_t>(GUI_get_image(name).point_width());
}

gui_dropdown_band gui_dropdown::image_band() const
{
    return GUI_dropdown_band(get_bounds(), natural_height(m_closed_image));
}

std::string gui_dropdown::get_text() const
{
    const std::int32_t chosen = chosen_index();
    return chosen < 0 ? std::string() : m_provider->item_text(id(), chosen);
}

void gui_dropdown::draw(OGL_draw_batcher* batcher, const gui_rect& r, const gui_rect&)
{
    if (m_provider->items_changed(id())) rebuild_rows();
    const gui_dropdown_band band = image_band();
    const float a = get_effective_alpha();
    const bool enabled = is_enabled();
    const std::string& image = is_open() ? m_open_image : m_closed_image;
    if (!image.empty())
        GUI_draw_nine_slice(image, r.left, band.bottom, r.right, band.top, 0, 0, 1, 1, 3, 1, 0, GUI_tint_entry,
                            enabled ? a : a * k_disabled_alpha);
    // A dimmed field would swallow its own grey text: a disabled one writes in faded white.
    gui_text_style faded = m_field_style;
    faded.color_index = GUI_tint_entry;
    gui_text_style& style = enabled ? m_field_style : faded;
    if (OGL_font* font = style.font.get_font()) {
        const float baseline = font->centered_baseline(static_cast<float>(r.bottom), static_cast<float>(r.top));
        GUI_draw_text_fitted(batcher, style, static_cast<float>(r.left + k_text_left), baseline, get_text(), 0,
                             static_cast<float>(r.right - r.left - k_text_clear), 0,
                             enabled ? a : a * k_disabled_text_alpha);
    }
    if (GUI_shows_focus_ring(this)) GUI_draw_focus_ring(batcher, r, focus_image(), 0);
}

// ---- Pointer ----

gui_mouse_result gui_dropdown::mouse_down(float x, float y, std::int32_t, std::int32_t)
{
    const gui_rect r = get_bounds();
    const gui_dropdown_band band = image_band();
    const auto xi = static_cast<std::int32_t>(x), yi = static_cast<std::int32_t>(y);
    if (xi >= r.left && xi <= r.right && yi >= band.bottom && yi <= band.top) {
        if (is_open()) close_list();
        else if (is_enabled()) open_list();
    }
    return GUI_TAKEN;
}

gui_mouse_result gui_dropdown::get_cursor(float, float, std::int32_t& cursor)
{
    if (!is_hovered() || is_open() || !is_enabled()) return GUI_DECLINED;
    cursor = k_button_cursor;
    return GUI_TAKEN;
}

// ---- Measuring ----

void gui_dropdown::measure_width(std::int32_t& out)
{
    float widest = static_cast<float>(natural_width(m_closed_image));
    if (OGL_font* font = m_field_style.font.get_font()) {
        const std::int32_t n = m_provider->item_count(id());
        for (std::int32_t i = 0; i < n; ++i)
            if (!m_provider->is_separator(id(), i))
                widest = std::max(widest, font->string_width(m_provider->item_text(id(), i)) + k_text_clear);
    }
    out = static_cast<std::int32_t>(widest);
}

void gui_dropdown::measure_height(std::int32_t, std::int32_t& out) { out = natural_height(m_closed_image); }
