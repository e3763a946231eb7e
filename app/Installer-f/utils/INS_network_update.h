#pragma once
// A network update of one installation folder, driven from the frame: the directory fetch, the
// checksum pass, the comparison, the folders, the registration of the installation, the deletion
// of obsolete files and the transfer. Every poll does one step and never blocks. Main thread.
#include "core/types/UTL_err.h"

#include <cstdint>
#include <memory>
#include <string>

class download_directory;

// The error of an update whose directory held unsafe records (program code 20050).
constexpr UTL_err_code INS_ERR_TAMPERED_DIRECTORY = 0x70004E52;
// The error of an unattended update that gave up after a long time without a completed download
// (program code 20051).
constexpr UTL_err_code INS_ERR_NO_PROGRESS = 0x70004E53;

class INS_network_update {
public:
    struct options {
        // Select the scenery found in the folder (a folder without scenery gets the default tiles
        // of a new installation); false keeps the tiles and the file filter the caller set.
        bool take_installed_scenery = true;
        // Ask about locally modified files (through the engine's hook) or overwrite them.
        bool ask_about_modified_files = true;
        // Add the folder to the known installations.
        bool register_installation = true;
        // Give up once the transfer has completed nothing for this long (seconds; 0: never), for
        // runs that nobody watches: a server that never comes back must not keep them forever.
        double give_up_after_seconds = 0;
    };

    enum result { k_busy = 0, k_succeeded = 1, k_failed = 2 };
    enum phase { k_fetching, k_checking, k_preparing, k_transferring, k_finished };

    // folder: absolute, ending in '/'. Sets the engine's state for a network update of it.
    explicit INS_network_update(const std::string& folder) : INS_network_update(folder, options{}) {}
    INS_network_update(const std::string& folder, const options& how);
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
    void poll_checksums();
    void prepare_folder();
    void poll_transfer();
    void fail(UTL_err_code code, std::string text);

    options m_options;
    std::unique_ptr<download_directory> m_fetch;
    phase m_phase = k_fetching;
    int m_result = k_busy;
    int m_checksum_cursor = 0;
    float m_checksum_progress = 0;
    std::int32_t m_next = 0;
    std::int32_t m_mark = 0;
    bool m_requeue_logged = false;
    std::string m_last_failure;  // the last error that left every server benched, with its URL
    UTL_err_code m_error = 0;
    std::string m_error_text;
};

