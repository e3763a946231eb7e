// The usage text of "--help", made from the option rows of the settings table: a preamble, then
// each section (a heading and its introduction, except for the first) with its options' entries.
// Fixed English console text; it holds no conversion characters.
#include "core/types/UTL_options.h"
#include "core/types/UTL_settings.h"

namespace {

struct section_text {
    const char* heading;  // empty for the first section
    const char* intro;    // lines printed under the heading, before the entries
};

constexpr section_text k_sections[] = {
    {"", ""},
    {"AUTO-CONFIGURATION", ""},
    {"DISABLING HARDWARE ACCELERATION",
     "These options switch off graphics features that a driver reports but does not handle well;\n"
     "most are kept for compatibility and do nothing.\n"},
    {"ENABLING INCOMPATIBLE HARDWARE ACCELERATION",
     "These options switched on graphics features that were turned off for a known driver\n"
     "problem; all but --force_run are kept for compatibility and do nothing.\n"},
    {"WINDOWING", ""},
    {"REPRODUCIBILITY", ""},
    {"FRAME-RATE TEST", ""},
    {"DEVELOPER OPTIONS", ""},
    {"INSTALLATION", ""},
    {"TESTING", ""},
};

void append_preamble(std::string& out)
{
    out +=
        "Usage: talvor_installer [options...] [FOLDER]\n"
        "\n"
        "Options are written as --flag or as --flag=value, separated by blanks. A value that\n"
        "contains blanks is put in double quotes, for example --log_path=\"/home/me/my log.txt\".\n"
        "When an option is given more than once, the last one counts.\n";
}

void append_section_heading(std::string& out, UTL_usage_section section)
{
    const section_text& s = k_sections[static_cast<int>(section)];
    out += '\n';
    if (!*s.heading) return;
    out += s.heading;
    out += '\n';
    out += s.intro;
}

// The option on its line, then each help line indented by four blanks.
void append_entry(std::string& out, const UTL_setting_row& row)
{
    out += row.option;
    out += '\n';
    if (!*row.help) return;
    for (const char* line = row.help;;) {
        const char* end = line;
        while (*end && *end != '\n') ++end;
        out += "    ";
        out.append(line, end);
        out += '\n';
        if (!*end) break;
        line = end + 1;
    }
}

}  // namespace

std::string command_line_options::usage_text()
{
    std::string out;
    append_preamble(out);
    bool first = true;
    UTL_usage_section section = UTL_usage_section::general;
    for (const UTL_setting_row& row : UTL_setting_rows()) {
        if (!*row.option) continue;
        if (first || row.section != section) append_section_heading(out, row.section);
        first = false;
        section = row.section;
        append_entry(out, row);
    }
    return out;
}
