#pragma once
// Shared between the translation sources only.
#include <memory>
#include <string>
#include <unordered_map>

// One loaded language. Never changed once published: a load builds a new one and swaps it in,
// so readers on other threads keep a consistent snapshot for as long as they hold it.
struct trn_tables {
    std::unordered_map<std::string, std::string> table[2];  // 0 "STRING", 1 "GENITIVE"
    int plural_rule = 1;
    int index = 0;  // current translation index, 0 for English
    bool loaded = false;
};

std::shared_ptr<const trn_tables> trn_current_tables();
void trn_publish_tables(std::shared_ptr<const trn_tables> tables);
// Forgets which texts were already written to the untranslated-texts file.
void trn_clear_untranslated();

// ---- What the translations read from the rest of the core --------------------------------
bool trn_has_option(const char* key);
std::string trn_option_value(const char* key);
// A preference that holds a number other than 0.
bool trn_pref_is_on(const char* key);
// Written to the log stream as it stands (no time stamp).
void trn_log_raw(const std::string& text);
// The preference "_lang" through the shell's reader (TRN_set_lang_pref_reader).
int trn_read_lang_pref(int value_if_absent);
// The folder the untranslated-texts file goes in (the product root; empty in the installer).
std::string trn_product_root();
