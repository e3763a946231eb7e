/*
 * Exchanges window and view settings with a preferences file under fixed keys, and builds the
 * records that start-up turns into windows. The same exchange functions serve reading and writing,
 * the direction being a matter for the file object. Loading walks through the stored records but
 * then makes one default record from the monitor source, so an installed source has to be in place
 * before it is called. The offset grids are sized from their cell counts, and those counts must be
 * exchanged before the grid rows.
 */
#include "core/ui/wmgr_prefs.h"

#include "core/types/UTL_product.h"
#include "core/ui/pref_file.h"

#include <algorithm>
#include <cmath>

wmgr_view_settings wmgr_default_view_settings;

namespace {

constexpr int k_max_monitors = 16;

// The item count is passed by hand in wmgr_exchange_window_settings (3 here, 4 for the usages), so
// a new entry needs the number there changed too.
const pref_file::enum_item k_modes[] = {
    {"wmgr_mode_window", wmgr_mode_window},
    {"wmgr_mode_fullscreen", wmgr_mode_fullscreen},
    {"wmgr_mode_arbitrary", wmgr_mode_arbitrary},
};
const pref_file::enum_item k_usages[] = {
    {"wmgr_usage_normal_visuals", wmgr_usage_normal_visuals},
    {"wmgr_usage_panel_only", wmgr_usage_panel_only},
    {"wmgr_usage_ios", wmgr_usage_ios},
    {"wmgr_usage_misc_popout", wmgr_usage_misc_popout},
};

wmgr_monitor_source s_monitors;

int monitor_count() { return s_monitors.count ? s_monitors.count() : 1; }

// The fallback size is set first and the source's result is ignored, so 1024 x 768 stands whenever
// the source does not write the two values.
void monitor_mode(int monitor, int& w, int& h)
{
    w = 1024;
    h = 768;
    if (s_monitors.current_mode) s_monitors.current_mode(monitor, w, h);
}

// Subdivision and point count for a cell count.
void grid_size(int& cells, int& subdiv, int& points)
{
    // Bounding comes first, so a huge count from a file can neither overflow the product below nor
    // ask for a huge table.
    cells = std::min(cells, wmgr_view_settings::k_max_grid_cells);
    if (cells <= 0) {
        subdiv = 1;
        points = 0;
        return;
    }
    // Each cell is split at least in two, and further until the line has 100 points or more: 10
    // cells get 10 parts and 101 points, 1 cell gets 99 parts and 100 points, 100 cells get 2
    // parts and 201 points.
    subdiv = 2;
    while (cells * subdiv + 1 < 100) ++subdiv;
    points = cells * subdiv + 1;
}

// Offsets keep their index, not their place on the screen: a table with more points has the old
// values at the start and 0 in the rest.
void resize_table(std::vector<std::vector<float>>& table, int across, int down)
{
    table.resize(static_cast<std::size_t>(across));
    for (std::vector<float>& row : table) row.resize(static_cast<std::size_t>(down), 0.0f);
}

// Stores one list per column of points, keyed by its index under the given prefix. The loop runs
// over the table's present size, so the table has to be sized beforehand.
void exchange_grid(pref_file& file, std::vector<std::vector<float>>& table, const char* key, bool skip_empty)
{
    if (skip_empty && !pref_grid_has_offsets(table)) return;
    file.push_key_prefix(key);
    for (std::size_t r = 0; r < table.size(); ++r)
        file.exchange_float_list(table[r], pref_file::format_int(static_cast<int>(r)));
    file.pop_key_prefix();
}

}  // namespace

void wmgr_view_settings::resize_grid()
{
    grid_size(m_grid_cells_i, m_subdiv_i, m_points_i);
    grid_size(m_grid_cells_j, m_subdiv_j, m_points_j);
    resize_table(m_grid_x, m_points_i, m_points_j);
    resize_table(m_grid_y, m_points_i, m_points_j);
}

// The tables are emptied first because resizing alone would keep the old offsets.
void wmgr_view_settings::reset_grid()
{
    m_grid_cells_i = m_grid_cells_j = 10;
    m_grid_x.clear();
    m_grid_y.clear();
    resize_grid();
}

void wmgr_exchange_view_settings(pref_file& file, wmgr_view_settings& v, bool skip_empty_grids)
{
    file.push_key_prefix("proj");
    file.exchange_int(v.m_window_2d_off, "window_2d_off");
    file.exchange_int(v.m_diff_fov, "diff_FOV");
    file.exchange_double(v.m_fov_x, "FOVx_renopt");
    file.exchange_double(v.m_fov_y, "FOVy_renopt");
    file.exchange_double(v.m_os_x_rat, "os_x_rat");
    file.exchange_double(v.m_os_y_rat, "os_y_rat");
    file.exchange_double(v.m_off_vrt_deg, "off_vrt_deg");
    file.exchange_double(v.m_off_lat_deg, "off_lat_deg");
    file.exchange_double(v.m_off_phi_deg, "off_phi_deg");
    file.exchange_int(v.m_grid_on_test, "grid_os_on_test");
    file.exchange_int(v.m_grid_on_render, "grid_os_on_render");
    file.exchange_int(v.m_grid_cells_i, "grid_os_drag_dim_i");
    file.exchange_int(v.m_grid_cells_j, "grid_os_drag_dim_j");
    // Has to stand between the cell counts and the grids: the counts just read decide how many
    // rows the next two calls exchange, and the derived subdivision and point numbers have no keys
    // of their own.
    v.resize_grid();
    exchange_grid(file, v.m_grid_x, "grid_os_x", skip_empty_grids);
    exchange_grid(file, v.m_grid_y, "grid_os_y", skip_empty_grids);
    file.exchange_int(v.m_gradient_on, "gradient_on");
    file.exchange_float_array(v.m_gradient_width_top, 2, "gradient_width_top");
    file.exchange_float_array(v.m_gradient_width_ctr, 2, "gradient_width_ctr");
    file.exchange_float_array(v.m_gradient_width_bot, 2, "gradient_width_bot");
    file.push_key_prefix("gradient_alpha");
    file.exchange_float_array(v.m_gradient_alpha[0], 4, "0");
    file.exchange_float_array(v.m_gradient_alpha[1], 4, "1");
    file.pop_key_prefix();
    file.pop_key_prefix();
}

