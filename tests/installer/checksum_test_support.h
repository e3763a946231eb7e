#pragma once
// A small installation for the checksum and comparison tests: a temporary installation folder
// and records in g_installer_directory built by hand.
#include "core/installer/INS_tiles.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/UTL_installer_directory.h"
#include "tests/support/test_support.h"

#include <string>

namespace talvor_test {

// Points INS_install_folder at a fresh folder and empties the directory; restores both after.
class installation {
public:
    installation()
    {
        m_saved_folder = INS_install_folder;
        INS_install_folder = m_dir.str();
        g_installer_directory.clear();
        INS_set_file_filter(1, 1, 1);
    }
    ~installation()
    {
        g_installer_directory.clear();
        INS_install_folder = m_saved_folder;
    }
    installation(const installation&) = delete;
    installation& operator=(const installation&) = delete;

    std::string folder() const { return m_dir.str(); }
    void write(const std::string& relative, const std::string& bytes) { write_file(m_dir.path() / relative, bytes); }

    // Appends an entry with one record; returns its index.
    std::size_t add(const std::string& path, const std::string& wanted, const std::string& present = "")
    {
        UTL_installer_file f;
        f.m_path = path;
        f.m_wanted_checksum = wanted;
        f.m_present_checksum = present;
        g_installer_directory.m_entries.push_back({f});
        return g_installer_directory.m_entries.size() - 1;
    }
    UTL_installer_file& record(std::size_t entry) { return g_installer_directory.current(entry); }

private:
    temp_dir m_dir;
    std::string m_saved_folder;
};

}  // namespace talvor_test
