#pragma once
// The framework's language picker "SELECT LANGUAGE": every available language as a radio button
// in two columns, each under its own name, and "Set Language". Choosing a language makes it the
// run's language and loads its translation at once; any button sets the dismissal flag that the
// modal loop showing the dialog waits for. Main thread.
#include "core/GUI/GUI_controller.h"

#include <cstdint>
#include <vector>

class macibm_language_wc : public gui_layout_widget_controller {
public:
    // The languages the translations offer now.
    explicit macibm_language_wc(unsigned char* dismissed);
    // The given language indexes, in this order (tests, a disc that restricts the list).
    macibm_language_wc(unsigned char* dismissed, const std::vector<int>& languages);

    // The first column holds the first half of the list, rounded up; the second the rest.
    static std::size_t first_column_size(std::size_t languages) { return (languages + 1) / 2; }

    bool is_choice_enabled(std::int32_t group, std::int32_t choice) override;
    // A language of the list becomes the run's language and its translation is loaded; any other
    // choice is ignored.
    void select(std::int32_t group, std::int32_t choice) override;
    std::int32_t get_selection(std::int32_t group) override;
    void execute(std::int32_t command) override;
    // Before the first page a close ends the program: the question goes unanswered (this run
    // keeps the language shown, nothing is stored) and the program is asked to quit.
    gui_close_taken answer_close() override;

    const std::vector<int>& languages() const { return m_languages; }
    // Whether a button answered the dialog; the shared flag is cleared again when the screen
    // underneath comes back, this is not.
    bool answered() const { return m_answered; }

private:
    void build();

    unsigned char* m_dismissed;
    bool m_answered = false;
    std::vector<int> m_languages;
};
