/*
 * Lets the user settle which installation a wizard works on, by radio button or by picking a
 * folder, and writes the choice into the engine's install folder. Visible rows, switcher pages and
 * the lit radio button are worked out from the engine whenever the toolkit asks, so they need no
 * refresh when the list of known installations changes; only the row texts are pushed, from the
 * per-frame update. A picked folder becomes the target straight away, while its entry in the list
 * of installations may have to wait for a lock that later frames poll.
 */
#include "app/Installer-f/screens/ins_ui_pick_dest.h"

#include "app/Installer-f/dialogs/INS_folder_picking.h"
#include "app/Installer-f/screens/INS_pickers.h"
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/files/FILE_paths.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_known_installs.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"

#include <utility>

namespace {

constexpr std::int32_t k_text_style = 7;
constexpr std::int32_t k_radio_style = 3;

// Takes the path by value because the conversion works in place: the caller's stored path keeps
// its own form and only the text for display changes.
std::string native(std::string path)
{
    FILE_to_native_path(path);
    return path;
}

// The row that holds one radio button or the "Find It" button.
void begin_button_row(gui_layout_builder& b)
{
    b.begin_row_with_padding(GUI_ALIGN_LEFT, GUI_ALIGN_FILL, 0, 8, 0, 0, 0, "Radio btn packer");
}

// In the installer's own dialog "Find It" takes a folder in or above which an installation is.
std::string INS_find_it_check(const std::string& folder)
{
    // Picking "Talvor 11/Resources" tests that folder first and then "Talvor 11". An empty answer
    // accepts the folder, any other is the reason for refusing it. The walk ends at the root,
    // where the parent is empty or the folder itself; without that test it would loop for ever.
    for (std::string at = folder;;) {
        if (INS_is_installation_folder(at)) return {};
        const std::string parent = FILE_get_parent_folder(at);
        if (parent.empty() || parent == at)
            return TRN_translate("Please be sure to select the folder that contains the Talvor application.");
        at = parent;
    }
}

}  // namespace

INS_folder_picker INS_system_folder_picker(INS_folder_check check)
{
    // The check is moved into the closure, so the returned picker carries it along and does not
    // depend on the argument's lifetime.
    return [check = std::move(check)](const std::string& title, const std::string& message, const std::string& button,
                                      const std::string& start) {
        return INS_pick_folder(title, message, button, start, check);
    };
}

// m_target points into the engine, so the engine must outlive this screen. An empty picker is
// replaced here, which lets find_it call m_pick_folder without a test.
ins_ui_pick_dest::ins_ui_pick_dest(INS_engine_state& engine, const std::string& one_install_message,
                                   const std::string& several_installs_message, INS_folder_picker picker)
    : gui_layout_widget_controller("Net pick dest WC"), m_engine(engine), m_target(&engine.m_install_folder),
      m_pick_folder(picker ? std::move(picker) : INS_system_folder_picker(&INS_find_it_check))
{
    // One installation, nothing chosen yet: choose it, unless it is a place that would need an
    // alert; the user picks such a place knowingly.
    if (m_engine.m_known_installs.size() == 1 && m_target->empty() && !m_engine.m_known_installs[0].empty() &&
        !INS_path_has_steam(m_engine.m_known_installs[0]) &&
        !INS_path_has_program_files(m_engine.m_known_installs[0])) {
        *m_target = m_engine.m_known_installs[0];
        UTL_log(UTL_LOG_INFO, "DST", "Set initial target to %s", m_target->c_str());
    }
    build(one_install_message, several_installs_message);
}

