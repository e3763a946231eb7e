#pragma once
// Small helpers of the wizard tests: a wizard's step names and how often a text holds a part.
#include "app/Installer-f/wizard/wizard_func.h"

#include <string>
#include <vector>

namespace talvor_test {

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
