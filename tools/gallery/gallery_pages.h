#pragma once
// The gallery's widget pages: each builds a widget tree under a root the size of the window.
// `--scene NAME` draws a page still (its tree built once, then drawn every frame through the
// toolkit's traversal); `--page NAME` runs it live (gallery_live.h): the same tree as the main
// window's root, with input, the toolkit clock and the test shell.
#include "core/GUI/GUI_providers.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class gui_text;
class gui_widget;
struct gui_rect;

struct gallery_page {
    const char* name;
    // Builds the page's widgets as children of root (layout coordinates, origin bottom left,
    // width x height). Called once per run.
    void (*build)(gui_widget* root, int width, int height);
    // Seconds of the live clock after which the page shows its subject (a popup or window that
    // fades in): a live page's default shot waits for them. 0: the first full frame.
    double settle_seconds;
};

// One cell of an image strip (rows counted from the bottom), for the pages' images.
class gallery_strip_cell : public gui_image_provider {
public:
    gallery_strip_cell(std::string name, int row, int rows) : m_name(std::move(name)), m_row(row), m_rows(rows) {}
    void get_image_name(std::int32_t, std::string& out) override { out = m_name; }
    void get_image_rect(std::int32_t, std::int32_t& col, std::int32_t& row, std::int32_t& cols,
                        std::int32_t& rows) override
    {
        col = 0, row = m_row, cols = 1, rows = m_rows;
    }

private:
    std::string m_name;
    int m_row, m_rows;
};

const std::vector<gallery_page>& gallery_pages();
// A label of a page: the text in a text style (0 left, 1 centred, 2 right), wrapped or not.
gui_text* gallery_label(gui_widget* parent, gui_rect r, const std::string& text, int style, int align = 0,
                        bool wrap = false);
const gallery_page* gallery_find_page(const std::string& name);

// Draws a page still: builds its tree the first time (and again when the size changes), then
// runs the toolkit's frame update and draws the tree.
void gallery_draw_page_still(const gallery_page& page, int width, int height);
// With on, the page's tree is drawn into an off-screen target and composited at alpha 1 (the
// cost of the off-screen path; the picture stays the same).
void gallery_set_page_offscreen(bool on);
// Deletes the still page's tree (before the window and the graphics layer go).
void gallery_release_page_still();

// Floating windows (gallery_windows.cpp): the "windows" page, and the switches that work on the
// windows any page opens.
struct gallery_window_options {
    bool popout = false;            // --popout: the topmost shown window into an OS window of its own
    bool close_popout = false;      // --close-popout: then close that OS window by its close box
    bool print = false;             // --print-windows: list the OS windows and the floating windows
    bool quit_after_print = false;  // end the run after the first frame
    double fade_at = -1;            // --fade-at SECONDS: the toolkit clock frozen at that page time
};
void gallery_set_window_options(const gallery_window_options& options);
// Installs the shell's window host (after the main window) and, with own_clock, the gallery's
// toolkit clock (a still); a live page keeps the shell's clock.
void gallery_windows_begin(bool own_clock);
// True for a still page without --fade-at: no clock runs transitions, so a page shows their ends.
bool gallery_windows_still();
// Lays the desktop out now (a still page that places something by a window's layout).
void gallery_layout_windows();
// Lays out and draws the desktop over the page (pop-outs first) when any window is open.
void gallery_draw_windows();
// Closes the page's windows and removes the clock and the host (before the windows go).
void gallery_windows_end();
void gallery_build_windows(gui_widget* root, int width, int height);

// Images, palette, fonts, labels and placards (gallery_materials.cpp).
void gallery_build_materials(gui_widget* root, int width, int height);
// A list of 5,000 rows, an area that scrolls both ways, an area whose content fits (gallery_scroll.cpp).
void gallery_build_scroll(gui_widget* root, int width, int height);
// Every button kind and look, check boxes, radio buttons, sliders and progress bars, all live
// (gallery_buttons.cpp).
void gallery_build_buttons(gui_widget* root, int width, int height);
// Help tips beside a resting pointer, and the start-up's colour entries (gallery_helptips.cpp).
void gallery_build_helptips(gui_widget* root, int width, int height);
// Two check boxes and a button, for scripts and recordings (gallery_controls_page.cpp).
void gallery_build_controls(gui_widget* root, int width, int height);
// A popup over the main screen, centred dialogs, the loading screen (gallery_dialogs.cpp).
void gallery_build_popups(gui_widget* root, int width, int height);
void gallery_build_dialogs(gui_widget* root, int width, int height);
void gallery_build_loading(gui_widget* root, int width, int height);
// Dropdown fields and their open lists (gallery_dropdown.cpp).
void gallery_build_dropdown(gui_widget* root, int width, int height);
// Edit text boxes in each line mode (gallery_text_page.cpp).
void gallery_build_text(gui_widget* root, int width, int height);
// The language dialog of a first start (gallery_language.cpp).
void gallery_build_language(gui_widget* root, int width, int height);
// The installer's picker, disk-space and support screens (gallery_installer.cpp).
void gallery_build_installer(gui_widget* root, int width, int height);
// The licence page, the placing of a new installation and the settings popup (gallery_installer.cpp).
void gallery_build_installer_setup(gui_widget* root, int width, int height);
// The world map of the scenery step (gallery_map.cpp).
void gallery_build_map(gui_widget* root, int width, int height);
