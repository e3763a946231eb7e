#pragma once
// The licence agreement page: the product's three points with the "I agree" checkbox bound to
// the step's flag, the navigation-data supplier's terms in a scroll area, and the usage-data
// opt-in with a link to the page that explains it.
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

    // agreed belongs to the step and outlives the screen. The opener defaults to the browser.
    explicit ins_ui_eula(bool* agreed, INS_url_opener open_url = {});

    // 1 while the user sends usage data, whatever the id.
    float get_value(std::int32_t id) override;
    // Rounded to the nearest whole number, halves away from zero; turning it on starts a session.
    void set_value(std::int32_t id, float value) override;
    // Any command opens the page about usage data.
    void execute(std::int32_t command) override;

    static std::string about_analytics_url();

private:
    void build(bool* agreed);

    INS_url_opener m_open_url;
};

// The agreement step calls this when its page is shown: the opt-in starts ticked, but only from
// the first time the user can see it, so nothing is sent for users who never reach the page.
// Once per run: a later page keeps what the user chose.
void INS_eula_first_shown();
// Forgets that the page was shown (a new run, tests).
void INS_eula_reset_first_shown();
