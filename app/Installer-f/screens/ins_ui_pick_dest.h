#pragma once
// The screen that picks an existing installation to work on: the known installations as radio
// buttons (ten at the most) and "Find It", which asks for a folder and walks up from it to the
// installation that holds it. The choice goes straight into the target string, the installation
// folder of the engine for every wizard. The copy found is put on the list of installations once
// the list's lock is had: while another installer holds it the screen says so and goes on
// drawing, a frame at a time, and a registration that fails is an alert with the reason.
#include "app/Installer-f/dialogs/INS_folder_dialog.h"
#include "core/GUI/GUI_controller.h"
#include "core/installer/UTL_known_installs_wait.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class gui_basic_button;
struct INS_engine_state;

// Asks the user for a folder (title, message, button text, start folder); nothing when cancelled.
using INS_folder_picker = std::function<std::optional<std::string>(
    const std::string& title, const std::string& message, const std::string& button, const std::string& start)>;
// The desktop's picker, else the installer's own folder dialog, which takes a folder only once
// check accepts it (no check: any folder that is there).
INS_folder_picker INS_system_folder_picker(INS_folder_check check = {});

class ins_ui_pick_dest : public gui_layout_widget_controller {
public:
    static constexpr int k_max_rows = 10;
    // Control and command ids.
    enum : std::int32_t {
        k_first_row = 12,     // 12..21: row k shown while installation k is known
        k_top_switcher = 24,  // 27 with exactly one installation, else 26
        k_bottom_switcher = 25,
        k_several = 26,
        k_one = 27,
        k_find_it = 23,
        k_list_wait = 28,  // shown while "Find It" waits for another installer to free the list
        k_rows_group = 0,  // the radio group of the rows
    };

    // The messages arrive translated. The choice is the engine's installation folder, among its
    // known installations. The picker defaults to the window layer's.
    ins_ui_pick_dest(INS_engine_state& engine, const std::string& one_install_message,
                     const std::string& several_installs_message, INS_folder_picker picker = {});

    void per_frame_update() override;
    float get_value(std::int32_t id) override;
    void select(std::int32_t group, std::int32_t choice) override;
    std::int32_t get_selection(std::int32_t group) override;
    void execute(std::int32_t command) override;

    const std::vector<gui_basic_button*>& radio_buttons() const { return m_radios; }

private:
    void build(const std::string& one_install_message, const std::string& several_installs_message);
    void find_it();
    // Puts the folder on the list of installations as soon as the list is free.
    void register_found(const std::string& folder);
    // Registers the folder found once the list's lock is had; tells the user when that fails.
    void poll_registration();
    // Moves the target to known installation k when that is allowed.
    void choose(std::size_t k);

    INS_engine_state& m_engine;
    std::string* m_target;  // the engine's installation folder
    INS_folder_picker m_pick_folder;
    std::vector<gui_basic_button*> m_radios;  // the widgets belong to the tree
    std::string m_found;                      // the folder "Find It" registers, until it is done
    std::optional<UTL_known_installs_wait> m_list_wait;
};
