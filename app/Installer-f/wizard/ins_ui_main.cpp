#include "app/Installer-f/wizard/ins_ui_main.h"

#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/GUI/GUI_types.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/cmnd_mgr.h"
#include "translation/TRN_translate.h"

#include <utility>

namespace {

std::function<void()>& settings_opener()
{
    static std::function<void()> open;
    return open;
}

// Text styles and colours of the window.
// Body text in white: the grey style reads at under 4.5:1 on the window's ground.
constexpr std::int32_t k_title_style = 29, k_body_style = 3, k_current_style = 43, k_other_style = 11;
constexpr std::int32_t k_background = 43, k_current_row = 42, k_other_row = 40;
// Between the heading, the subtitle and each shown choice of the page body.
constexpr std::int32_t k_row_gap = 12;
// Between a done step's check mark and its title.
constexpr std::int32_t k_check_gap = 8;

using ui = ins_ui_main;

// Top row: the product's mark and name, the settings button at the right, then a separator.
void add_top_row(gui_layout_builder& b)
{
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Top");
    b.set_padding_and_spacing(0, 8, 0, 12, 8);
    b.begin_packer("Top row");
    b.pack_right();
    b.add_squisher(ui::k_settings);
    // The gear's strip holds four looks, the disabled one among them.
    STYLE_add_icon_button(b, "button_settings_gray.png", ui::k_settings, true, true);
    b.set_last_help_text(TRN_translate("Open the installer options"));
    b.end_container();
    b.pack_left();
    b.begin_row(GUI_ALIGN_LEFT, GUI_ALIGN_CENTER, "Step inner container");
    b.set_padding_and_spacing(0, 0, 0, 0, 10);
    b.add_image("logo_ins.png", 0, 0, 1.0f, 0, false);
    // The product's name beside its mark, translated with the rest of the window.
    b.add_label(TRN_translate("Talvor Installer"), k_title_style);
    b.set_label_wrap(false);
    b.end_container();
    b.end_container();
    b.add_image("separator_hor_tight.png", 3, 0, 1.0f, 0, false);
    b.end_container();
}

// Bottom: a separator, then Cancel at the left and Back and Next at the right.
void add_bottom_buttons(gui_layout_builder& b)
{
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_BOTTOM, "Stack bottom");
    b.set_padding_and_spacing(0, 12, 0, 0, 12);
    b.add_image("separator_hor_tight.png", 3, 0, 1.0f, 0, false);
    b.begin_packer("Bottom buttons");
    b.pack_left();
    STYLE_add_tertiary_button(b, TRN_translate("Cancel Installation"), ui::k_cancel, 100, 15);
    b.pack_right();
    b.add_switcher(ui::k_next_switcher);
    STYLE_add_minor_button_disableable(b, ui::k_next, true, 120, 15);
    b.set_last_id(ui::k_next);
    STYLE_add_minor_button_disableable(b, ui::k_next_disabled, true, 120, 15);
    b.set_last_id(ui::k_next_disabled);
    b.end_container();
    b.pack_right();
    b.add_horizontal_gap(8);
    b.pack_right();
    b.add_switcher(ui::k_back_switcher);
    STYLE_add_tertiary_button(b, TRN_translate("Back"), ui::k_back, 100, 15);
    b.set_last_focus_image("focus_res_tertiary_glow_only.png");
    b.set_last_id(ui::k_back);
    STYLE_add_tertiary_button(b, TRN_translate("Back"), ui::k_back_disabled, 100, 15);
    b.set_last_id(ui::k_back_disabled);
    b.end_container();
    b.end_container();
    b.end_container();
}

// The wizard's steps, one row each: its title, the current one highlighted, a done one with a
// check mark.
void add_step_list(gui_layout_builder& b)
{
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Steps list");
    b.set_padding_and_spacing(0, 0, 0, 0, 4);
    for (std::int32_t i = 0; i < ui::k_rows; ++i) {
        b.add_squisher(ui::k_first_step_row + i);
        b.begin_row(GUI_ALIGN_FILL, GUI_ALIGN_CENTER, "Step inner container");
        b.add_switcher(ui::k_first_row_switcher + i);
        for (const bool current : {true, false}) {
            b.begin_row_with_padding(GUI_ALIGN_FILL, GUI_ALIGN_CENTER, 10, 12, 10, 12, 6, "Step row");
            b.set_last_id((current ? ui::k_first_current_look : ui::k_first_other_look) + i);
            b.add_rounded_background(4, current ? k_current_row : k_other_row, 1.0f);
            b.begin_packer("Step text");
            b.pack_left();
            // The gap goes with the mark: a title broken over the full width of its row stays
            // clear of the mark, and a step without one keeps the whole row for its title.
            b.add_squisher(ui::k_first_check + i);
            b.begin_row_with_padding(GUI_ALIGN_LEFT, GUI_ALIGN_CENTER, 0, 0, k_check_gap, 0, 0, "Step check");
            b.add_image("icon_check_sm.png", 0, 0, 1.0f, 0, false);
            b.end_container();
            b.end_container();
            b.pack_fill();
            // A title longer than the column breaks onto more lines, each centred, and the row
            // grows to hold them: at 800x600 the column is narrow and a title is never cut.
            b.begin_row(GUI_ALIGN_FILL, GUI_ALIGN_CENTER, "Wizard step label");
            b.add_bound_label(ui::k_first_step_row + i, current ? k_current_style : k_other_style);
            b.set_label_wrap(true);
            b.set_label_alignment(1);
            b.end_container();
            b.end_container();
            b.end_container();
        }
        b.end_container();
        b.end_container();
        b.end_container();
    }
    b.end_container();
}

