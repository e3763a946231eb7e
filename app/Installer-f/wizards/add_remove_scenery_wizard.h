#pragma once
// Adding or removing scenery regions of an existing installation: welcome (only for a folder
// given on the command line), the fetch of the directory, the installation to change (only when
// none was given), an existence scan of the scenery, the world map, the install and the result.
#include "app/Installer-f/wizard/wizard_func.h"

#include <memory>
#include <string>

class net_update_wizard;

class add_remove_scenery_wizard : public wizard_collection {
public:
    // folder: the installation, ending in '/'; empty lets the user pick one of the known ones.
    add_remove_scenery_wizard(INS_state& state, std::string folder, wizard_func* owner);

    const std::string& folder() const { return m_folder; }
    // The list of known copies, when the wizard offers one; else its first page.
    wizard_target folder_choice_step() const override;

private:
    std::string m_folder;
    wizard_func* m_pick = nullptr;
};

// The result page's first sentence for the counts of files to transfer and to delete.
std::string INS_scenery_result_sentence(bool failed, int transfer_count, int delete_count);
