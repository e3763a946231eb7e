#pragma once
// A network update of one installation folder, driven from the frame: the directory fetch, the
// checksum pass, the comparison, the folders, the registration of the installation, the deletion
// of obsolete files, the transfer and the end check. Every poll does one step and never blocks.
// An end check that finds files not as installed keeps them with the folder's mark, so that the
// run that finishes the installation fetches them; that run removes the mark. Main thread.
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/utils/INS_update_phase.h"
#include "core/installer/INS_run_folder.h"
#include "core/types/UTL_err.h"

#include <cstdint>
#include <memory>
#include <string>

class download_directory;
struct INS_engine_state;

class INS_network_update {
public:
    struct options {
        // Select the scenery found in the folder (only a folder that holds no installation yet gets
        // the default tiles of a new installation); false keeps the tiles and the file filter the
        // caller set.
        bool take_installed_scenery = true;
        // Ask about locally modified files (through the engine's hook) or overwrite them.
        bool ask_about_modified_files = true;
        // Add the folder to the known installations.
        bool register_installation = true;
        // Give up once no download has come whole for this long, unless one is still arriving at
        // 1 KiB a second or more (seconds; 0: never; INS_give_up_clock), for runs that nobody
        // watches: a server that never comes back, cuts every file short or trickles must not keep
        // them forever. The directory's fetch gives up on servers that keep turning it away after
        // this long too (0: after a minute; download_directory::set_give_up_seconds).
        double give_up_after_seconds = 0;
    };

    enum result { k_busy = 0, k_succeeded = 1, k_failed = 2 };
    using phase = INS_update_phase;
    using enum INS_update_phases::phase;  // the enum itself: not every compiler takes an alias here

    // folder: absolute, ending in '/'. Sets the engine's state for a network update of it; the
    // state outlives the update.
    INS_network_update(INS_engine_state& engine, const std::string& folder)
        : INS_network_update(engine, folder, options{})
    {
    }
    INS_network_update(INS_engine_state& engine, const std::string& folder, const options& how);
    // Cancels whatever still runs (requests, checksum pass, transfer) and waits for it.
    ~INS_network_update();
    INS_network_update(const INS_network_update&) = delete;
    INS_network_update& operator=(const INS_network_update&) = delete;

    int poll();
    // Polls until the update ends, calling between_polls (a frame, a sleep) after each busy poll.
    template <class F>
    int run(F&& between_polls)
    {
        while (poll() == k_busy) between_polls();
        return m_result;
    }
    int result_value() const { return m_result; }
    phase current_phase() const { return m_phase; }
    // 0 to 100 over the whole update.
    float percent() const;
    // The error of a failed update and its text.
    UTL_err_code error() const { return m_error; }
    const std::string& error_text() const { return m_error_text; }

private:
    void poll_fetch();
    // Takes the folder's lock and the look that decides the update; false when it failed.
    bool hold_folder_and_look();
    void poll_checksums();
    // Enters the folder (makes and holds it), puts it on the list and deletes obsolete files.
    void prepare_folder();
    // The comparison, the making and holding of the folder and its folders; false when it failed.
    bool enter_folder();
    // Every file as installed: the mark goes (but one that keeps a new installation's usage-data
    // choice, for the run that writes its preference files).
    void finish();
    void poll_transfer();
    void fail(UTL_err_code code, std::string text);
    // The folder's lock could not be taken: the update changes nothing there, and says why.
    void refuse_unlocked(UTL_err_code code);

    INS_engine_state& m_engine;
    options m_options;
    std::unique_ptr<download_directory> m_fetch;
    phase m_phase = k_fetching;
    int m_result = k_busy;
    int m_checksum_cursor = 0;
    float m_checksum_progress = 0;
    std::int32_t m_next = 0;
    std::int32_t m_mark = 0;
    INS_give_up_check m_give_up;
    UTL_err_code m_error = 0;
    std::string m_error_text;
    // Held from before the scan until the update ends: the lock, the look taken under it, and the
    // folder itself once made or found.
    INS_run_folder m_folder;
};
