/*
 * Turns a suggested name, or else the current recording's, into a numbered path under the output
 * folder. Names are checked before the disk is touched, then the base is built and the counter
 * tried upwards. The file itself is not created, so a caller that asks again before writing it
 * gets the same path.
 */
#include "core/ui/MACIBM_output_path.h"

#include "core/files/FILE_paths.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_string.h"

#include <atomic>
#include <filesystem>

namespace {

std::atomic<std::string (*)()> s_recording{nullptr};

// Empty stands for the default name. ':' is refused too: a path written in the Windows form
// turns it into a separator.
bool is_confined(const std::string& name)
{
    return name.empty() || (FILE_is_safe_relative_path(name) && name.find(':') == std::string::npos);
}

}  // namespace

void MACIBM_set_recording_path_source(std::string (*source)()) { s_recording.store(source); }

std::string MACIBM_unique_output_path(const std::string& suggested, const std::string& extension)
{
    if (!is_confined(suggested) || !is_confined(extension) || extension.find('/') != std::string::npos) {
        UTL_log(UTL_LOG_ERROR, "SYS", "Refused to write outside the output folder: %s", suggested.c_str());
        return {};
    }
    const std::string output = sim_product_info::get().m_output_folder;
    std::string base;
    if (suggested.empty()) {
        base = output;
        // Loaded once, so the null test and the call use the same pointer even if another thread
        // changes it.
        std::string (*recording)() = s_recording.load();
        std::string name = recording ? FILE_get_file_name(recording()) : std::string();
        // Drops only a dot with three characters after it: "flight.abc" becomes "flight", while a
        // bare ".abc" is kept.
        if (name.size() > 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
        base += name;
    } else {
        base = suggested.compare(0, output.size(), output) == 0 ? suggested : output + suggested;
    }
    // Cut before the counter and extension go on, so a long name cannot lose them.
    STR_cut_utf8(base, 100);

    std::string path;
    std::error_code ec;
    for (int n = 1;; ++n) {
        path = base + "_" + std::to_string(n) + extension;
        if (!std::filesystem::exists(path, ec)) break;
    }
    const std::string folder = FILE_get_parent_folder(path);
    if (!folder.empty() && folder != "./") std::filesystem::create_directories(folder, ec);
    return path;
}
