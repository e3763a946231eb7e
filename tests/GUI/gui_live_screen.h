#pragma once
// A fixture for widget suites that draw: a real 320 x 240 window opened once per suite, and for
// every test a screen controller whose empty root widget fills the window and is the focus root.
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_resources.h"
#include "core/OGL/OGL_gui_text.h"
#include "core/OGL/OGL_state.h"
#include "core/TEX/tman.h"
#include "tests/GUI/gui_test_support.h"
#include "tests/OGL/ogl_live_window.h"
#include "tests/support/test_support.h"

#include <memory>

namespace gui_test {

class live_screen_fixture : public gui_fixture {
protected:
    static constexpr int k_width = 320, k_height = 240;

    static void SetUpTestSuite() { window() = ogl_test::open_live_window(k_width, k_height, "widget test"); }
    static void TearDownTestSuite()
    {
        if (!window()) return;
        GUI_reset_fonts();
        GUI_reset_resources();
        ogl_test::close_live_window(window());
    }
    void SetUp() override
    {
        gui_fixture::SetUp();
        if (!window()) TALVOR_WINDOW_MISSING("no display");
        QORVIS_make_current(window());
        OGL_set_ui_window_size(k_width, k_height);
        GUI_reset_resources();
        TEX_manager().init();
        screen = std::make_unique<probe_controller>("screen");
        root = new probe("root", nullptr);
        root->fills_children = false;
        screen->set_root_widget(root);
        root->layout({0, 0, k_width, k_height});
        GUI_set_root_controller(screen.get(), 0);
    }
    void TearDown() override
    {
        GUI_set_root_controller(nullptr, 0);
        screen.reset();
        if (window()) {
            GUI_reset_resources();
            TEX_manager().reset_for_testing();
            OGL_invalidate_texture_bindings();
        }
        gui_fixture::TearDown();
    }
    // The suite's window; null without a display.
    static QORVIS_window*& window()
    {
        static QORVIS_window* w = nullptr;
        return w;
    }

    std::unique_ptr<probe_controller> screen;
    probe* root = nullptr;
};

}  // namespace gui_test
