#pragma once
// A suite of modal-frame tests in a real display: the main window opens once for the suite, and
// every test gets a framework whose frame runs the test's probe, the one buffer swap and the frame
// limiter on a fake clock (each reading moves it 5 ms; a sleep only moves it on), so modal loops
// run at full speed and their waits can be read back.
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_state.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/MACIBM_startup.h"
#include "core/ui/wmgr_windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class modal_framework_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (wmgr_init(1)) s_main = wmgr_get_main_window();
    }
    static void TearDownTestSuite()
    {
        if (s_main) wmgr_init(0);
        s_main = nullptr;
    }
    // The probe runs where the program draws its frame; root becomes the root controller.
    void start_framework(void (*probe)(void*), gui_widget_controller* root)
    {
        GUI_reset_state();
        s_sleeps.clear();
        fw.m_limiter = MACIBM_frame_limiter(&fake_clock, &fake_sleep);
        fw.m_frame.add({"probe", UTL_FRAME_DRAW, probe, nullptr});
        fw.m_frame.add(wmgr_end_frame_participant());
        fw.m_frame.add(MACIBM_frame_limit_participant(fw));
        fw.m_limiter.start();
        MACIBM_set_modal_framework(&fw);
        GUI_set_root_controller(root, 0);
    }
    void TearDown() override
    {
        if (!s_main) return;
        MACIBM_set_modal_framework(nullptr);
        GUI_set_root_controller(nullptr, 0);
        GUI_reset_state();
    }

    static std::uint64_t fake_clock() { return s_usec += 5000; }
    static void fake_sleep(std::uint64_t usec)
    {
        s_sleeps.push_back(usec);
        s_usec += usec;
    }

    static inline talvor_window* s_main = nullptr;
    static inline std::uint64_t s_usec = 0;
    static inline std::vector<std::uint64_t> s_sleeps;
    char* argv0 = nullptr;
    MACIBM_framework fw{0, &argv0};
};
