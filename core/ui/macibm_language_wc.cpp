/*
 * Shows the languages as radio buttons in two columns and applies a choice at once. The current
 * choice is not kept here: get_selection reads the shell's language, and select writes it and
 * reloads the translations. The button only marks the dialog as answered, while closing the window
 * asks the program to quit.
 */
#include "core/ui/macibm_language_wc.h"

#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/GUI/GUI_row_col.h"
#include "platform/QORVIS_main_loop.h"
#include "translation/TRN_languages.h"

#include <algorithm>

namespace {
constexpr std::int32_t k_set_language = 1;
constexpr std::int32_t k_group = 0;
}  // namespace

macibm_language_wc::macibm_language_wc(unsigned char* dismissed)
    : macibm_language_wc(dismissed, TRN_available_languages())
{
}

macibm_language_wc::macibm_language_wc(unsigned char* dismissed, const std::vector<int>& languages)
    : gui_layout_widget_controller("MACIBM language WC"), m_dismissed(dismissed), m_languages(languages)
{
    build();
}

void macibm_language_wc::build()
{
    gui_layout_builder b = STYLE_init_builder(this);
    // Whoever sees this has no language yet: the texts stay as they are, in English.
    STYLE_begin_centered_window(b, "SELECT LANGUAGE", "Set Language", k_set_language, "", -1, "", -1, 70);
    b.begin_weighted_row(GUI_ALIGN_FILL, "Language radio button columns");
    // Ends the first column and starts the second, so the list's order runs down one column and
    // then the other.
    const std::size_t half = first_column_size(m_languages.size());
    for (int column = 0; column < 2; ++column) {
        b.set_next_weight(50.0f);
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Languages radio column");
        b.set_padding_and_spacing(0, 0, 0, 0, 4);
        const std::size_t from = column == 0 ? 0 : half;
        const std::size_t to = column == 0 ? half : m_languages.size();
        // The language number itself is the radio button's choice value, so select and
        // get_selection need no mapping.
        for (std::size_t i = from; i < to; ++i)
            b.add_radio_button(TRN_language_display_name(m_languages[i]), k_group, m_languages[i], 0,
                               "focus_res_radio.png");
        b.end_container();
    }
    b.end_container();
    STYLE_end_centered_window(b);
    b.install_root();
}

bool macibm_language_wc::is_choice_enabled(std::int32_t, std::int32_t) { return true; }

void macibm_language_wc::select(std::int32_t, std::int32_t choice)
{
    // A value that was not offered is ignored.
    if (std::find(m_languages.begin(), m_languages.end(), choice) == m_languages.end()) return;
    // Picking the current language again skips the reload.
    if (choice == TRN_shell_language()) return;
    // Set before the reload, so that the reload runs with the new language in place.
    TRN_set_shell_language(choice);
    TRN_reload();
}

std::int32_t macibm_language_wc::get_selection(std::int32_t) { return TRN_shell_language(); }

gui_close_taken macibm_language_wc::answer_close()
{
    // Leaves the dismissed flag alone, so closing does not count as an answer.
    QORVIS_request_quit();
    return gui_close_taken::settled;
}

void macibm_language_wc::execute(std::int32_t)
{
    // The language was already applied by select; the flag is optional and may be null.
    m_answered = true;
    if (m_dismissed) *m_dismissed = 1;
}
