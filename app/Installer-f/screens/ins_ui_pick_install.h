#pragma once
// The screen that places a new installation: its folder's name (typed), the parent folder (picked
// with the desktop's folder chooser) and the disk-space report for that place. The strings belong
// to the destination step; the screen tells the step of each change through its postcard.
#include "app/Installer-f/screens/ins_ui_pick_dest.h"
#include "core/GUI/GUI_controller.h"
#include "messaging/UTL_broadcaster.h"

#include <cstdint>
#include <string>
#include <utility>

// The destination step's texts, translated.
struct INS_install_texts {
    std::string default_name{};   // the installation's name until the user changes it
    std::string name_prompt{};    // the page's text while the name is empty
    std::string folder_prompt{};  // the folder chooser's message
    std::string enough{};         // shown when the volume has enough free space
    std::string not_enough{};     // shown when it has not
};

struct INS_engine_state;

class ins_ui_pick_install : public gui_layout_widget_controller {
public:
    enum : std::int32_t {
        k_name = 0,                // the editable name
        k_folder = 1,              // the parent folder, shown only
        k_change_destination = 2,  // the folder chooser
    };

    // folder and name belong to the step and outlive the screen; the report counts the engine's
    // totals. The picker defaults to the window layer's.
    ins_ui_pick_install(INS_engine_state& engine, std::string* folder, std::string* name,
                        const INS_install_texts& texts, const UTL_postcard& on_change, INS_folder_picker picker = {});

    // The report for the folder plus the name, with the enough and not-enough texts.
    void update_space_report();
    const std::string& space_report() const { return m_space_report; }

    // A changed name or folder (typed, pasted or set from outside) recomputes the report and
    // tells the step, once per change.
    void per_frame_update() override;

private:
    void build();
    // Only the name takes text; it is stored normalised, so a pasted "\" becomes "/".
    bool set_name(const std::string& text);
    // Asks for a new parent folder.
    void change_destination();

    UTL_postcard m_on_change;
    INS_engine_state& m_engine;
    std::string* m_folder;
    std::string* m_name;
    std::string m_last_name;
    std::string m_last_folder;
    std::string m_space_report;
    std::pair<double, double> m_reported_totals;  // download and disk KiB that the report shows
    INS_install_texts m_texts;
    INS_folder_picker m_pick_folder;
};
