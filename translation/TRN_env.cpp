// What the translations take from the rest of the core, in one place.
#include "translation/TRN_internal.h"
#include "translation/TRN_languages.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_pref_access.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_runtime.h"

#include <atomic>
#include <cstdlib>

namespace {

// Stands in while no reader is installed.
int default_lang_pref_reader(int value_if_absent)
{
    const std::string value = UTL_get_pref("_lang");
    if (value.empty()) return value_if_absent;
    // std::stoi throws both for text that does not begin with a number and for one too large for
    // an int; either way the caller's fallback is returned. Text after the digits is ignored, so
    // "3x" reads as 3.
    try {
        return std::stoi(value);
    } catch (...) {
        return value_if_absent;
    }
}

// Null means that default_lang_pref_reader is used.
std::atomic<TRN_lang_pref_reader> s_lang_pref_reader{nullptr};

}  // namespace

bool trn_has_option(const char* key) { return g_command_line.has_option(key); }

// Preferences are not read yet: the command line's "--pref:<key>=<value>" gives one.
bool trn_pref_is_on(const char* key) { return std::atoi(UTL_get_pref(key).c_str()) != 0; }
std::string trn_option_value(const char* key) { return g_command_line.get_option(key); }

void trn_log_raw(const std::string& text) { UTL_log_raw(text.data(), text.size()); }

std::string trn_product_root() { return sim_product_info::get().m_root_folder; }

int TRN_shell_language() { return g_runtime_info.m_language.load(); }
void TRN_set_shell_language(int index) { g_runtime_info.m_language.store(index); }

// Returns the reader that was installed before, so a caller can put it back later; passing null
// returns to the default.
TRN_lang_pref_reader TRN_set_lang_pref_reader(TRN_lang_pref_reader reader)
{
    return s_lang_pref_reader.exchange(reader);
}

int trn_read_lang_pref(int value_if_absent)
{
    // Loaded once, so the pointer tested is the pointer called even if another thread exchanges it
    // in between.
    TRN_lang_pref_reader reader = s_lang_pref_reader.load();
    return reader ? reader(value_if_absent) : default_lang_pref_reader(value_if_absent);
}
