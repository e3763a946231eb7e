// The shell's registry, grammar and per-frame walk.
#include "core/CLI/CLI_base.h"

#include "core/CLI/CLI_hooks.h"
#include "core/CLI/CLI_session.h"
#include "core/CLI/CLI_telnet.h"
#include "core/CLI/CLI_testing.h"
#include "core/CLI/CLI_ui_commands.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>

namespace {

// Everything the shell keeps between frames, in one place so that CLI_reset can clear it.
struct cli_registry {
    // Each entry points into factories without owning, so the two lists are filled and cleared
    // together.
    std::vector<CLI_command_entry> commands;
    // Held by pointer, so a factory keeps its address when the vector grows.
    std::vector<std::unique_ptr<CLI_command_factory>> factories;
    // Not owned: a registered handler must outlive its entry.
    std::map<std::string, CLI_token_handler*> token_handlers;
    // The handlers of the built-in types, registered by CLI_register_token_handlers.
    int_token_handler int_handler;
    float_token_handler float_handler;
    string_token_handler string_handler;
    std::set<CLI_object*> objects;
    // The walks in progress, innermost last: a modal loop run from inside a poll walks again.
    struct walk {
        // Points at the iterator local to CLI_per_frame, so that a destructor can move it.
        std::set<CLI_object*>::iterator* cursor;
        // Set when the object under the cursor was destroyed and the cursor already stands on the
        // next one.
        bool erased;
    };
    std::vector<walk> walks;
};

// Never destroyed: shell objects held by other statics leave it at exit, after it would be gone.
cli_registry& registry()
{
    static cli_registry* const r = new cli_registry;
    return *r;
}

}  // namespace

// ---- Objects and commands ----------------------------------------------------------------------

CLI_object::CLI_object() { registry().objects.insert(this); }

CLI_object::~CLI_object()
{
    cli_registry& r = registry();
    // Erasing from a set invalidates only the iterators to that element, so every walk standing on
    // this object, outer ones included, steps past it before the erase.
    for (cli_registry::walk& w : r.walks) {
        if (*w.cursor != r.objects.end() && **w.cursor == this) {
            ++*w.cursor;
            w.erased = true;
        }
    }
    r.objects.erase(this);
}

CLI_command::CLI_command(CLI_output_pipe* pipe, const std::vector<std::string>& words) : m_pipe(pipe)
{
    // Words are joined without quotes: "a b" as one word looks the same in m_line as two words.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) m_line += ' ';
        m_line += words[i];
    }
}

// The base class is initialised first and only reads the words, so moving them into m_args
// afterwards is sound.
CLI_simple_command::CLI_simple_command(CLI_output_pipe* pipe, std::vector<std::string> words,
                                       CLI_simple_callback callback)
    : CLI_command(pipe, words), m_args(std::move(words)), m_callback(callback)
{
}

void CLI_simple_command::step()
{
    if (m_callback) m_callback(m_pipe, &m_args);
}

CLI_command_list CLI_simple_command_factory::create(CLI_output_pipe* pipe, std::vector<std::string> words)
{
    CLI_command_list out;
    out.push_back(std::make_unique<CLI_simple_command>(pipe, std::move(words), m_callback));
    return out;
}

// ---- Token handlers ----------------------------------------------------------------------------

void CLI_token_handler::add_completions(const std::string& type_word, const std::string& typed,
                                        std::vector<std::string>& candidates)
{
    candidates.clear();
    // A valid value is its own single completion, which lets CLI_find_command treat typed
    // arguments and literals alike.
    if (matches(type_word, typed)) candidates.push_back(typed);
}

