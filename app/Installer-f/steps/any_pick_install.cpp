/*
 * Lets the user, or a command, choose a parent folder and an install name, and decides whether the
 * wizard may go on from there. The page and the command change the step's fields and raise a flag;
 * go() joins the two parts into the engine's install folder and, when the flag is up, validates
 * the path and prepares the file scan. The result is kept in the step, so later calls rebuild the
 * page from it without repeating that work. The command reaches the step through a pointer in the
 * installer state, set on entering and cleared on destruction.
 */
#include "app/Installer-f/steps/any_pick_install.h"

#include "app/Installer-f/screens/INS_pickers.h"
#include "app/Installer-f/steps/INS_checksum_to_end.h"
#include "app/Installer-f/texts/INS_format.h"
#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_session.h"
#include "core/files/FILE_paths.h"
#include "core/installer/INS_compare.h"
#include "app/Installer-f/wizard/INS_state.h"
#include "core/installer/INS_tiles.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"

#include <filesystem>

namespace {

// Used both to register the command and to recognise it among those registered, so the two cannot
// drift apart.
constexpr const char* k_command = "set_installer_destination <string>";

// The command on the installer state it was registered with.
class destination_command final : public CLI_command {
public:
    // The base class is constructed first, so it sees the words before they are moved into the
    // member.
    destination_command(CLI_output_pipe* pipe, std::vector<std::string> words, INS_installer_state& state)
        : CLI_command(pipe, words), m_words(std::move(words)), m_state(state)
    {
    }
    // The whole command runs in this one step, which is why is_done() needs no state.
    void step() override { INS_set_installer_destination(m_state, m_pipe, &m_words); }
    bool is_done() override { return true; }

private:
    std::vector<std::string> m_words;
    INS_installer_state& m_state;
};

class destination_factory final : public CLI_command_factory {
public:
    explicit destination_factory(INS_installer_state& state) : m_state(state) {}
    CLI_command_list create(CLI_output_pipe* pipe, std::vector<std::string> words) override
    {
        CLI_command_list out;
        out.push_back(std::make_unique<destination_command>(pipe, std::move(words), m_state));
        return out;
    }

private:
    // A reference, not a copy: the state must outlive the registered command.
    INS_installer_state& m_state;
};

}  // namespace

// Once per command registry: a second wizard with this step, or a step built after the shell
// started afresh, finds the command there already.
void INS_register_installer_commands(INS_installer_state& state)
{
    // Entries are compared by their tokens, so the command's text is split the same way first.
    std::vector<std::string> syntax;
    CLI_tokenize(k_command, syntax);
    for (const CLI_command_entry& entry : CLI_list_commands())
        if (entry.syntax == syntax) return;
    CLI_register_command(k_command, std::make_unique<destination_factory>(state), "");
}

namespace {

void follow(INS_engine_state& engine, const std::string& folder)
{
    // go() calls this each time it runs; without the early return the log would gain a line on
    // every pass.
    if (engine.m_install_folder == folder) return;
    engine.m_install_folder = folder;
    UTL_log(UTL_LOG_INFO, "DST", "Set installation destination to %s", engine.m_install_folder.c_str());
}

}  // namespace

// The default name has to be read before the texts are moved out of the options. Members are
// initialised in the order the class declares them, not in the order of this list, so
// m_install_name must stay declared ahead of m_texts.
any_pick_install::any_pick_install(wizard_collection* owner, options o)
    : wizard_func(owner, "Pick Destination", "Pick Installation"),
      m_desktop_folder(FILE_get_special_folder(FILE_FOLDER_DESKTOP)),
      m_home_folder(FILE_get_special_folder(FILE_FOLDER_HOME)), m_parent_folder(m_desktop_folder),
      m_install_name(o.texts.default_name), m_base_files_only(o.base_files_only ? 1 : 0), m_texts(std::move(o.texts)),
      m_require_space(o.require_space ? 1 : 0)
{
    INS_register_installer_commands(state().installer);
}

any_pick_install::~any_pick_install()
{
    // Cleared only if it still points here: another step may have been entered since, and its
    // pointer must survive this one's end.
    if (state().installer.live_pick_step == this) state().installer.live_pick_step = nullptr;
}

wizard_target any_pick_install::enter()
{
    // From here the destination command acts on this step. The path is validated again on each
    // entry, because the disk may have changed since the last visit.
    state().installer.live_pick_step = this;
    m_revalidate = 1;
    return this;
}

