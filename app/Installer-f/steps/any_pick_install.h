#pragma once
// The destination step of a new installation: the user names the installation folder and picks
// the folder to create it in. Every frame the step makes the engine's installation folder follow
// the two, validates the place after each change (and then counts what the installation will
// need there), and explains on the page what will happen or why the place cannot be used; Next
// waits while it cannot. The test shell's "set_installer_destination <string>" sets the parent
// folder of the step entered last.
#include "app/Installer-f/screens/ins_ui_pick_install.h"
#include "app/Installer-f/wizard/wizard_func.h"
#include "messaging/UTL_broadcaster.h"

#include <cstdint>
#include <string>
#include <vector>

class CLI_output_pipe;
struct INS_installer_state;

class any_pick_install : public wizard_func, public UTL_listener {
public:
    // texts: the default name, the prompt while the name is empty, then the screen's three (the
    // folder chooser's message, enough space, too little space). Already translated.
    struct options {
        // Next waits while the volume lacks the space.
        bool require_space = false;
        // The totals count neither scenery nor optional components.
        bool base_files_only = false;
        INS_install_texts texts{};
    };
    any_pick_install(wizard_collection* owner, options o);
    ~any_pick_install() override;

    wizard_target go(wizard_page& page) override;
    std::unique_ptr<gui_widget_controller> create_ui() override;
    wizard_target enter() override;
    // The screen's postcard: the name or the folder changed.
    void receive(std::uint64_t message, std::uint64_t parameter) override;

    // The step's strings, which its screen edits in place. The parent folder ends with "/".
    std::string& parent_folder() { return m_parent_folder; }
    std::string& install_name() { return m_install_name; }
    const std::string& desktop_folder() const { return m_desktop_folder; }
    int location_status() const { return m_location_status; }
    // Validate again before the next page (the user or the test shell changed something).
    void request_validation() { m_revalidate = 1; }

private:
    std::string m_desktop_folder;
    std::string m_home_folder;  // looked up once, like the desktop: go() runs every frame
    std::string m_parent_folder;
    std::string m_install_name;
    std::uint8_t m_revalidate = 0;
    int m_base_files_only;
    INS_install_texts m_texts;
    int m_require_space;
    int m_location_status = 6;
    std::string m_location_reason;  // the system's words for a folder that could not be made
};


// Where the parent folder is, for the note that says where the new folder will appear: the
// desktop, the home folder (also when it stands in for a missing desktop), or elsewhere (no note:
// the page names the folder).
enum class INS_parent_place { k_elsewhere, k_desktop, k_home };
INS_parent_place INS_parent_place_of(const std::string& parent, const std::string& desktop, const std::string& home);

// The page's subtitle for a validation result (INS_install_path_check) and whether Next may
// stay enabled. parent: the parent folder as shown; place: where that folder is; reason: the
// system's words for why the folder could not be made, "" when there are none.
struct INS_pick_install_verdict {
    std::string subtitle;
    bool next_allowed = false;
};
INS_pick_install_verdict INS_pick_install_subtitle(int status, const std::string& install_name,
                                                   const std::string& parent, INS_parent_place place,
                                                   const std::string& reason = {});

// "set_installer_destination <string>": sets the live step's parent folder (a relative one is
// taken from the working folder, a missing "/" is added) and has it validated; without a live step it writes an error line and changes nothing.
void INS_set_installer_destination(INS_installer_state& state, CLI_output_pipe* out, std::vector<std::string>* words);
// Registers "set_installer_destination <string>", acting on the state's live step, unless the
// shell knows it already. Every construction of the step calls it with its wizard's state; the
// program calls it with its own before the shell reads its scripts. The state outlives the
// registry (or CLI_reset forgets the command first).
void INS_register_installer_commands(INS_installer_state& state);
