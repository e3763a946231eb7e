#pragma once
// The step that finds out what the installation folder holds: the engine's checksum pass over
// the files the filter lets through. No screen of its own; the page counts the files.
#include "app/Installer-f/wizard/wizard_func.h"

#include <cstddef>
#include <string>

class any_checksum : public wizard_func {
public:
    struct options {
        // Which of the directory's files the pass looks at.
        bool base_files = false;
        bool scenery_files = false;
        bool optional_components = false;
        // Only whether each file is there, not its checksum.
        bool existence_only = false;
        // The run takes the installation folder's lock before it scans, in a window as without
        // one, and holds it to its end: what it decides comes from what the folder held under the
        // lock, and it writes into the folder it scanned.
        bool lock_first = false;
        // Already translated: the page's title and its text ("%1:folder path%").
        std::string title{}, subtitle{};
    };
    any_checksum(wizard_collection* owner, options o);

    wizard_target go(wizard_page& page) override;
    wizard_target enter() override;
    void leave() override;
    bool skip_on_back() override { return true; }

private:
    // Takes the lock and the look before the scan; none when the run may scan.
    wizard_target lock_before_scan();

    int m_next_entry = 0;
    int m_running = 0;
    options m_o;
};

// The page's line while a scan runs: how many of the directory's files it has handed out.
std::string INS_scanning_text(int scanned, std::size_t total);
