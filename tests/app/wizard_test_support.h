#pragma once
// Small helpers of the wizard tests: the installer's state of a test's own, a wizard's step names
// and how often a text holds a part.
#include "app/Installer-f/wizard/INS_state.h"
#include "app/Installer-f/wizard/wizard_func.h"
#include "tests/support/test_support.h"

#include <string>
#include <vector>

namespace talvor_test {

// The installer's state of a test's own, its engine's temporary folder a folder of its own: the
// test hands it to the wizard or screen it tests and throws it away, with nothing to save or
// restore.
struct test_state : INS_state {
    test_state() { engine.m_temp_folder = temp.str(); }
    test_state(const test_state&) = delete;
    test_state& operator=(const test_state&) = delete;

    temp_dir temp;
};

inline std::vector<std::string> step_names(const wizard_collection& w)
{
    std::vector<std::string> names;
    for (const auto& s : w.steps()) names.push_back(s->get_name());
    return names;
}

inline std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace talvor_test
