// The UI test commands behind their registered syntaxes.
#include "core/CLI/CLI_ui_commands.h"

#include "core/CLI/CLI_banner.h"
#include "core/CLI/CLI_capture.h"
#include "core/CLI/CLI_click.h"
#include "core/CLI/CLI_execute.h"
#include "core/CLI/CLI_expect.h"
#include "core/CLI/CLI_focus_checks.h"
#include "core/CLI/CLI_hooks.h"
#include "core/CLI/CLI_keyboard.h"
#include "core/CLI/CLI_disk.h"
#include "core/CLI/CLI_layout_checks.h"
#include "core/CLI/CLI_locate.h"
#include "core/CLI/CLI_replay.h"
#include "core/CLI/CLI_floating_windows.h"
#include "core/CLI/CLI_widget_kinds.h"
#include "core/CLI/CLI_window_size.h"
#include "core/testing/interaction_recorder.h"

#include <memory>

namespace {

// Builds the one-element list a maker returns. T needs a constructor taking the pipe and the
// words, and each instantiation has the same signature, so &make<T> can be handed straight to
// CLI_set_ui_maker.
template <class T>
CLI_command_list make(CLI_output_pipe* pipe, std::vector<std::string> words)
{
    CLI_command_list out;
    out.push_back(std::make_unique<T>(pipe, words));
    return out;
}

// For commands that need no class of their own: the callback and the words are wrapped in a
// CLI_simple_command, again as a list of one.
CLI_command_list once(CLI_output_pipe* pipe, std::vector<std::string> words, CLI_simple_callback callback)
{
    CLI_command_list out;
    out.push_back(std::make_unique<CLI_simple_command>(pipe, std::move(words), callback));
    return out;
}

// The matcher hands over the syntax's own words, so the last word tells the forms apart.
CLI_command_list expect_ui(CLI_output_pipe* pipe, std::vector<std::string> words)
{
    // Decided before the words are moved: arguments have no fixed evaluation order, so testing
    // them inside the call could read an emptied vector. Four words ending in "popped_out" pick
    // CLI_expect_ui_popped_out; any other form picks CLI_expect_ui.
    const bool popped = words.size() == 4 && words[3] == "popped_out";
    return once(pipe, std::move(words), popped ? &CLI_expect_ui_popped_out : &CLI_expect_ui);
}

CLI_command_list dump(CLI_output_pipe* pipe, std::vector<std::string> words)
{
    // The size test keeps words[1] in range. Whatever is not "text_boxes", a lone first word
    // included, dumps the buttons.
    const bool boxes = words.size() > 1 && words[1] == "text_boxes";
    return once(pipe, std::move(words), boxes ? &CLI_dump_text_boxes : &CLI_dump_buttons);
}

}  // namespace

void CLI_install_ui_commands()
{
    // Each maker is tied to its syntax by the CLI_UI_ id alone, so a wrong id here still compiles
    // and runs another command's code.
    CLI_set_ui_maker(CLI_UI_WAIT_UI, &make<cli_wait_screen>);
    CLI_set_ui_maker(CLI_UI_WAIT_TEXT, &make<cli_wait_text>);
    CLI_set_ui_maker(CLI_UI_WAIT_GONE, &make<cli_wait_gone>);
    CLI_set_ui_maker(CLI_UI_EXPECT_UI, &expect_ui);
    // The lambda captures nothing; it only binds the callback, since once takes a third argument
    // that a maker is not given.
    CLI_set_ui_maker(CLI_UI_EXPECT_TEXT, [](CLI_output_pipe* p, std::vector<std::string> w) {
        return once(p, std::move(w), &CLI_expect_text);
    });
    CLI_set_ui_maker(CLI_UI_CLICK, &make<cli_click_text>);
    CLI_set_ui_maker(CLI_UI_CLICK_AT, &make<cli_click_raw>);
    CLI_set_ui_maker(CLI_UI_HOVER_AT, &make<cli_hover_raw>);
    CLI_set_ui_maker(CLI_UI_CHECK, &make<cli_checkbox>);
    CLI_set_ui_maker(CLI_UI_TYPE, &make<cli_type>);
    CLI_set_ui_maker(CLI_UI_MASH, &make<cli_mash_keyboard>);
    CLI_set_ui_maker(CLI_UI_KEY, &make<cli_special_key>);
    CLI_set_ui_maker(CLI_UI_POP_OUT, [](CLI_output_pipe* p, std::vector<std::string> w) {
        return once(p, std::move(w), &CLI_pop_out);
    });
    CLI_set_ui_maker(CLI_UI_DUMP, &dump);
    CLI_set_ui_maker(CLI_UI_SCREENSHOT, &make<cli_take_screenshot>);
    CLI_set_ui_maker(CLI_UI_COMMAND, &make<cli_execute_command>);
    CLI_set_ui_maker(CLI_UI_REPLAY, &make<cli_replay_interactions>);
    interaction_install_recorder();
    CLI_set_fps_writer(&CLI_write_fps_file_now);
    CLI_install_banner();
    CLI_install_widget_kinds();
    CLI_install_floating_windows();
    CLI_install_locate_command();
    CLI_install_focus_checks();
    CLI_install_layout_checks();
    CLI_install_disk_commands();
    // Unlike the makers above, this registers its own syntaxes, "window size" with and without a
    // time limit, through CLI_register_command.
    CLI_install_window_size_command();
}
