#include "translation/TRN_translate.h"

#include "core/files/FILE_ofstream.h"
#include "translation/TRN_internal.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_placeholders.h"
#include "core/types/UTL_string.h"
#include "core/types/UTL_tunable.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// Leaked on purpose: worker threads may still translate while static destructors run at exit.
struct table_slot {
    std::mutex lock;
    std::shared_ptr<const trn_tables> tables = std::make_shared<const trn_tables>();
};
table_slot& slot()
{
    static table_slot* s = new table_slot;
    return *s;
}

struct untranslated_file {
    std::mutex lock;
    std::unordered_set<std::string> seen;
    windows_ofstream file;
    std::string path;  // what file was opened on; empty until the first untranslated text
};
untranslated_file& untranslated()
{
    static untranslated_file* u = new untranslated_file;
    return *u;
}

// The lookup's debugging switches, read by every thread that translates.
struct translation_debug {
    // A copy of "translate/debug_hard_coded_strings": the setting's own value is a plain float.
    std::atomic<int> hard_coded{0};
    // Texts without a translation are collected for the translators.
    std::atomic<bool> collecting{false};
};
translation_debug s_debug;

void note_untranslated(const std::string& english)
{
    untranslated_file& u = untranslated();
    std::lock_guard guard(u.lock);
    if (!u.seen.insert(english).second) return;
    // Opened on first use; again only when the product root has moved since.
    const std::string path = trn_product_root() + "Untranslated Strings.txt";
    if (path != u.path) {
        u.path = path;
        u.file.close();
        u.file.clear();
        u.file.open(path, std::ios_base::out | std::ios_base::trunc);
    }
    std::string escaped = english;
    STR_escape_line_breaks(escaped);
    u.file << "STRING " << escaped << "====" << escaped << "\n";
    u.file.flush();
}

// Every character but "%-:|{}", blanks and the one after a "%" becomes "X"; a UTF-8 sequence
// counts as one character.
std::string x_out(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    bool after_percent = false;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t len = 1;
        if (c >= 0xC0) {
            while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
        }
        const bool kept_char = len == 1 && std::string_view("%-:|{} \t").find(char(c)) != std::string_view::npos;
        if (after_percent || kept_char) out.append(text, i, len);
        else out.push_back('X');
        after_percent = (c == '%');
        i += len;
    }
    return out;
}

}  // namespace

std::shared_ptr<const trn_tables> trn_current_tables()
{
    table_slot& s = slot();
    std::lock_guard guard(s.lock);
    return s.tables;
}

void trn_publish_tables(std::shared_ptr<const trn_tables> tables)
{
    table_slot& s = slot();
    std::shared_ptr<const trn_tables> old;
    {
        std::lock_guard guard(s.lock);
        old = std::move(s.tables);
        s.tables = std::move(tables);
    }
    // old is released here, outside the lock.
}

void trn_clear_untranslated()
{
    untranslated_file& u = untranslated();
    std::lock_guard guard(u.lock);
    u.seen.clear();
}

void TRN_set_debug_hard_coded_strings(int value)
{
    g_core_tunables.translate_debug_hard_coded.set(static_cast<float>(value));
    s_debug.hard_coded.store(value, std::memory_order_relaxed);
}
int TRN_debug_hard_coded_strings() { return s_debug.hard_coded.load(std::memory_order_relaxed); }
void TRN_set_collect_untranslated(bool on) { s_debug.collecting.store(on, std::memory_order_relaxed); }
bool TRN_is_collecting_untranslated() { return s_debug.collecting.load(std::memory_order_relaxed); }

int TRN_is_translating() { return trn_current_tables()->index; }

namespace {

// A text with placeholders as the pieces it is made of: words as written (number 0) and
// placeholders "%k:label%" (number k).
struct text_piece {
    std::string words;
    int number = 0;
};

std::vector<text_piece> pieces_of(const std::string& t)
{
    std::vector<text_piece> out;
    std::size_t from = 0, p = 0;
    while ((p = t.find('%', p)) != std::string::npos) {
        std::size_t digits = p + 1;
        int number = 0;
        while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9' && number < 1000)
            number = number * 10 + (t[digits++] - '0');
        const std::size_t close = digits < t.size() && t[digits] == ':' ? t.find('%', digits + 1) : std::string::npos;
        if (digits == p + 1 || number < 1 || close == std::string::npos) {
            ++p;
            continue;
        }
        if (p > from) out.push_back({t.substr(from, p - from), 0});
        out.push_back({{}, number});
        from = p = close + 1;
    }
    if (from < t.size()) out.push_back({t.substr(from), 0});
    return out;
}

// Whether text from pos on is the pieces from i on, with args[k-1] what placeholder k stands for.
bool fill_from(const std::vector<text_piece>& pieces, std::size_t i, const std::string& text, std::size_t pos,
               std::vector<std::string>& args)
{
    if (i == pieces.size()) return pos == text.size();
    const text_piece& piece = pieces[i];
    if (piece.number == 0)
        return text.compare(pos, piece.words.size(), piece.words) == 0 &&
               fill_from(pieces, i + 1, text, pos + piece.words.size(), args);
    for (std::size_t end = pos; end <= text.size(); ++end) {
        args[static_cast<std::size_t>(piece.number - 1)] = text.substr(pos, end - pos);
        if (fill_from(pieces, i + 1, text, end, args)) return true;
    }
    return false;
}

// The English of a text that a translated template became once its placeholders were filled, with
// the same values; "" when the text is not that template filled. A template that is little more
// than its placeholders says nothing of a text, and is not taken.
std::string english_filled(const std::string& english, const std::string& translated, const std::string& text,
                           std::size_t& words)
{
    const std::vector<text_piece> pieces = pieces_of(translated);
    int most = 0;
    words = 0;
    for (const text_piece& piece : pieces) {
        most = std::max(most, piece.number);
        words += piece.words.size();
    }
    if (most == 0 || words < 8) return {};
    std::vector<std::string> args(static_cast<std::size_t>(most));
    if (!fill_from(pieces, 0, text, 0, args)) return {};
    std::vector<const std::string*> refs;
    for (const std::string& arg : args) refs.push_back(&arg);
    return UTL_fill_params(english, most, refs.data());
}

}  // namespace