void ins_ui_pick_dest::build(const std::string& one_install_message, const std::string& several_installs_message)
{
    gui_layout_builder b = STYLE_init_builder(this);
    b.begin_packer("Pick destination container");

    b.pack_top();
    b.add_vertical_gap(8);
    b.pack_top();
    // A switcher shows the child whose id equals the value get_value returns for the switcher.
    // With one known installation that is k_one, the single label; otherwise it is k_several, the
    // column.
    b.add_switcher(k_top_switcher);
    b.add_label(one_install_message, k_text_style);
    b.set_label_wrap(true);
    b.set_last_id(k_one);
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "Instructions for multiple installs");
    // set_last_id tags the widget made last, so it has to come before the column gets its labels;
    // after them it would tag a label and the switcher would not find the column.
    b.set_last_id(k_several);
    b.add_label(TRN_translate("You have more than one copy of Talvor 11 installed on this computer."), k_text_style);
    b.set_label_wrap(true);
    b.add_vertical_gap(8);
    b.add_label(several_installs_message, k_text_style);
    b.set_label_wrap(true);
    b.end_container();
    b.end_container();
    b.pack_top();
    b.add_vertical_gap(8);
    b.pack_top();
    // get_value answers 1 for this id only while the lock is being waited for, and the squisher
    // shows its content by that value.
    b.add_squisher(k_list_wait);
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "List wait");
    b.add_label(UTL_known_installs_wait_text(), k_text_style);
    b.set_label_wrap(true);
    b.add_vertical_gap(8);
    b.end_container();
    b.end_container();

    b.pack_bottom();
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "Find other install");
    b.add_vertical_gap(50);
    b.add_switcher(k_bottom_switcher);
    b.add_label(TRN_translate("Is the copy of Talvor 11 you’re looking for missing from this list?"), k_text_style);
    b.set_label_wrap(true);
    b.set_last_id(k_several);
    b.add_label(TRN_translate("Are you looking for a different copy of Talvor 11 on your computer?"), k_text_style);
    b.set_label_wrap(true);
    b.set_last_id(k_one);
    b.end_container();
    b.add_vertical_gap(8);
    begin_button_row(b);
    STYLE_add_minor_button(b, TRN_translate("Find It"), k_find_it, STYLE_min_size{15, 20});
    b.end_container();
    b.end_container();

    // The list is packed last so that it takes the height left between the top and bottom parts,
    // and it scrolls when the rows need more.
    b.pack_fill();
    b.begin_vertical_scroll_area();
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "Installations available");
    // All ten rows are built once and get_value hides those without an installation, so a copy
    // found later needs no new widgets. An eleventh installation has no row, but it can still be
    // the target through "Find It".
    for (int k = 0; k < k_max_rows; ++k) {
        b.add_squisher(k_first_row + k);
        begin_button_row(b);
        // Choices count from 1: row 0 sends 1 and select takes the 1 off again. That leaves 0 free
        // for "no row chosen".
        b.add_radio_button("", k_rows_group, k + 1, k_radio_style, "focus_res_radio.png");
        // Must follow the radio button directly, while it is still the last widget. The cast
        // relies on add_radio_button having made a gui_basic_button. The index in m_radios is the
        // index of the installation shown.
        m_radios.push_back(static_cast<gui_basic_button*>(b.last_widget()));
        b.end_container();
        b.end_container();
    }
    b.end_container();
    b.end_container();

    b.end_container();
    b.install_root();
}

void ins_ui_pick_dest::per_frame_update()
{
    // Polled before the texts are compared, so an installation that joins the engine's list in
    // this frame gets its row text in the same frame.
    poll_registration();
    // Only a changed text is set: setting one asks for a new layout.
    for (std::size_t k = 0; k < m_radios.size(); ++k) {
        const std::string text = k < m_engine.m_known_installs.size() ? native(m_engine.m_known_installs[k])
                                                                      : std::string();
        if (m_radios[k]->state_text(0) != text) m_radios[k]->set_all_texts(text);
    }
}

float ins_ui_pick_dest::get_value(std::int32_t id)
{
    const std::size_t n = m_engine.m_known_installs.size();
    // Row ids map to list positions by subtracting k_first_row: id 14 is row 2, shown once at
    // least three installations are known.
    if (id >= k_first_row && id < k_first_row + k_max_rows)
        return static_cast<std::size_t>(id - k_first_row) < n ? 1.0f : 0.0f;
    if (id == k_top_switcher || id == k_bottom_switcher) return n == 1 ? k_one : k_several;
    if (id == k_list_wait) return m_list_wait && m_list_wait->current() == UTL_known_installs_wait::state::waiting;
    return 0.0f;
}

std::int32_t ins_ui_pick_dest::get_selection(std::int32_t group)
{
    if (group != k_rows_group) return -1;
    // Adds the 1 that select subtracts, so the target at position 2 lights choice 3. The answer
    // comes from the target itself, which keeps the buttons right when find_it changes it.
    return static_cast<std::int32_t>(INS_index_of_install(m_engine, *m_target)) + 1;
}

void ins_ui_pick_dest::choose(std::size_t k)
{
    // A row beyond the known installations is ignored, and choosing the present target again ends
    // here, before the location check is run a second time.
    if (k >= m_engine.m_known_installs.size() || *m_target == m_engine.m_known_installs[k]) return;
    if (!INS_check_install_location(m_engine.m_known_installs[k])) return;
    *m_target = m_engine.m_known_installs[k];
}

void ins_ui_pick_dest::select(std::int32_t group, std::int32_t choice)
{
    if (group != k_rows_group) return GUI_report_unknown_id(get_debug_name(), "select", group);
    // choose may decline, so the target is compared before and after, and only a real change is
    // logged.
    const std::string before = *m_target;
    if (choice >= 1) choose(static_cast<std::size_t>(choice - 1));
    if (*m_target != before) UTL_log(UTL_LOG_INFO, "DST", "Set target to %s", m_target->c_str());
}

