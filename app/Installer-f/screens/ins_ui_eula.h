#pragma once
// The licence agreement page: the product's three points with the "I agree" checkbox bound to
// the step's flag, the navigation-data supplier's terms in a scroll area, and the usage-data box
// with a link to the page that explains it. The box only records the user's choice in the step;
// the step makes it the opt-in when the user moves on, so ticking it here sends nothing.
#include "app/Installer-f/screens/ins_ui_get_support.h"
#include "core/GUI/GUI_controller.h"

#include <cstdint>
#include <string>

class ins_ui_eula : public gui_layout_widget_controller {
public:
    enum : std::int32_t {
        k_opt_in = 0,      // the usage-data checkbox
        k_learn_more = 1,  // opens the page about usage data
    };

    // agreed and send_usage belong to the step and outlive the screen. The opener defaults to
    // the browser.
    ins_ui_eula(bool* agreed, bool* send_usage, INS_url_opener open_url = {});

    static std::string about_analytics_url();

private:
    void build(bool* agreed);

    // The usage-data box: a value is rounded to the nearest whole number, halves away from zero;
    // nonzero ticks the box.
    bool* m_send_usage;
    INS_url_opener m_open_url;
};
