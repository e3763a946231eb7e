#include "app/Installer-f/wizard/INS_installer_state.h"

#include "core/files/FILE_ops.h"
#include "core/types/UTL_runtime.h"

#include <filesystem>

namespace {

std::string absolute_folder(const std::string& folder)
{
    if (folder.empty()) return {};
    std::error_code ec;
    std::string out = std::filesystem::absolute(folder, ec).lexically_normal().string();
    if (ec) out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    return out;
}

}  // namespace

INS_installation_argument INS_parse_installation_argument(const std::string& text)
{
    INS_installation_argument a;
    std::string rest = text;
    if (rest.empty()) return a;
    if (rest.size() > 3 && rest.compare(0, 3, "SCN") == 0) {
        a.scenery = true;
        rest.erase(0, 3);
    }
    a.betas = 0;
    if (rest.size() > 3 && rest.compare(0, 3, "BTA") == 0) {
        a.betas = 1;
        rest.erase(0, 3);
    }
    if (rest.empty()) return a;
    // Only a file that is there is the simulator's executable, taken with its folder. Any other
    // path is the folder itself, whether or not it exists yet: taking its last part for an
    // executable would install into the folder above, which nobody named.
    if (rest.back() != '/' && FILE_file_exists(rest)) {
        const std::size_t slash = rest.rfind('/');
        a.exe_name = slash == std::string::npos ? rest : rest.substr(slash + 1);
        a.folder = absolute_folder(slash == std::string::npos ? std::string(".") : rest.substr(0, slash + 1));
        return a;
    }
    // A prefix alone (too short to count as one) names no folder: an install must never go to a
    // folder called like it.
    if ((rest == "SCN" || rest == "BTA") && !FILE_is_directory(rest)) return a;
    a.folder = absolute_folder(rest);
    return a;
}

void INS_apply_installation_argument(INS_installer_state& state, const INS_installation_argument& a)
{
    state.scenery_mode = a.scenery ? 1 : 0;
    if (a.betas >= 0) g_get_beta = a.betas != 0;
    state.cmdline_install_path = a.folder;
    if (!a.exe_name.empty()) state.sim_exe_name = a.exe_name;
}

void INS_note_chosen_folder(INS_installer_state& state, const std::string& folder)
{
    if (folder == state.chosen_folder) return;
    state.chosen_folder = folder;
    state.chosen_look = folder.empty() ? INS_folder_content::absent : INS_classify_folder(folder);
}