bool int_token_handler::matches(const std::string&, const std::string& typed)
{
    // strtol would stop at the terminator of an empty word and pass the whole-word test below.
    if (typed.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success.
    errno = 0;
    // Base 0 reads the prefix: "0x1F" is 31 and "010" is 8.
    const long value = std::strtol(typed.c_str(), &end, 0);
    if (*end != '\0' || errno == ERANGE) return false;
    // long is wider than int here: a value that would wrap when stored is refused.
    return value >= INT_MIN && value <= INT_MAX;
}

bool float_token_handler::matches(const std::string&, const std::string& typed)
{
    if (typed.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(typed.c_str(), &end);
    // A NaN would make a wait that never ends.
    return *end == '\0' && std::isfinite(value);
}

bool string_token_handler::matches(const std::string&, const std::string&) { return true; }

double CLI_seconds(const std::string& word)
{
    const double value = std::strtod(word.c_str(), nullptr);
    // Only the upper end is limited: "100000" gives 86400, while a negative value passes through
    // unchanged.
    return std::isfinite(value) ? std::min(value, k_cli_max_seconds) : k_cli_max_seconds;
}

// ---- Life --------------------------------------------------------------------------------------

bool CLI_allowed()
{
    return g_command_line.has_option("--testing") || g_command_line.has_option("--script") ||
           g_command_line.has_option("--ui_script");
}

void CLI_init()
{
    if (!CLI_allowed()) {
        MACIBM_alert("CLI_allowed()", "CLI_init", "core/CLI/CLI_base", "", 5, __FILE__, __LINE__);
        return;
    }
    CLI_register_token_handlers();
    // Loopback unless the maker widens it: the shell writes files and drives the program.
    const std::string address = UTL_get_setting("_cli_bind_address");
    const long long port = UTL_get_setting_int("_cli_port");
    const long long idle = UTL_get_setting_int("_cli_idle_timeout");
    // A port outside 0 to 65535 falls back to 49000, so 70000 becomes 49000; an idle time of zero
    // or less is passed as 0.
    CLI_start_telnet_server(port >= 0 && port <= 65535 ? static_cast<int>(port) : 49000, address.c_str(),
                            idle > 0 ? static_cast<double>(idle) : 0.0);
    CLI_register_base_commands();
    CLI_register_ui_commands();
    CLI_register_script_commands();
    CLI_install_ui_commands();
}

void CLI_per_frame()
{
    if (!CLI_allowed()) {
        MACIBM_alert("CLI_allowed()", "CLI_per_frame", "core/CLI/CLI_base", "", 5, __FILE__, __LINE__);
        return;
    }
    cli_registry& r = registry();
    // This walk is addressed by index, because a nested walk may grow the vector and move its
    // elements.
    const std::size_t level = r.walks.size();
    // The set is ordered by address, so an object created during a poll gets its turn in this
    // frame only if it sorts after the cursor.
    auto it = r.objects.begin();
    r.walks.push_back({&it, false});
    while (it != r.objects.end()) {
        // An object that an outer walk is polling right now is not polled again inside itself.
        bool busy = false;
        for (std::size_t k = 0; k < level; ++k) busy = busy || *r.walks[k].cursor == it;
        r.walks[level].erased = false;
        if (!busy) (*it)->poll();
        // If the polled object died, its destructor has already moved the cursor, and another step
        // would skip an object. With A, B and C in the set, A deleting itself leaves the cursor on
        // B, which is polled next; A deleting B leaves it on A, and the step below reaches C.
        if (r.walks[level].erased || it == r.objects.end()) continue;
        ++it;
    }
    r.walks.pop_back();
}

void CLI_shutdown() { CLI_stop_telnet_server(); }

// The polled objects are not cleared here, since each leaves the set in its own destructor. The
// built-in handlers survive as members but lose their type words, so CLI_register_token_handlers
// must run again before typed arguments match. Commands go before factories, so no entry is left
// pointing at a deleted factory.
void CLI_reset()
{
    CLI_shutdown();
    CLI_delete_script_session();
    cli_registry& r = registry();
    r.commands.clear();
    r.factories.clear();
    r.token_handlers.clear();
    cli_test_context::get() = cli_test_context{};
}

// ---- Registration ------------------------------------------------------------------------------

void CLI_register_command(const std::string& syntax, std::unique_ptr<CLI_command_factory> factory,
                          const std::string& help)
{
    cli_registry& r = registry();
    CLI_command_entry entry;
    CLI_tokenize(syntax, entry.syntax);
    entry.help = help;
    // The raw pointer is taken before the move below empties the unique_ptr.
    entry.factory = factory.get();
    r.factories.push_back(std::move(factory));
    r.commands.push_back(std::move(entry));
}

void CLI_register_simple_command(const std::string& syntax, CLI_simple_callback callback, const std::string& help)
{
    CLI_register_command(syntax, std::make_unique<CLI_simple_command_factory>(callback), help);
}

void CLI_register_key_command(const std::string& syntax, const std::string& help)
{
    CLI_register_command(syntax, CLI_ui_factory(CLI_UI_KEY), help);
}

void CLI_register_token_handler(const std::string& type_word, CLI_token_handler* handler)
{
    // Registering a type word again replaces its earlier handler.
    registry().token_handlers[type_word] = handler;
}

void CLI_register_token_handlers()
{
    cli_registry& r = registry();
    CLI_register_token_handler("<int>", &r.int_handler);
    CLI_register_token_handler("<float>", &r.float_handler);
    CLI_register_token_handler("<string>", &r.string_handler);
}

// Returns a copy, but its factory pointers are good only until CLI_reset.
std::vector<CLI_command_entry> CLI_list_commands() { return registry().commands; }

// ---- Grammar -----------------------------------------------------------------------------------

void CLI_tokenize(const std::string& text, std::vector<std::string>& words, bool* complete)
{
    enum { between, plain, quoted, escaped };
    words.clear();
    int state = between;
    for (const char c : text) {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        switch (state) {
        case between:
            if (blank) break;
            // The word starts before its first character is looked at, so a pair of quotes with
            // nothing between them yields an empty word.
            words.emplace_back();
            if (c == '\\') state = escaped;
            else if (c == '"') state = quoted;
            else {
                words.back() += c;
                state = plain;
            }
            break;
        case plain:
            if (blank) state = between;
            else if (c == '\\') state = escaped;
            else if (c == '"') state = quoted;
            else words.back() += c;
            break;
        // A backslash is an ordinary character inside quotes. The closing quote goes back to
        // plain, not between, so a"b c"d is the single word ab cd.
        case quoted:
            if (c == '"') state = plain;
            else words.back() += c;
            break;
        case escaped:
            // Any other escaped character stands for itself, so a backslash before a blank keeps
            // the blank in the word.
            words.back() += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
            state = plain;
            break;
        }
    }
    // Only a blank finishes a word: "wait 5" is incomplete and "wait 5 " complete. An open quote,
    // a trailing backslash or a text without words also gives false.
    if (complete) *complete = !words.empty() && state == between;
}

bool CLI_word_matches(const std::string& syntax_word, const std::string& typed)
{
    if (syntax_word.empty()) return false;
    if (syntax_word[0] == '<') {
        const auto& handlers = registry().token_handlers;
        // A type word without a registered handler matches nothing.
        const auto it = handlers.find(syntax_word);
        return it != handlers.end() && it->second->matches(syntax_word, typed);
    }
    // A literal may be shortened to any non-empty beginning, so "la" matches "label"; case counts.
    return !typed.empty() && typed.size() <= syntax_word.size() && syntax_word.compare(0, typed.size(), typed) == 0;
}

void CLI_word_completions(const std::string& syntax_word, const std::string& typed,
                          std::vector<std::string>& candidates)
{
    candidates.clear();
    if (syntax_word.empty()) return;
    if (syntax_word[0] == '<') {
        const auto& handlers = registry().token_handlers;
        const auto it = handlers.find(syntax_word);
        if (it != handlers.end()) it->second->add_completions(syntax_word, typed, candidates);
        return;
    }
    // Unlike in CLI_word_matches, an empty typed word fits here, so a line ending in a blank is
    // offered every literal that can follow.
    if (typed.size() <= syntax_word.size() && syntax_word.compare(0, typed.size(), typed) == 0)
        candidates.push_back(syntax_word);
}

CLI_command_factory* CLI_find_command(const std::string& line, std::vector<std::string>& candidates,
                                      std::vector<std::string>* canonical)
{
    candidates.clear();
    std::vector<std::string> typed;
    bool complete = false;
    CLI_tokenize(line, typed, &complete);
    if (typed.empty()) return nullptr;
    const std::size_t count = typed.size();
    // The first n words are finished and must match; the word at n is the one to complete. "wait
    // 5" gives count 2 and n 1, "wait 5 " gives 2 and 2.
    const std::size_t n = complete ? count : count - 1;

    CLI_command_factory* found = nullptr;
    int matches = 0;
    std::vector<std::string> words;
    for (const CLI_command_entry& entry : registry().commands) {
        const std::vector<std::string>& syntax = entry.syntax;
        if (syntax.size() < count) continue;
        std::size_t i = 0;
        while (i < n && CLI_word_matches(syntax[i], typed[i])) ++i;
        // The syntax needs a word at n. After a trailing blank that means more words than were
        // typed, so such a line yields candidates but no factory.
        if (i < n || syntax.size() <= n) continue;

        CLI_word_completions(syntax[n], n < count ? typed[n] : std::string(), words);
        if (words.empty()) continue;
        std::string prefix;
        for (std::size_t k = 0; k < n; ++k) prefix += typed[k] + ' ';
        for (const std::string& w : words) candidates.push_back(prefix + w);
        // Several completions, or one that is not itself valid, leave the word undecided, so the
        // syntax is offered but not counted as a match.
        if (words.size() != 1 || !CLI_word_matches(syntax[n], words[0])) continue;
        if (syntax.size() == count) {
            found = entry.factory;
            ++matches;
            if (canonical) {
                *canonical = typed;
                // Only literals are written out; the words typed for "<...>" arguments stay as
                // they are.
                for (std::size_t k = 0; k < count; ++k)
                    if (!syntax[k].empty() && syntax[k][0] != '<') (*canonical)[k] = syntax[k];
            }
        } else {
            // More words must follow, so the candidate ends in a blank: for "label <string>
            // <float>", typing "la" offers "label ".
            candidates.back() += ' ';
        }
    }
    // An exact word gets no preference over an abbreviation: with the syntaxes "log" and "logs",
    // typing "log" completes both and the result is null.
    if (matches != 1) {
        if (canonical) canonical->clear();
        return nullptr;
    }
    return found;
}

std::string CLI_quote(const std::string& text) { return "\"" + text + "\""; }

std::string CLI_common_prefix(const std::string& a, const std::string& b)
{
    // For "label a" and "label b" this stops at 6 and returns "label " with its blank; with
    // nothing in common the result is empty.
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return a.substr(0, i);
}
