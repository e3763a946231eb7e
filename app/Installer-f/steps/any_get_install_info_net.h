#pragma once
// The step that fetches the server list and the installation directory over the network. No
// screen of its own: the page shows which server is asked and how far the fetch is; the step
// moves on when the directory is in, or to the wizard's result page on a failure. A directory
// that refused records is in, but leaves its error on the wizard: an update goes on with the rest
// and still ends failed, also when it then finds nothing to do; a new installation ends there.
#include "app/Installer-f/wizard/wizard_func.h"

#include <memory>

class download_directory;

class any_get_install_info_net : public wizard_func {
public:
    struct options {
        // A disc holds the directory already: the step passes on at once (to the result page,
        // with refusal_ends_flow, when that directory refused records).
        bool skip_for_disc = false;
        // The fetch asks for betas when the user chose them.
        bool allow_betas = false;
        // A directory that refused records ends the flow on the result page at once (a new
        // installation: nothing is made from it); otherwise the flow goes on with its safe files.
        bool refusal_ends_flow = false;
        // Already translated: the page's title; its text while the server list comes; while the
        // directory comes ("%1:server name%"); the progress line ("%1:progress%" then "%").
        std::string title{}, asking_servers{}, fetching_directory{}, progress{};
    };
    any_get_install_info_net(wizard_collection* owner, options o);
    ~any_get_install_info_net() override;

    wizard_target go(wizard_page& page) override;
    wizard_target enter() override;
    void leave() override;
    bool skip_on_back() override { return true; }

    // The fetch's progress in percent, as the page shows it.
    static float fetch_progress(int state, float server_list_percent, float directory_percent);

private:
    std::unique_ptr<download_directory> m_fetch;
    options m_o;
};