std::unique_ptr<gui_widget_controller> any_pick_install::create_ui()
{
    // The installer's own folder dialog takes only a folder this page would accept, with the
    // page's own words for one it would not.
    INS_folder_check check = [this](const std::string& folder) {
        std::string reason;
        // Validates the same joined path that go() would build. An empty answer means the folder
        // is accepted, anything else is the reason to show.
        const int status = INS_validate_install_path(m_install_name, folder + m_install_name + "/", &reason);
        if (status == INS_PATH_VALID || status == INS_PATH_UNFINISHED) return std::string();
        // A copy, because the conversion changes its argument in place and the place lookup below
        // compares the original spelling.
        std::string parent = folder;
        FILE_to_native_path(parent);
        return INS_pick_install_subtitle(status, m_install_name, parent,
                                         INS_parent_place_of(folder, m_desktop_folder, m_home_folder), reason)
            .subtitle;
    };
    // The controller is given the addresses of the step's own folder and name, so a change made
    // through them is what the next go() reads.
    return std::make_unique<ins_ui_pick_install>(state().engine, &m_parent_folder, &m_install_name, m_texts,
                                                 UTL_postcard(this, 0, 0), INS_system_folder_picker(std::move(check)));
}

// Only raises the flag; the validation itself waits for go(). The message's two numbers carry
// nothing that is needed here.
void any_pick_install::receive(std::uint64_t, std::uint64_t) { m_revalidate = 1; }

wizard_target any_pick_install::go(wizard_page& page)
{
    page.title = TRN_format1(TRN_translate("Pick Install Destination for %1:install%."),
                             state().engine.m_directory.m_remote_folder);
    page.back_step = previous();
    // Allowed at first, then withdrawn below for a missing name, a refused location or too little
    // space.
    page.next_step = next();
    if (m_install_name.empty()) {
        // A raised flag waits until there is a name to validate.
        follow(state().engine, m_parent_folder);
        page.next_step = wizard_step_none;
        page.subtitle = m_texts.name_prompt;
        return this;
    }
    // Relies on the parent ending with a slash: "/srv/" and "Talvor 11" give "/srv/Talvor 11/".
    follow(state().engine, m_parent_folder + m_install_name + "/");
    // Validation and scan run only on request, as go() is called repeatedly while the page is
    // open. The stored status and reason serve the calls in between.
    if (m_revalidate) {
        m_revalidate = 0;
        m_location_status = INS_validate_install_path(m_install_name, state().engine.m_install_folder,
                                                      &m_location_reason);
        if (m_location_status == INS_PATH_VALID || m_location_status == INS_PATH_UNFINISHED) {
            // Base files are let through in either case; the other two groups share one switch. A
            // step for base files only sets the filter to 1, 0, 0, any other to 1, 1, 1.
            const int extras = m_base_files_only == 0 ? 1 : 0;
            INS_set_file_filter(state().engine, 1, extras, extras);
            // A new place does not exist yet, so the pass marks every file absent at once; one that
            // appeared meanwhile could take long, and the page must not hang on it. An unfinished
            // installation is only looked at here: the scenery step checks its files.
            const int exists_only = m_location_status == INS_PATH_UNFINISHED ? 1 : 0;
            // A pass that does not succeed within its limit overrides the good status, so the page
            // shows the general refusal and offers no next step.
            if (!INS_run_checksum_to_end(state().engine, exists_only, 10.0)) m_location_status = INS_PATH_OTHER_FAILURE;
            INS_clear_selected_tiles(state().engine);
            (void)INS_scan_installed_scenery(state().engine, 1);  // the defaults: nothing is read
            INS_compute_update_totals(state().engine);
        }
    }
    std::string parent = m_parent_folder;
    FILE_to_native_path(parent);
    // Built anew on each call from the stored status, so the text always matches the current
    // folder and name.
    const INS_pick_install_verdict verdict = INS_pick_install_subtitle(
        m_location_status, m_install_name, parent,
        INS_parent_place_of(m_parent_folder, m_desktop_folder, m_home_folder), m_location_reason);
    page.subtitle = verdict.subtitle;
    // The location is judged first; free space is looked at only for a place that is otherwise
    // accepted, and only if the step requires it.
    if (!verdict.next_allowed) page.next_step = wizard_step_none;
    else if (m_require_space && !INS_has_enough_disk_space(state().engine)) page.next_step = wizard_step_none;
    return this;
}

// Compares whole strings, so the spelling and the closing slash must match. A folder somewhere
// below the desktop counts as elsewhere.
INS_parent_place INS_parent_place_of(const std::string& parent, const std::string& desktop, const std::string& home)
{
    // Without a desktop folder the desktop is the home folder, and it must be called that.
    if (parent == home) return INS_parent_place::k_home;
    if (parent == desktop) return INS_parent_place::k_desktop;
    return INS_parent_place::k_elsewhere;
}