void ins_ui_pick_dest::execute(std::int32_t command)
{
    const std::string before = *m_target;
    // Command 23 is "Find It" and 1 to 10 are rows, the same one-based numbers that select takes,
    // so the two ranges cannot clash.
    if (command == k_find_it) find_it();
    else if (command >= 1 && command <= k_max_rows) choose(static_cast<std::size_t>(command - 1));
    if (*m_target != before) UTL_log(UTL_LOG_INFO, "DST", "Set target to %s", m_target->c_str());
}

void ins_ui_pick_dest::find_it()
{
    // The walk below uses the target itself as its working variable. The earlier choice is kept
    // here and put back when the location is refused or no installation is found.
    const std::string saved = *m_target;
    // The picker shows the current copy among its neighbours: it opens at the folder that holds it.
    const std::string start = INS_picker_start_folder(saved, FILE_get_special_folder(FILE_FOLDER_HOME));
    const std::optional<std::string> chosen = m_pick_folder(TRN_translate("Select Talvor 11"),
                                                            TRN_translate("Select Your Copy of Talvor 11."),
                                                            TRN_translate("Select"), start);
    // Cancelling leaves before anything is written, so the target and a registration still pending
    // stay as they were.
    if (!chosen) return;
    *m_target = *chosen;
    // The user may have picked a folder inside the installation: walk up to the one that holds it.
    for (;;) {
        if (INS_is_installation_folder(*m_target)) {
            // Only a location that passes the check is registered; the target then already holds
            // the installation's folder rather than the folder picked inside it.
            if (INS_check_install_location(*m_target)) register_found(*m_target);
            else *m_target = saved;
            return;
        }
        const std::string parent = FILE_get_parent_folder(*m_target);
        // The root has been reached without a match. The alert names the folder the user picked,
        // not the root where the walk ended.
        if (parent.empty() || parent == *m_target) {
            MACIBM_alert(TRN_translate("You selected the folder path:"), *chosen,
                         TRN_translate("But it does not appear to be an installed copy of Talvor 11."),
                         TRN_translate("Please be sure to select the folder that contains the Talvor application."), 1,
                         "app/Installer-f/ins_common", 1875);
            *m_target = saved;
            return;
        }
        *m_target = parent;
    }
}

void ins_ui_pick_dest::register_found(const std::string& folder)
{
    // A new find replaces the folder and drops any earlier wait, so the wait always belongs to
    // m_found. Without a lock path there is no wait object and registration goes ahead without a
    // held lock.
    m_found = folder;
    m_list_wait.reset();
    if (const std::string lock_path = UTL_known_installs_lock_path(); !lock_path.empty())
        m_list_wait.emplace(lock_path);
    // Polling at once lets a free list be dealt with now instead of in the next frame.
    poll_registration();
}

void ins_ui_pick_dest::poll_registration()
{
    // A non-empty m_found is the sign that a registration is pending, so in other frames this
    // costs one test.
    if (m_found.empty()) return;
    FILE_lock* held = nullptr;
    std::string reason;
    if (m_list_wait) {
        // While waiting, m_found is kept and the next frame tries again. A lock that was taken is
        // handed on to the registration, and a time-out fills reason, which skips the registration
        // below.
        switch (m_list_wait->poll()) {
        case UTL_known_installs_wait::state::waiting: return;
        case UTL_known_installs_wait::state::taken: held = &m_list_wait->lock(); break;
        case UTL_known_installs_wait::state::timed_out: reason = m_list_wait->reason(); break;
        // A lock file that cannot be made: the registration says what failed.
        case UTL_known_installs_wait::state::failed: break;
        }
    }
    // Cleared before the registration and the alert, so that a further poll finds nothing pending
    // and the folder is handled once.
    const std::string folder = std::exchange(m_found, {});
    // held points into m_list_wait, so the wait object must stay alive until this call has
    // returned.
    const bool listed = reason.empty() && INS_register_known_install(m_engine, folder, &reason, held);
    // The list is free again before the user is told: other installers change it meanwhile.
    m_list_wait.reset();
    if (listed) return;
    UTL_log(UTL_LOG_WARNING, "INS", "%s is not registered: the updater may not find it.", folder.c_str());
    // A folder the list never holds is no failure.
    if (!reason.empty())
        MACIBM_alert(TRN_translate("This copy of Talvor could not be added to the list of installations, so the "
                                   "Talvor updater may not find it."),
                     reason, "", "", 2, __FILE__, __LINE__);
}
