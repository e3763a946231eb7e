#pragma once
// The window manager's preferences: per-window settings and view (projection) settings with
// their keys, and the window records that start-up turns into windows.
#include <string>
#include <utility>
#include <vector>

class pref_file;

enum wmgr_mode { wmgr_mode_window = 0, wmgr_mode_fullscreen = 1, wmgr_mode_arbitrary = 2 };
enum wmgr_usage {
    wmgr_usage_normal_visuals = 0,
    wmgr_usage_panel_only = 1,
    wmgr_usage_ios = 2,
    wmgr_usage_misc_popout = 3,
};

struct wmgr_view_settings {
    // Cell counts read from a file are bounded to this, so a grid stays a few hundred points wide.
    static constexpr int k_max_grid_cells = 100;

    wmgr_view_settings() { reset_grid(); }

    int m_window_2d_off = 0;
    int m_diff_fov = 0;
    double m_fov_x = 60.0;
    double m_fov_y = 35.98;
    double m_os_x_rat = 0, m_os_y_rat = 0;
    double m_off_vrt_deg = 0, m_off_lat_deg = 0, m_off_phi_deg = 0;
    int m_grid_on_test = 0;
    int m_grid_on_render = 0;
    int m_grid_cells_i = 10;
    int m_grid_cells_j = 10;
    std::vector<std::vector<float>> m_grid_x, m_grid_y;  // [point across][point down]
    int m_gradient_on = 0;
    float m_gradient_width_top[2] = {0, 0};
    float m_gradient_width_ctr[2] = {0, 0};
    float m_gradient_width_bot[2] = {0, 0};
    float m_gradient_alpha[2][4] = {{1.0f, 0.65f, 0.33f, 0}, {1.0f, 0.65f, 0.33f, 0}};
    // Derived, not stored.
    int m_subdiv_i = 1, m_subdiv_j = 1;
    int m_points_i = 0, m_points_j = 0;
    int m_drag_selection[2] = {-1, -1};

    // Sizes the offset tables for the cell counts (bounded to 0..100); values keep their place.
    void resize_grid();
    // Ten by ten cells, every offset 0.
    void reset_grid();
};

struct wmgr_window_settings {
    int m_window_idx = 0;
    int m_window_bounds[4] = {0, 0, 1280, 720};  // left, bottom, right, top (screen pixels)
    int m_arbitrary_bounds[4] = {0, 0, 1280, 720};
    int m_monitor = 0;
    wmgr_mode m_mode = wmgr_mode_fullscreen;
    wmgr_usage m_usage = wmgr_usage_normal_visuals;
    int m_owner = -1;
    int m_bpp = 0;
    int m_refresh_rate = 0;
    int m_x_res_full = 0;
    int m_y_res_full = 0;
};

struct wmgr_window_record {
    wmgr_window_settings settings;
    wmgr_view_settings view;
};

// The view record that answers while no window exists ("reno/diff_FOV" is bound to it).
extern wmgr_view_settings wmgr_default_view_settings;

void wmgr_exchange_view_settings(pref_file& file, wmgr_view_settings& view, bool skip_empty_grids);
void wmgr_exchange_window_settings(pref_file& file, wmgr_window_settings& settings, wmgr_view_settings& view,
                                   bool skip_empty_grids);

// What the window records are built from; the window layer installs its own.
struct wmgr_monitor_source {
    int (*count)() = nullptr;
    // The current mode of a monitor.
    bool (*current_mode)(int monitor, int& width, int& height) = nullptr;
    float (*dpi_scale)() = nullptr;
    // The monitor's modes (width, height); the first is the current one.
    std::vector<std::pair<int, int>> (*modes)(int monitor) = nullptr;
};
// Null members answer one monitor of 1024 x 768, scale 1, no further modes.
void wmgr_set_monitor_source(const wmgr_monitor_source& source);

// "Output/preferences/" + product name + " Window Positions.prf".
std::string wmgr_window_positions_path();
// Reads the window-positions file (its records are then dropped) and returns the default
// record: an 800 x 600 window (scaled at 150 % or 200 % when it fits) centred on monitor 0,
// with the widest same-aspect full-screen mode on monitors above 2560 x 1440.
std::vector<wmgr_window_record> wmgr_load_window_records();
