#pragma once
// One "Contact Support" button that opens the support page in the user's browser; the last page
// of a wizard shows it after a failure.
#include "core/GUI/GUI_controller.h"

#include <functional>
#include <string>

// Opens a page; the screens take one so tests can see what would open.
using INS_url_opener = std::function<void(const std::string& url)>;
// The window layer's browser launch.
INS_url_opener INS_system_url_opener();

class ins_ui_get_support : public gui_widget_controller {
public:
    // Opens a page; defaults to the window layer's browser launch.
    using url_opener = INS_url_opener;
    explicit ins_ui_get_support(url_opener open_url = {});

    enum : std::int32_t { k_contact = 0 };  // opens the support page

    // The support page on the lookup host.
    static std::string support_url();

private:
    url_opener m_open_url;
};