std::string TRN_english_of(const std::string& text)
{
    std::shared_ptr<const trn_tables> t = trn_current_tables();
    if (!t->loaded) return {};
    for (const auto& map : t->table)
        for (const auto& [english, translated] : map)
            if (translated == text) return english;
    // A text with a path or a number in it: the template that says most in words of its own.
    std::string best;
    std::size_t best_words = 0;
    for (const auto& map : t->table)
        for (const auto& [english, translated] : map) {
            if (translated.find('%') == std::string::npos) continue;
            std::size_t words = 0;
            std::string filled = english_filled(english, translated, text, words);
            if (!filled.empty() && words > best_words) {
                best = std::move(filled);
                best_words = words;
            }
        }
    return best;
}

std::string TRN_translate(const std::string& english, int table)
{
    if (TRN_debug_hard_coded_strings() != 0) return x_out(english);
    std::shared_ptr<const trn_tables> t = trn_current_tables();
    if (t->loaded) {
        const auto& map = t->table[table == 1 ? 1 : 0];
        auto it = map.find(english);
        if (it != map.end()) return it->second;
        if (TRN_is_collecting_untranslated()) note_untranslated(english);
    }
    return english;
}

std::string TRN_translate_plural(int count, const std::string& singular, const std::string& plural)
{
    const int rule = trn_current_tables()->plural_rule;
    switch (rule) {
    case 0: return TRN_translate(count < 2 ? singular : plural, 0);
    case 2: {
        // 1, 21, 31, ... 101 take the singular's form; 11 and 111 do not.
        const int m10 = count % 10, m100 = count % 100;
        if (m10 == 1 && m100 != 11) return TRN_translate(singular, 0);
        if (m10 >= 2 && m10 <= 4 && !(m100 >= 10 && m100 <= 20) && TRN_debug_hard_coded_strings() == 0) {
            std::shared_ptr<const trn_tables> t = trn_current_tables();
            auto it = t->table[1].find(plural);
            if (it != t->table[1].end()) return it->second;
        }
        return TRN_translate(plural, 0);
    }
    default: return TRN_translate(count == 1 ? singular : plural, 0);
    }
}

std::string TRN_fill_params(const std::string& templ, int n, const std::string* const* args)
{
    return UTL_fill_params(templ, n, args);
}

std::vector<int> TRN_placeholder_numbers(const std::string& text) { return UTL_placeholder_numbers(text); }

std::string TRN_format1(const std::string& t, const std::string& a1)
{
    const std::string* a[] = {&a1};
    return TRN_fill_params(t, 1, a);
}
std::string TRN_format2(const std::string& t, const std::string& a1, const std::string& a2)
{
    const std::string* a[] = {&a1, &a2};
    return TRN_fill_params(t, 2, a);
}
std::string TRN_format3(const std::string& t, const std::string& a1, const std::string& a2, const std::string& a3)
{
    const std::string* a[] = {&a1, &a2, &a3};
    return TRN_fill_params(t, 3, a);
}
std::string TRN_format4(const std::string& t, const std::string& a1, const std::string& a2, const std::string& a3,
                        const std::string& a4)
{
    const std::string* a[] = {&a1, &a2, &a3, &a4};
    return TRN_fill_params(t, 4, a);
}
std::string TRN_format5(const std::string& t, const std::string& a1, const std::string& a2, const std::string& a3,
                        const std::string& a4, const std::string& a5)
{
    const std::string* a[] = {&a1, &a2, &a3, &a4, &a5};
    return TRN_fill_params(t, 5, a);
}
std::string TRN_format6(const std::string& t, const std::string& a1, const std::string& a2, const std::string& a3,
                        const std::string& a4, const std::string& a5, const std::string& a6)
{
    const std::string* a[] = {&a1, &a2, &a3, &a4, &a5, &a6};
    return TRN_fill_params(t, 6, a);
}

namespace {
// Linking the translation layer translates the core's own texts too.
std::string translate_for_core(const std::string& english) { return TRN_translate(english); }
const bool s_hook_installed = (UTL_set_translate_hook(&translate_for_core), true);
}  // namespace
