// The command-line grammar on arbitrary bytes (a shortcut or a script can pass anything). Only
// the grammar runs: the informational options would print and end the process.
#include "core/types/UTL_options.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool has_space(const std::string& s)
{
    for (char c : s)
        if (std::isspace(static_cast<unsigned char>(c))) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    command_line_options options;
    options.parse_text(text);
    if (options.text() != text) abort();

    // Arguments rebuilt from the store parse back to the same options; the start-up code joins
    // argv this way. A quote cannot pass through the join, nor a zero byte through argv: options
    // holding either are left out.
    std::vector<std::string> args{"talvor"};
    for (const auto& [key, value] : options.options()) {
        if (key.empty() || has_space(key) || key.find('=') != std::string::npos) abort();
        if ((key + value).find_first_of(std::string("\"\0", 2)) != std::string::npos) continue;
        args.push_back(value.empty() ? key : key + "=" + value);
    }
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    command_line_options reparsed;
    reparsed.parse_text(command_line_options::join_arguments(static_cast<int>(argv.size()), argv.data()));
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const std::size_t eq = a.find('=');
        const std::string key = a.substr(0, eq);
        if (!reparsed.has_option(key)) abort();
        if (reparsed.get_option(key) != options.get_option(key)) abort();
    }
    if (reparsed.options().size() != args.size() - 1) abort();
    return 0;
}