// The page: heading, subtitle and choice buttons at the top, progress at the bottom, the step's own
// screen between.
void add_page(gui_layout_builder& b)
{
    b.begin_packer("Body container");
    b.pack_top();
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Body container");
    // The gap above each row lives inside the row's squisher: a column's own spacing would stay
    // behind for every hidden choice and take the page body's height from it.
    b.set_padding_and_spacing(0, 0, 0, 0, 0);
    b.add_bound_label(ui::k_title_text, k_title_style);
    b.set_label_wrap(false);
    b.add_squisher(ui::k_subtitle_frame);
    b.begin_row_with_padding(GUI_ALIGN_FILL, GUI_ALIGN_TOP, 0, 0, 0, k_row_gap, 0, "Msg 1 frame");
    b.add_bound_label(ui::k_subtitle_text, k_body_style);
    b.set_label_wrap(true);
    b.end_container();
    b.end_container();
    for (std::int32_t i = 0; i < ui::k_rows; ++i) {
        b.add_squisher(ui::k_first_choice + i);
        b.begin_row_with_padding(GUI_ALIGN_LEFT, GUI_ALIGN_CENTER, 0, 0, 0, k_row_gap, 0, "Btn frame");
        STYLE_add_dynamic_text_button(b, "button_minor.png", ui::k_first_choice + i, 270, 10, false, STYLE_MINOR_TEXT,
                                      "focus_res_minor.png");
        b.end_container();
        b.end_container();
    }
    b.end_container();
    b.pack_bottom();
    b.add_squisher(ui::k_progress_frame);
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_BOTTOM, "Progress bar");
    b.set_padding_and_spacing(0, 8, 0, 0, 8);
    b.add_bound_label(ui::k_progress_text, k_body_style);
    b.set_label_wrap(true);
    b.add_slider(ui::k_progress, "slider_handle_empty.png", "slider_bg_graph.png", "slider_bg_graph.png",
                 "slider_fg_h_hover.png", "slider_fg_h_hover.png", false, 100);
    b.end_container();
    b.end_container();
    b.pack_fill();
    // The page's own screen starts a row gap below the heading and subtitle: a subtitle that runs
    // over two lines never sits on the screen's first row.
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "Page body frame");
    b.set_padding_and_spacing(0, 0, 0, k_row_gap, 0);
    b.set_next_weight(1);
    b.add_wc_placeholder(ui::k_body);
    b.end_container();
    b.end_container();
}

}  // namespace

void ins_ui_main::set_settings_opener(std::function<void()> open) { settings_opener() = std::move(open); }

ins_ui_main::ins_ui_main(wizard_func* first, ins_step_driver::hooks hooks)
    : gui_layout_widget_controller("Installer UI main"), m_driver(first, [&] {
          ins_step_driver::hooks h = std::move(hooks);
          auto outer = h.moved;
          h.moved = [this, outer](wizard_func* step) {
              install_body(step);
              if (outer) outer(step);
          };
          return h;
      }())
{
    build();
    cmnd_mgr::get().set_command_handler(cmnd_quit, this);
}

ins_ui_main::~ins_ui_main() { cmnd_mgr::get().set_command_handler(cmnd_quit, nullptr); }

void ins_ui_main::build()
{
    gui_layout_builder b = STYLE_init_builder(this);
    b.begin_packer("Installer stack outer container");
    b.add_solid_background(k_background, 1.0f);
    b.set_packer_padding(18, 0);
    b.pack_top();
    add_top_row(b);
    b.pack_bottom();
    add_bottom_buttons(b);

    // The step list (a quarter) and the page (the rest).
    b.pack_fill();
    b.begin_weighted_row(GUI_ALIGN_FILL, "Installer left/right columns");
    b.set_padding_and_spacing(0, 8, 0, 8, 40);
    b.set_next_weight(1);
    add_step_list(b);
    b.set_next_weight(3);
    add_page(b);
    b.end_container();
    b.end_container();
    b.install_root();
}

