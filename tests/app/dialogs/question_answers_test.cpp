// The questions that may stop work and the question about a file the user changed, as their
// dialogs show them in each of the nine languages: each button line is the button and, beside it,
// a whole sentence of its own.
#include "app/Installer-f/dialogs/abort_dialog.h"
#include "app/Installer-f/dialogs/file_modified_dialog.h"
#include "app/Installer-f/texts/INS_question_answers.h"
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_row_col.h"
#include "core/types/UTL_string.h"
#include "tests/GUI/gui_test_support.h"
#include "translation/TRN_languages.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The leaf texts of a widget, in the order a reader meets them.
void read_leaves(gui_widget* w, std::vector<std::string>& out)
{
    if (dynamic_cast<gui_basic_button*>(w) || dynamic_cast<gui_text*>(w)) {
        out.push_back(w->get_text());
        return;
    }
    for (gui_widget* child : w->children_in_reading_order()) read_leaves(child, out);
}

// Each row that holds a button: its texts as read, the button's first.
void read_button_lines(gui_widget* w, std::vector<std::vector<std::string>>& out)
{
    if (auto* row = dynamic_cast<gui_row_col*>(w); row && row->describe().find("Btn container") != std::string::npos) {
        out.emplace_back();
        read_leaves(row, out.back());
        return;
    }
    for (gui_widget* child : w->children_in_reading_order()) read_button_lines(child, out);
}

std::string first_character(const std::string& text)
{
    std::size_t n = 1;
    while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
    return text.substr(0, n);
}

bool ends_a_sentence(const std::string& text)
{
    for (const char* end : {".", "!", "?", "。", "！", "？"}) {
        const std::string e = end;
        if (text.size() > e.size() && text.compare(text.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

// A sentence of its own: no blank around it, not the lower-case middle of a sentence that the
// button's label began, and closed by a full stop (or a question or exclamation mark).
void expect_whole_sentence(const std::string& text, const std::string& where)
{
    EXPECT_EQ(STR_trim_spaces(text), text) << where;
    ASSERT_FALSE(text.empty()) << where;
    const std::string first = first_character(text);
    EXPECT_EQ(STR_to_upper(first), first) << where << ": \"" << text << "\" begins in lower case";
    EXPECT_TRUE(ends_a_sentence(text)) << where << ": \"" << text << "\" is not closed";
}

class question_answers : public gui_test::gui_fixture {
protected:
    void TearDown() override
    {
        TRN_use_english();
        gui_test::gui_fixture::TearDown();
    }
};

using answer_lines = std::vector<std::vector<std::string>>;

// Every question's dialog, built in the current language: its name and the button lines it shows.
// The stop questions show going on first, stopping below it; the file-changes question keeping the
// file, then replacing (or deleting) it, then cancelling.
std::vector<std::pair<std::string, answer_lines>> every_question()
{
    std::vector<std::pair<std::string, answer_lines>> out;
    for (int q = 0; q < static_cast<int>(INS_question::count); ++q) {
        const INS_stop_answers a = INS_question_answers(static_cast<INS_question>(q));
        abort_dialog dialog("TITLE", "Message.", a.stop_label, a.stop_text, a.go_on_label, a.go_on_text);
        answer_lines lines;
        read_button_lines(dialog.root_widget(), lines);
        EXPECT_EQ(lines, (answer_lines{{a.go_on_label, a.go_on_text}, {a.stop_label, a.stop_text}})) << q;
        out.emplace_back("question " + std::to_string(q), lines);
    }
    for (const bool is_delete : {false, true}) {
        bool all_in_folder = false;
        const INS_file_changes_answers a = INS_file_changes_question_answers(is_delete);
        file_modified_dialog dialog("/home/u/Talvor 11/Resources/settings.txt", is_delete, all_in_folder);
        answer_lines lines;
        read_button_lines(dialog.root_widget(), lines);
        EXPECT_EQ(lines,
                  (answer_lines{
                      {a.keep.label, a.keep.text}, {a.replace.label, a.replace.text}, {a.cancel.label, a.cancel.text}}))
            << is_delete;
        out.emplace_back(is_delete ? "file-changes question (delete)" : "file-changes question", lines);
    }
    return out;
}

TEST_F(question_answers, every_button_line_is_the_label_then_a_whole_sentence_in_every_language)
{
    TRN_use_english();
    const auto english = every_question();
    for (int index = 0; index < TRN_language_count; ++index) {
        if (index == 0) TRN_use_english();
        else TRN_load_language(index);
        const auto questions = every_question();
        ASSERT_EQ(questions.size(), english.size());
        for (std::size_t q = 0; q < questions.size(); ++q) {
            const auto& [name, lines] = questions[q];
            const std::string where = TRN_language_code(index) + " " + name;
            ASSERT_FALSE(lines.empty()) << where << " shows no button line";
            ASSERT_EQ(lines.size(), english[q].second.size()) << where;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                ASSERT_EQ(lines[i].size(), 2u) << where << ": a label and a sentence";
                const std::string& sentence = lines[i][1];
                const std::string& english_sentence = english[q].second[i][1];
                expect_whole_sentence(sentence, where);
                // The English is the sentence every translation renders, so it is one too; and a
                // language that fell back to English would not read right either.
                expect_whole_sentence(english_sentence, where + " (English)");
                if (index != 0) {
                    EXPECT_NE(sentence, english_sentence) << where << " is not translated";
                }
            }
        }
    }
}

}  // namespace
