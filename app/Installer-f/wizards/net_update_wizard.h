#pragma once
// The network update of an existing installation: welcome, the installation to update (only when
// none was given), the fetch of the directory, the scan of the installed files, the disk space,
// the install and the result.
#include "app/Installer-f/wizard/wizard_func.h"

#include <string>

class any_get_install_info_net;
class any_checksum;
class any_run_install;

class net_update_wizard : public wizard_collection {
public:
    // folder: the installation, ending in '/'; empty lets the user pick one of the known ones.
    net_update_wizard(INS_state& state, std::string folder, wizard_func* owner);

    const std::string& folder() const { return m_folder; }
    any_get_install_info_net* fetch_step() const { return m_fetch; }
    any_checksum* scan_step() const { return m_scan; }
    any_run_install* run_step() const { return m_run; }

    outcome reports() const override { return outcome::update; }
    work_steps work() const override;
    // The list of known copies, when the wizard offers one; else its first page.
    wizard_target folder_choice_step() const override;

private:
    std::string m_folder;
    wizard_func* m_pick = nullptr;
    any_get_install_info_net* m_fetch = nullptr;
    any_checksum* m_scan = nullptr;
    any_run_install* m_run = nullptr;
};

// A failed result page's text: the problem (may be empty), the advice for a connection failure
// or for any other (a proxy's failure has its own), then the technical detail on a paragraph of its
// own. error_url: the address whose request failed ("" when none did). Every installer wizard ends
// a failure this way.
std::string INS_failure_text(const std::string& problem, UTL_err_code error_code, const std::string& connection_advice,
                             const std::string& other_advice, const std::string& error_message,
                             const std::string& error_url);

// The result page's subtitle for the wizard's outcome and the installation's path.
std::string INS_net_update_result_text(UTL_err_code error_code, const std::string& error_message,
                                       const std::string& error_url, bool anything_changed,
                                       const std::string& install_path);
