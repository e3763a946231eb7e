#pragma once
// A small installation for the checksum and comparison tests: a temporary installation folder
// and records in its engine state's directory built by hand.
#include "core/installer/INS_tiles.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/UTL_installer_directory.h"
#include "tests/support/test_support.h"

#include <string>

namespace talvor_test {

// A fresh installation folder with an empty directory, in an engine state of the test's own, or
// in the one given (for code that still reads a shared one; it is emptied again afterwards).
class installation {
public:
    installation() : installation(m_own_state) {}
    explicit installation(INS_engine_state& state) : m_state(state)
    {
        m_saved_folder = m_state.m_install_folder;
        m_state.m_install_folder = m_dir.str();
        m_state.m_directory.clear();
        INS_set_file_filter(m_state, 1, 1, 1);
    }
    ~installation()
    {
        m_state.m_directory.clear();
        m_state.m_install_folder = m_saved_folder;
    }
    installation(const installation&) = delete;
    installation& operator=(const installation&) = delete;

    INS_engine_state& state() { return m_state; }
    std::string folder() const { return m_dir.str(); }
    void write(const std::string& relative, const std::string& bytes) { write_file(m_dir.path() / relative, bytes); }

    // Appends an entry with one record; returns its index.
    std::size_t add(const std::string& path, const std::string& wanted, const std::string& present = "")
    {
        UTL_installer_file f;
        f.m_path = path;
        f.m_wanted_checksum = wanted;
        f.m_present_checksum = present;
        m_state.m_directory.m_entries.push_back({f});
        return m_state.m_directory.m_entries.size() - 1;
    }
    UTL_installer_file& record(std::size_t entry) { return m_state.m_directory.current(entry); }

private:
    INS_engine_state m_own_state;
    INS_engine_state& m_state;
    temp_dir m_dir;
    std::string m_saved_folder;
};

}  // namespace talvor_test
