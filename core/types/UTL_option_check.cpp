#include "core/types/UTL_option_check.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

struct known_option {
    std::string name;  // "--window"; a family ends where its placeholder began ("--pref:")
    bool family = false;
    std::string value_form;  // after "=", as --help shows it; empty for a flag
};

std::vector<known_option> known_options()
{
    std::vector<known_option> out;
    std::istringstream usage(command_line_options::usage_text());
    for (std::string line; std::getline(usage, line);) {
        if (line.empty() || line[0] != '-') continue;
        const std::size_t end = line.find_first_of("=[ <");
        known_option o;
        o.name = line.substr(0, end);
        o.family = end != std::string::npos && line[end] == '<';
        if (end != std::string::npos && line[end] == '=') o.value_form = line.substr(end + 1);
        out.push_back(std::move(o));
    }
    return out;
}

bool whole_number_at_least_one(const std::string& v)
{
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return false;
    return std::atol(v.c_str()) >= 1;
}

bool positive_number(const std::string& v)
{
    if (v.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(v.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(d) && d > 0;
}

bool window_size(const std::string& v)
{
    int w = 0, h = 0;
    char extra = 0;
    return std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &extra) == 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

// "<ALL|APL|IBM|LIN>": one of the words.
bool one_of(const std::string& form, const std::string& v)
{
    std::istringstream words(form.substr(1, form.size() - 2));
    for (std::string word; std::getline(words, word, '|');)
        if (word == v) return true;
    return false;
}

// Whether the value fits the form; a form that says nothing checkable takes any value.
bool fits(const std::string& form, const std::string& v)
{
    if (form == "<width>x<height>") return window_size(v);
    if (form == "n" || form == "N") return whole_number_at_least_one(v);
    if (form == "SECONDS") return positive_number(v);
    if (form.size() > 2 && form.front() == '<' && form.back() == '>' && form.find('|') != std::string::npos &&
        form.find_first_of("<>", 1) == form.size() - 1)
        return one_of(form, v);
    return true;
}

}  // namespace

std::vector<UTL_option_problem> UTL_check_options(const command_line_options& options)
{
    const std::vector<known_option> known = known_options();
    std::vector<UTL_option_problem> problems;
    for (const auto& [key, value] : options.options()) {
        if (key.size() < 2 || key[0] != '-') continue;
        const known_option* match = nullptr;
        for (const known_option& o : known)
            if (o.family ? key.rfind(o.name, 0) == 0 : key == o.name) match = &o;
        const std::string given = value.empty() ? key : key + "=" + value;
        if (!match)
            problems.push_back({given, ""});
        else if (!match->family && !match->value_form.empty() && !fits(match->value_form, value))
            problems.push_back({given, match->name + "=" + match->value_form});
    }
    return problems;
}