// Maps a validation status to the page's text and to whether the user may go on; only a valid
// place and an unfinished installation allow it. It touches no state, so the page and the folder
// dialog's check share the same words. The place matters only for a valid location, the system's
// reason only for the general refusal.
INS_pick_install_verdict INS_pick_install_subtitle(int status, const std::string& install_name,
                                                   const std::string& parent, INS_parent_place place,
                                                   const std::string& reason)
{
    const std::string pick_new = TRN_translate("Please pick a new installation location.");
    switch (status) {
    case INS_PATH_VALID: {
        std::string text = TRN_format2(
            TRN_translate("The installer will create the folder “%1:install name%” inside the folder "
                          "“%2:parent folder%.”"),
            install_name, parent);
        if (place == INS_parent_place::k_desktop)
            text += "\n\n" + TRN_format1(TRN_translate("(The folder %1:install name% will appear on your desktop.)"),
                                         install_name);
        else if (place == INS_parent_place::k_home)
            text += "\n\n" +
                    TRN_format1(TRN_translate("(The folder %1:install name% will appear in your home folder.)"),
                                install_name);
        return {text, true};
    }
    case INS_PATH_UNFINISHED:
        return {TRN_format2(TRN_translate("The installer will finish the installation in the folder “%1:install name%” "
                                          "inside the folder “%2:parent folder%,” which an earlier run did not "
                                          "complete."),
                            install_name, parent),
                true};
    case INS_PATH_BAD_NAME:
        return {TRN_translate("Please pick a name for your Talvor folder that does not contain slashes or the "
                              "‘:’ character."),
                false};
    case INS_PATH_FORBIDDEN:
        return {TRN_format1(TRN_translate("Talvor cannot be installed to the location “%1:parent folder%,” "
                                          "because this location is known to cause problems with Talvor."),
                            parent) +
                    "\n\n" + pick_new,
                false};
    case INS_PATH_REFUSED:
        return {TRN_format1(TRN_translate("You do not have permission to install Talvor to the location "
                                          "“%1:parent folder%.”"),
                            parent) +
                    " " + pick_new,
                false};
    case INS_PATH_READ_ONLY:
        return {TRN_format1(TRN_translate("The location “%1:parent folder%” is on a read-only DVD-ROM or "
                                          "drive."),
                            parent) +
                    " " + pick_new,
                false};
    // Ends with its own advice instead of the shared sentence, since a different name in the same
    // folder is enough.
    case INS_PATH_EXISTS:
        return {TRN_format2(TRN_translate("The folder “%1:install name%” already exists inside the folder "
                                          "“%2:parent folder%.”"),
                            install_name, parent) +
                    " " + TRN_translate("Please change the install name or destination."),
                false};
    // Also reached when go() marks a failed scan as another failure; the reason may then be empty
    // and its sentence is left out.
    default: {
        std::string text = TRN_format1(TRN_translate("Talvor cannot be installed to the location “%1:parent folder%.”"),
                                       parent);
        // Appended a piece at a time: GCC 12 warns of an overlap that cannot happen in " " + a temporary.
        if (!reason.empty()) {
            text += ' ';
            text += TRN_format1(TRN_translate("The system says: %1:reason%."), reason);
        }
        text += ' ';
        text += pick_new;
        return {text, false};
    }
    }
}

// Changes only the parent folder and keeps the install name. It works only once a pick step has
// been entered; otherwise it prints an error and changes nothing.
void INS_set_installer_destination(INS_installer_state& state, CLI_output_pipe* out, std::vector<std::string>* words)
{
    if (!state.live_pick_step) {
        out->printf("ERROR: destination being set but there is no live pick-destination wizard.\n");
        return;
    }
    // The first word is the command itself. A missing folder becomes "." below and so means the
    // working folder.
    std::string folder = words->size() > 1 ? (*words)[1] : std::string();
    // Stored folders are whole paths: a script names one inside its working folder.
    if (folder.empty() || folder[0] != '/') {
        // With the working folder "/srv", "games" becomes "/srv/games" and "../opt" becomes
        // "/opt". If the path cannot be made absolute, the words stay as given.
        std::error_code ec;
        const std::filesystem::path whole = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
        if (!ec) folder = whole.lexically_normal().string();
    }
    // Every stored folder ends with "/"; without it the name would be glued to the folder's.
    if (folder.empty() || folder.back() != '/') folder += '/';
    state.live_pick_step->parent_folder() = folder;
    // Nothing is checked here, so the command reports no bad folder; the next go() with a name
    // validates it and shows the verdict on the page.
    state.live_pick_step->request_validation();
}