void wmgr_exchange_window_settings(pref_file& file, wmgr_window_settings& s, wmgr_view_settings& view,
                                   bool skip_empty_grids)
{
    file.exchange_int(s.m_window_idx, "m_window_idx");
    file.exchange_int(s.m_monitor, "m_monitor");
    file.exchange_int_array(s.m_window_bounds, 4, "m_window_bounds");
    file.exchange_int_array(s.m_arbitrary_bounds, 4, "m_arbitrary_bounds");
    file.exchange_int(s.m_bpp, "m_bpp");
    file.exchange_int(s.m_refresh_rate, "m_refresh_rate");
    file.exchange_int(s.m_x_res_full, "m_x_res_full");
    file.exchange_int(s.m_y_res_full, "m_y_res_full");
    // The key reads like a yes or no, but the value is one of the three modes.
    file.exchange_enum(s.m_mode, k_modes, 3, "m_is_fullscreen");
    file.exchange_enum(s.m_usage, k_usages, 4, "m_usage");
    wmgr_exchange_view_settings(file, view, skip_empty_grids);
}

void wmgr_set_monitor_source(const wmgr_monitor_source& source) { s_monitors = source; }

std::string wmgr_window_positions_path()
{
    const sim_product_info& p = sim_product_info::get();
    // No separator is added, so the folder has to end with one.
    return p.m_preferences_folder + p.m_name + " Window Positions.prf";
}

std::vector<wmgr_window_record> wmgr_load_window_records()
{
    std::vector<wmgr_window_record> records;
    {
        pref_file file(wmgr_window_positions_path(), pref_file::k_read);
        int count = 0;
        file.exchange_int(count, "num_monitors");
        // A damaged or hostile file must not make start-up loop for ever.
        count = std::clamp(count, 0, k_max_monitors);
        file.push_key_prefix("monitor");
        for (int i = 0; i < count; ++i) {
            file.push_key_prefix(pref_file::format_int(i));
            wmgr_window_record r;
            wmgr_exchange_window_settings(file, r.settings, r.view, false);
            // A record for a monitor that is no longer connected is left out.
            if (r.settings.m_monitor >= 0 && r.settings.m_monitor < monitor_count()) records.push_back(std::move(r));
            file.pop_key_prefix();
        }
        file.pop_key_prefix();
    }
    // The stored records are dropped: every start uses the default window.
    records.clear();

    int w = 0, h = 0;
    monitor_mode(0, w, h);
    const float dpi = s_monitors.dpi_scale ? s_monitors.dpi_scale() : 1.0f;
    float s = 1.0f;
    // The window grows with the desktop's density only when the monitor has 5 % to spare. A 1920 x
    // 1080 monitor at 1.5 gives a 1200 x 900 window with its corner at 360, 90; at 2.0 the height
    // falls short of 1260 and it stays 800 x 600.
    if ((dpi == 1.5f || dpi == 2.0f) && w > dpi * 1.05f * 800 && h > dpi * 1.05f * 600) s = dpi;
    const int ww = static_cast<int>(std::trunc(s * 800));
    const int wh = static_cast<int>(std::trunc(s * 600));

    wmgr_window_record r;
    wmgr_window_settings& st = r.settings;
    st.m_window_idx = 0;
    st.m_window_bounds[0] = (w - ww) / 2;
    st.m_window_bounds[1] = (h - wh) / 2;
    st.m_window_bounds[2] = st.m_window_bounds[0] + ww;
    st.m_window_bounds[3] = st.m_window_bounds[1] + wh;
    std::copy(std::begin(st.m_window_bounds), std::end(st.m_window_bounds), st.m_arbitrary_bounds);
    st.m_monitor = 0;
    st.m_mode = wmgr_mode_window;
    st.m_usage = wmgr_usage_normal_visuals;
    st.m_owner = 0;
    st.m_bpp = 32;
    st.m_refresh_rate = 0;
    st.m_x_res_full = st.m_y_res_full = 0;

    // Prepares a full-screen resolution for very large monitors; the record itself stays in window
    // mode. The test for h > 0 guards the division below.
    if (!pref_window_layout_forced() && (w > 2560 || h > 1440) && s_monitors.modes && h > 0) {
        std::vector<std::pair<int, int>> kept;
        for (const auto& [mw, mh] : s_monitors.modes(0)) {
            if (mh <= 0) continue;
            const double aspect = static_cast<double>(w) / h - static_cast<double>(mw) / mh;
            // Keeps modes of nearly the monitor's shape that are within 2560 wide or 1440 high.
            // For 3840 x 2160 that drops the native mode and keeps 2560 x 1440 and 1920 x 1080.
            if ((mh <= 1440 || mw <= 2560) && std::fabs(aspect) <= 0.05) kept.emplace_back(mw, mh);
        }
        // Widest first, and the stable sort leaves modes of equal width in the order the source
        // gave them.
        std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        if (!kept.empty()) {
            st.m_x_res_full = kept.front().first;
            st.m_y_res_full = kept.front().second;
        }
    }
    records.push_back(std::move(r));
    return records;
}
