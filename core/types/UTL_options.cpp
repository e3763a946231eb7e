/*
 * Turns a command line into a map from option to value and answers questions about it.
 * join_arguments builds one text from argv, quoting where needed, and parse_text splits such a
 * text again, so the two must agree on quoting. parse then lets the informational options print
 * and end the process; otherwise the map stays for later queries about automated runs and
 * preference overrides.
 */
#include "core/types/UTL_options.h"

#include "core/types/UTL_hooks.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_settings.h"
#include "core/types/UTL_string.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

command_line_options g_command_line;

namespace {
// The cast matters: isspace is undefined for a negative char, which a non-ASCII byte can be.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Shared by should_skip_dialog and is_automated_run, so an option added here affects both.
const char* const k_automation_options[] = {"--fps_test", "--qa_script", "--script", "--ui_script", "--make_previews"};
}  // namespace

// ================================================================================================
// Parsing
// ================================================================================================
void command_line_options::parse(const std::string& text)
{
    parse_text(text);
    // May not return: see handle_info_options.
    handle_info_options();
}

void command_line_options::parse_text(const std::string& text)
{
    // Only the text is replaced; options from an earlier parse stay until clear is called.
    m_text = text;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        while (i < n && is_space(text[i])) ++i;
        if (i >= n) break;
        // Remembers a quote in front of the key, as in "--script=my file", where the closing quote
        // ends the value and not the key.
        const bool quoted_token = text[i] == '"';
        if (quoted_token) ++i;
        const std::size_t key_start = i;
        while (i < n && !is_space(text[i]) && text[i] != '=') ++i;
        std::string key = text.substr(key_start, i - key_start);
        std::string value;
        if (i < n && text[i] == '=') {
            ++i;
            if (i < n && text[i] == '"') {
                ++i;
                // Without a closing quote the value runs to the end of the text.
                const std::size_t close = text.find('"', i);
                value = text.substr(i, close == std::string::npos ? std::string::npos : close - i);
                i = close == std::string::npos ? n : close + 1;
            } else if (quoted_token) {
                // The opening quote was before the key, so the value may hold blanks up to the
                // next quote.
                const std::size_t close = text.find('"', i);
                value = text.substr(i, close == std::string::npos ? std::string::npos : close - i);
                i = close == std::string::npos ? n : close + 1;
            } else {
                const std::size_t start = i;
                while (i < n && !is_space(text[i])) ++i;
                value = text.substr(start, i - start);
            }
        }
        // A repeated option replaces the earlier value, and a token without a key, such as =x, is
        // dropped.
        if (!key.empty()) m_options[std::move(key)] = std::move(value);
    }
}

bool command_line_options::has_option(const std::string& key) const { return m_options.count(key) != 0; }

std::string command_line_options::get_option(const std::string& key) const
{
    // An absent option and one given without a value both yield an empty string; has_option tells
    // them apart.
    const auto it = m_options.find(key);
    return it == m_options.end() ? std::string() : it->second;
}

void command_line_options::clear()
{
    m_options.clear();
    m_text.clear();
}

std::string command_line_options::join_arguments(int argc, const char* const* argv)
{
    std::string text;
    // Starts at 1 to leave out the program's name.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg.empty()) continue;
        if (!text.empty()) text += ' ';
        const bool has_blank = std::any_of(arg.begin(), arg.end(), is_space);
        // The quotes go after the first '=', so --script=my file becomes --script="my file" and
        // parse_text gets the key and the whole value back.
        const std::size_t eq = arg.find('=');
        if (!has_blank) text += arg;
        else if (eq != std::string::npos) text += arg.substr(0, eq + 1) + '"' + arg.substr(eq + 1) + '"';
        else text += '"' + arg + '"';
    }
    return text;
}

// ================================================================================================
// Informational options
// ================================================================================================
int command_line_options::print_info_options(std::ostream& out, std::ostream& err) const
{
    // The tests run in order of precedence and the first match decides the result, so --cmnds wins
    // over --version.
    if (has_option("--cmnds")) {
        const std::string filter = get_option("--cmnds");
        if (filter == "all") {
            const int n = UTL_commands::count();
            for (int i = 0; i < n; ++i)
                UTL_ostream_printf(out, "%-50s %s\n", UTL_commands::get_command_path(i).c_str(),
                                   UTL_commands::get_description(i).c_str());
        } else {
            // A bare --cmnds has an empty filter, which lists the first part of each command path.
            std::vector<std::string> parts;
            UTL_commands::list_commands(filter, parts);
            std::sort(parts.begin(), parts.end());
            for (const std::string& p : parts) out << p << '\n';
        }
        return 0;
    }
    if (has_option("--version")) {
        out << sim_product_info::installer_name() << '\n';
        return 0;
    }
    if (has_option("--version_numeric")) {
        out << sim_product_info::installer_version_numeric << '\n';
        return 0;
    }
    // Comes before the help test, so --fps_test without a replay ends with status 1 even when
    // --help is given.
    if (has_option("--fps_test") && !has_option("--load_smo")) {
        err << "FRAMERATE TEST\nA stationary framerate test is not meaningful. Therefore, an fps test must\nbe done "
               "while using a replay file.\nSpecify a replay with the --load_smo=X option, where X is usually a "
               "file in\nOutput/replays/ or Output/movies/.\n";
        return 1;  // a misuse: a calling script must not read it as success
    }
    if (has_option("-h") || has_option("--help")) {
        out << usage_text();
        return 0;
    }
    // Negative means that nothing was asked for and the program should go on; 0 and 1 are exit
    // codes.
    return -1;
}

void command_line_options::handle_info_options() const
{
    const int status = print_info_options(std::cout, std::cerr);
    if (status < 0) return;
    std::cout.flush();
    std::cerr.flush();
    // Static objects are destroyed, but the callers' local objects are not.
    std::exit(status);
}

// ================================================================================================
// Automated runs
// ================================================================================================
bool command_line_options::should_skip_dialog(int kind) const
{
    // This kind is shown under --ui_script even when another automation option is present.
    if (kind == 10 && has_option("--ui_script")) return false;
    return std::any_of(std::begin(k_automation_options), std::end(k_automation_options),
                       [this](const char* o) { return has_option(o); });
}

bool command_line_options::is_automated_run() const
{
    // --prefs turns this answer to false but has no effect on should_skip_dialog.
    return !has_option("--prefs") && std::any_of(std::begin(k_automation_options), std::end(k_automation_options),
                                                 [this](const char* o) { return has_option(o); });
}

std::optional<std::string> command_line_options::pref_override(const std::string& key) const
{
    // The caller passes the bare setting key, without the prefix.
    auto it = m_options.find("--pref:" + key);
    if (it == m_options.end()) return std::nullopt;
    // A value that its setting cannot take is dropped (the start-up says so): the stored one holds.
    const UTL_setting_row* row = UTL_find_setting(key);
    // Only a known key with a non-empty value is checked. An unknown key's value is returned as
    // given, and --pref:<key> without a value gives an empty string, which differs from no
    // override.
    if (row && !it->second.empty() && !UTL_setting_value_fits(*row, it->second)) return std::nullopt;
    return it->second;
}