void ins_ui_main::install_body(wizard_func* step)
{
    if (m_body) {
        uninstall_child_controller(k_body, m_body);
        m_body->destroy_later();
        m_body = nullptr;
    }
    if (std::unique_ptr<gui_widget_controller> screen = step ? step->create_ui() : nullptr) {
        // The main window owns its child controllers.
        m_body = screen.release();
        install_child_controller(k_body, m_body);
    }
}

void ins_ui_main::per_frame_update()
{
    // A dialog of the current step is answering: the step waits inside its call.
    if (MACIBM_in_modal_frame()) return;
    m_driver.per_frame();
}

bool ins_ui_main::handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags)
{
    if (flags & GUI_KEY_DOWN) {
        if (virtual_key == ZORM_VK_ESCAPE && is_enabled(k_back)) {
            execute(k_back);
            return true;
        }
        if ((virtual_key == ZORM_VK_RETURN || virtual_key == ZORM_VK_ENTER) && is_enabled(k_next)) {
            execute(k_next);
            return true;
        }
    }
    return gui_layout_widget_controller::handle_key(character, virtual_key, flags);
}

void ins_ui_main::get_text(std::int32_t id, std::string& out)
{
    out.clear();
    const wizard_page& page = m_driver.page();
    const auto& titles = m_driver.step_titles();
    if (id >= k_first_step_row && id < k_first_step_row + k_rows) {
        const std::size_t i = id - k_first_step_row;
        if (i < titles.size()) out = titles[i];
    } else if (id >= k_first_choice && id < k_first_choice + k_rows) {
        const std::size_t i = id - k_first_choice;
        if (i < page.choice_texts.size()) out = page.choice_texts[i];
    } else if (id == k_next) {
        out = TRN_translate(page.next_step == wizard_step_quit ? "Quit" : "Continue");
    } else if (id == k_next_disabled) {
        out = TRN_translate("Continue");
    } else if (id == k_title_text) {
        out = page.title;
    } else if (id == k_subtitle_text) {
        out = page.subtitle;
    } else if (id == k_progress_text) {
        out = page.progress_text;
    }
}

float ins_ui_main::get_value(std::int32_t id)
{
    const wizard_page& page = m_driver.page();
    const int titles = static_cast<int>(m_driver.step_titles().size());
    const int current = m_driver.current_index();
    if (id >= k_first_step_row && id < k_first_step_row + k_rows) return id - k_first_step_row < titles;
    if (id >= k_first_check && id < k_first_check + k_rows) return m_driver.step_done(id - k_first_check);
    if (id >= k_first_row_switcher && id < k_first_row_switcher + k_rows) {
        const int i = id - k_first_row_switcher;
        return static_cast<float>(i == current ? k_first_current_look + i : k_first_other_look + i);
    }
    if (id >= k_first_choice && id < k_first_choice + k_rows)
        return static_cast<std::size_t>(id - k_first_choice) < page.choice_texts.size();
    switch (id) {
    case k_subtitle_frame: return !page.subtitle.empty();
    case k_progress: return page.progress > 0 ? page.progress : 0;
    case k_progress_frame: return page.progress > 0;
    case k_settings:
        return page.next_step != wizard_step_quit && page.show_settings != 0 && settings_opener() != nullptr;
    case k_back_switcher: return is_enabled(k_back) ? k_back : k_back_disabled;
    case k_next_switcher: return is_enabled(k_next) ? k_next : k_next_disabled;
    default: return 0;
    }
}

bool ins_ui_main::is_enabled(std::int32_t id)
{
    const wizard_page& page = m_driver.page();
    switch (id) {
    case k_cancel: return page.next_step != wizard_step_quit;
    case k_back:
    case k_back_disabled: return !page.back_step.is_none();
    case k_next:
    case k_next_disabled: return !page.next_step.is_none();
    case k_progress: return false;
    default: return true;
    }
}

void ins_ui_main::execute(std::int32_t command)
{
    if (command >= k_first_choice && command < k_first_choice + k_rows) {
        m_driver.press_choice(static_cast<std::size_t>(command - k_first_choice));
        return;
    }
    switch (command) {
    case k_cancel: m_driver.press_cancel(); break;
    case k_settings:
        if (settings_opener()) settings_opener()();
        break;
    case k_back: m_driver.press_back(); break;
    case k_next: m_driver.press_next(); break;
    default: break;
    }
}

void ins_ui_main::command_begin(int index)
{
    if (index == cmnd_quit) m_driver.press_quit();
}

void ins_ui_main::on_activate() { GUI_take_focus(this); }
