#include "app/Installer-f/steps/any_checksum.h"

#include "app/Installer-f/steps/INS_wizard_run_folder.h"
#include "app/Installer-f/steps/any_run_install.h"
#include "core/files/FILE_paths.h"
#include "core/installer/INS_checksum_pass.h"
#include "app/Installer-f/wizard/INS_state.h"
#include "core/installer/INS_installation_folder.h"
#include "core/installer/INS_tiles.h"
#include "core/types/UTL_err.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"

any_checksum::any_checksum(wizard_collection* owner, options o)
    : wizard_func(owner, "Scan Existing Files", "Scan Existing Files"), m_o(std::move(o))
{
}

wizard_target any_checksum::enter()
{
    m_next_entry = 0;
    m_running = 0;
    if (const wizard_target elsewhere = lock_before_scan(); !elsewhere.is_none()) return elsewhere;
    INS_set_file_filter(state().engine, m_o.base_files, m_o.scenery_files, m_o.optional_components);
    return this;
}

wizard_target any_checksum::lock_before_scan()
{
    // A window's run holds the folder from here as a run that nobody answers does, also while its
    // pages wait for the user: what it installs into is the folder it scanned.
    if (!m_o.lock_first) return wizard_step_none;
    if (const wizard_target elsewhere = INS_lock_run_folder(*m_owner); !elsewhere.is_none()) return elsewhere;
    INS_installer_state& run = state().installer;
    // A scan of which files are there tells the install nothing of what they hold: its step scans
    // them again, in the folder held since here.
    run.scanned_under_lock = !m_o.existence_only;
    // The folder was checked when it was chosen; what it holds under the lock is what counts: files
    // of someone else's that came since are refused as they would have been then.
    const std::string refusal = INS_chosen_folder_refusal(run, state().engine.m_install_folder);
    return refusal.empty() ? wizard_step_none : INS_refuse_run_folder(*m_owner, refusal);
}

void any_checksum::leave()
{
    if (m_running) INS_cancel_checksum_pass();
    m_running = 0;
}

wizard_target any_checksum::go(wizard_page& page)
{
    std::string folder = state().engine.m_install_folder;
    FILE_to_native_path(folder);
    page.title = m_o.title;
    page.subtitle = TRN_format1(m_o.subtitle, folder);
    page.back_step = previous();
    page.next_step = wizard_step_none;
    m_running = 1;
    float fraction = 0;
    switch (INS_poll_checksum_pass(state().engine, m_next_entry, m_o.existence_only, fraction)) {
    case INS_POLL_BUSY:
        page.progress_text = INS_scanning_text(m_next_entry, state().engine.m_directory.entry_count());
        page.progress = fraction;
        return this;
    case INS_POLL_DONE: return next();
    case INS_POLL_FAILED: {
        std::string message;
        m_owner->error_code = INS_get_checksum_error(message);
        m_owner->error_message = INS_checksum_error_text(m_owner->error_code, message);
        INS_cancel_checksum_pass();
        return last();
    }
    default: return this;
    }
}

std::string INS_scanning_text(int scanned, std::size_t total)
{
    return TRN_format2(TRN_translate_plural(static_cast<int>(total), "Scanning %1:number% of %2:total% file.",
                                            "Scanning %1:number% of %2:total% files."),
                       std::to_string(scanned), std::to_string(total));
}
