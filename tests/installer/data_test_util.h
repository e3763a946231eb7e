#pragma once
// Helpers of the install engine's data tests: command-line options and engine state that each
// test sets and that are restored afterwards.
#include "core/installer/UTL_installer_directory.h"
#include "core/installer/INS_engine_state.h"
#include "core/types/UTL_options.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace talvor_test {

// Parses the text into the process-wide options for the guard's lifetime.
class options_guard {
public:
    explicit options_guard(const std::string& text = "")
    {
        g_command_line.clear();
        g_command_line.parse_text(text);
    }
    ~options_guard() { g_command_line.clear(); }
};

// An engine state of the test's own, whose temporary folder is a folder of its own: the test
// hands it to the code it tests and throws it away, with nothing to save or restore.
class test_engine_state {
public:
    test_engine_state() { m_engine.m_temp_folder = m_temp_dir.str(); }
    test_engine_state(const test_engine_state&) = delete;
    test_engine_state& operator=(const test_engine_state&) = delete;

    INS_engine_state& engine() { return m_engine; }
    const temp_dir& temp() const { return m_temp_dir; }

private:
    temp_dir m_temp_dir;
    INS_engine_state m_engine;
};

// Sets an environment variable for the guard's lifetime.
class env_guard {
public:
    env_guard(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
    }
    ~env_guard()
    {
        if (m_had) setenv(m_name, m_old.c_str(), 1);
        else unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// Makes the folder an installation as the installer recognises one (its four kinds of sub-folder)
// and returns it ending with "/".
inline std::string make_installation(const std::filesystem::path& folder)
{
    for (const char* part : {"Airfoils", "Instructions", "Output", "Resources"})
        std::filesystem::create_directories(folder / part);
    std::string path = folder.string();
    if (path.back() != '/') path += '/';
    return path;
}

}  // namespace talvor_test
