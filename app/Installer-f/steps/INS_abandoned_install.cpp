/*
 * Decides whether the folder of an abandoned installation may be deleted, and words what the user
 * is told about things left in it. The check only answers and deletes nothing itself. Of the two
 * reports, one raises its alert directly, while the other hands its text back for the caller to
 * show; both log every entry.
 */
#include "app/Installer-f/steps/INS_abandoned_install.h"

#include "core/files/FILE_paths.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Resolves links and dots and ends the result with a slash, so that two spellings of one folder
// compare equal. The path need not exist in full; an error gives an empty string, which callers
// must test for.
std::string canonical_or_empty(const std::string& path)
{
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(path, ec);
    return ec ? std::string() : FILE_with_slash(p.string());
}

}  // namespace

bool INS_may_delete_abandoned_install(const std::string& folder, bool ours)
{
    if (!ours || folder.empty() || folder[0] != '/') return false;
    // The folder itself must be a real folder, not a link to one.
    std::string bare = folder;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    // lstat describes a link itself, but a trailing slash would make it follow the link, which is
    // why the slashes were stripped first. That loop stops at one character, so "/" does not
    // become empty.
    struct stat st {};
    if (lstat(bare.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const std::string real = canonical_or_empty(bare);
    // Catches the root under another spelling too: "/usr/.." passes the tests above and resolves
    // to "/".
    if (real.empty() || real == "/") return false;
    const char* home = std::getenv("HOME");
    const std::string protected_folders[] = {home ? canonical_or_empty(home) : std::string(),
                                             canonical_or_empty(FILE_get_special_folder(FILE_FOLDER_DESKTOP))};
    // Only the protected folders themselves are refused; a folder inside one of them passes. An
    // unset HOME gives an empty entry, which is skipped.
    for (const std::string& p : protected_folders)
        if (!p.empty() && real == p) return false;
    return true;
}

// Expects at least one entry in kept: the alert is raised whatever the list holds.
void INS_report_kept_folders(const std::string& folder, const std::vector<std::string>& kept)
{
    std::string names;
    for (const std::string& k : kept) {
        UTL_log(UTL_LOG_WARNING, "INS", "Kept %s: it is on another file system. %s stays, marked unfinished.",
                k.c_str(), folder.c_str());
        names += (names.empty() ? "" : ", ") + k;
    }
    MACIBM_alert(TRN_format1(TRN_translate("What lies on another drive or file system mounted inside the "
                                           "installation (a disk, a memory stick, a network share) was not "
                                           "deleted: %1:folders%"),
                             names),
                 TRN_format1(TRN_translate("Everything else was deleted; %1:install folder% stays, as an unfinished "
                                           "installation that the installer offers to finish at its next start."),
                             folder),
                 "", "", 2, __FILE__, __LINE__);
}

std::string INS_kept_for_others_text(const std::string& folder, const std::vector<std::string>& not_written)
{
    std::string names;
    // Every entry is logged, but only three are shown: five entries a to e give "a, b, c, …", with
    // the ellipsis added once, at index 3.
    for (std::size_t i = 0; i < not_written.size(); ++i) {
        UTL_log(UTL_LOG_WARNING, "INS", "Kept %s: this run did not write it. %s stays.", not_written[i].c_str(),
                folder.c_str());
        // A few name the rest: a folder that another process filled is told by its first entries.
        if (i == 3) names += ", …";
        if (i >= 3) continue;
        // The conversion changes its argument in place, so it works on a copy.
        std::string shown = not_written[i];
        FILE_to_native_path(shown);
        names += (names.empty() ? "" : ", ") + shown;
    }
    std::string shown = folder;
    FILE_to_native_path(shown);
    return TRN_format2(TRN_translate("Everything the installer wrote was removed, but %1:folder% stays: another "
                                     "program or person put something into it while the installation ran, which the "
                                     "installer did not write and did not delete: %2:files%"),
                       shown, names);
}
