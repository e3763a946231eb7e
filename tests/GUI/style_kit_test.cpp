// The installer's style kit: what each piece builds (images, focus images, text colours, debug
// names), the text fields, the centred dialog's weights and button row, and opening a popup window.
#include "core/GUI/GUI_bindings.h"
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_edit_text.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_slider.h"
#include "core/GUI/GUI_style_kit.h"
#include "messaging/UTL_notifiable.h"
#include "tests/GUI/dialog_test_support.h"
#include "tests/GUI/gui_test_support.h"

#include <cstdlib>
#include <memory>

using namespace gui_test;

namespace {

// Each test builds widget trees into the one probe controller held here, usually in four steps: a
// fresh builder from STYLE_init_builder, open, the style call under test, then install. Checks
// then read the tree, by debug name with find_named or by type with all_of. Tests that loop
// install again into the same controller on each pass, so every pass has to look its widgets up
// afresh and not reuse pointers from the pass before.
class style_kit : public gui_fixture {
protected:
    // The order matters. Destroying the screen is what can queue more controllers, so the idle
    // call has to come after the reset, and both have to be done before the base fixture takes
    // down its own state.
    void TearDown() override
    {
        screen.reset();
        GUI_idle();  // controllers a widget queued on its way out (a dropdown's list)
        gui_fixture::TearDown();
    }
    // One open column to add into.
    static void open(gui_layout_builder& b) { b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "page"); }
    // Ends containers until none is open, so a test need not pair open with an end call, and a
    // style call that left a container open would be closed here without notice. Tests that care
    // about balance check depth themselves, as build_centered does.
    void install(gui_layout_builder& b)
    {
        while (b.depth() > 0) b.end_container();
        b.install_root();
    }
    // Googletest makes a new fixture object for each test, so text callbacks and bindings set on
    // this controller do not carry over to the next test.
    std::unique_ptr<probe_controller> screen = std::make_unique<probe_controller>("screen");
};

// Returns the first decorator, in list order, that is a T or derives from it, or null when there
// is none. The pointer is borrowed from the widget's own list, so it must not be deleted or kept
// past the widget.
template <typename T>
const T* decorator_of(const gui_widget* w)
{
    for (const auto& d : w->decorators())
        if (auto* t = dynamic_cast<const T*>(d.get())) return t;
    return nullptr;
}

// ---- Buttons and check boxes ----

TEST_F(style_kit, button_kinds_fix_image_focus_image_and_grey_disabled_text)
{
    struct button_case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can capture nothing; whatever a
        // case needs is written into its body as a constant.
        void (*add)(gui_layout_builder&);
        const char* image;
        const char* focus;
        int min_width, margin;
        // The number of state rows in the image: 3 for the ordinary button images, 4 for the
        // disableable ones.
        int rows;
        // A lower bound only. Cases that ask for no height put 0 here, which makes the height
        // check pass for any button that measures zero or more.
        int min_height;
    };
    // All cases use id 5, which the loop relies on. Where a call leaves out the width or margin,
    // the expected number pins the default: the tertiary disableable button is given neither and
    // must come out as 15 and 10, while the sized tertiary button must have a margin of 12.
    // Passing false to the disableable form must give the plain image with 3 rows.
    const button_case cases[] = {
        {"minor", [](gui_layout_builder& b) { STYLE_add_minor_button(b, "Install", 5, 15, 10); }, "button_minor.png",
         "focus_res_minor.png", 15, 10, 3, 0},
        {"tertiary", [](gui_layout_builder& b) { STYLE_add_tertiary_button(b, "Cancel", 5, 15, 12); },
         "button_tertiary.png", "focus_res_tertiary.png", 15, 12, 3, 0},
        {"minor disableable", [](gui_layout_builder& b) { STYLE_add_minor_button_disableable(b, 5, true, 20, 4); },
         "button_minor_disableable.png", "focus_res_minor.png", 20, 4, 4, 0},
        {"minor not disableable", [](gui_layout_builder& b) { STYLE_add_minor_button_disableable(b, 5, false, 20, 4); },
         "button_minor.png", "focus_res_minor.png", 20, 4, 3, 0},
        {"tertiary disableable", [](gui_layout_builder& b) { STYLE_add_tertiary_button_disableable(b, 5, true); },
         "button_tertiary_disableable.png", "focus_res_tertiary.png", 15, 10, 4, 0},
        // The size forms: a minimum width and height, the look's own margin.
        {"minor sized",
         [](gui_layout_builder& b) {
             STYLE_add_minor_button(b, "Find It", 5, {15, 40});
         },
         "button_minor.png", "focus_res_minor.png", 15, 10, 3, 40},
        {"tertiary sized",
         [](gui_layout_builder& b) {
             STYLE_add_tertiary_button(b, "Select All", 5, {60, 20});
         },
         "button_tertiary.png", "focus_res_tertiary.png", 60, 12, 3, 20},
        {"minor disableable sized",
         [](gui_layout_builder& b) {
             STYLE_add_minor_button_disableable(b, 5, true, STYLE_min_size{200, 36});
         },
         "button_minor_disableable.png", "focus_res_minor.png", 200, 10, 4, 36},
    };
    for (const button_case& c : cases) {
        gui_layout_builder b = STYLE_init_builder(screen.get());
        open(b);
        c.add(b);
        // last_widget gives the piece just added, so it has to be read before anything else goes
        // into the builder. The dynamic cast also proves the kind of button, and the assert stops
        // the test before a null is used.
        auto* btn = dynamic_cast<gui_action_button*>(b.last_widget());
        ASSERT_NE(btn, nullptr) << c.name;
        EXPECT_EQ(btn->id(), 5) << c.name;
        EXPECT_EQ(btn->get_image_name(), c.image) << c.name;
        EXPECT_EQ(btn->focus_image(), c.focus) << c.name;
        EXPECT_EQ(btn->m_min_width, c.min_width) << c.name;
        EXPECT_EQ(btn->m_text_margin, c.margin) << c.name;
        EXPECT_EQ(btn->rows(), c.rows) << c.name;
        std::int32_t height = 0;
        // Measured at a width of 300, and compared with "at least" because the text and image may
        // need more than the minimum. The first sized case, for example, must report 40 or more.
        btn->measure_height(300, height);
        EXPECT_GE(height, c.min_height) << c.name;
        // States 5 and 6 are the two disabled ones, in the same state order as the check box table
        // further down. State 0, the normal one, is checked to differ, or a button that was grey
        // all the time would pass.
        EXPECT_EQ(btn->text_style(5).color_index, STYLE_DISABLED_TEXT_COLOR) << c.name;
        EXPECT_EQ(btn->text_style(6).color_index, STYLE_DISABLED_TEXT_COLOR) << c.name;
        EXPECT_NE(btn->text_style(0).color_index, STYLE_DISABLED_TEXT_COLOR) << c.name;
        install(b);
    }
}

// Sets a button whose text is given in the call beside one that is given only an id. The first
// must hold its own text in every state tested; the second must ask the controller for it.
TEST_F(style_kit, fixed_text_stays_in_grey_states_and_dynamic_text_follows_the_controller)
{
    std::string label = "Apply";
    // Captures label by reference, so a later assignment shows through. Only id 9 has a text here,
    // so the fixed button with id 4 would lose its "Install" if it asked the controller.
    screen->text = [&](std::int32_t id) { return id == 9 ? label : std::string(); };
    gui_layout_builder b = STYLE_init_builder(screen.get());
    open(b);
    STYLE_add_minor_button(b, "Install", 4, 15, 10);
    auto* fixed = static_cast<gui_basic_button*>(b.last_widget());
    STYLE_add_minor_button_disableable(b, 9, true, 15, 10);
    auto* dynamic = static_cast<gui_basic_button*>(b.last_widget());
    install(b);

    EXPECT_EQ(fixed->state_text(0), "Install");
    EXPECT_EQ(fixed->state_text(5), "Install");
    EXPECT_EQ(fixed->state_text(6), "Install");
    EXPECT_EQ(dynamic->get_text(), "Apply");
    // Only the variable changes, with no rebuild and no notice to the widget. The next get_text
    // must therefore call the controller again; a text cached when the button was built would
    // still read "Apply".
    label = "Save";
    EXPECT_EQ(dynamic->get_text(), "Save");
    EXPECT_EQ(fixed->get_button_text(), "Install");
    EXPECT_EQ(dynamic->get_button_text(), "Save");
}

TEST_F(style_kit, icon_button_has_no_text_and_keeps_its_aspect)
{
    gui_layout_builder b = STYLE_init_builder(screen.get());
    open(b);
    STYLE_add_icon_button(b, "button_settings_gray.png", 74, true, false);
    auto* btn = static_cast<gui_action_button*>(b.last_widget());
    // The image-only action button is the same piece.
    STYLE_add_text_button(b, "button_settings_gray.png", 75);
    // This call passes only an image name and an id, so a checked cast is used to prove that it
    // makes an action button at all. The unchecked cast on the first button relies on
    // STYLE_add_icon_button making that type.
    auto* gear = dynamic_cast<gui_action_button*>(b.last_widget());
    install(b);
    EXPECT_EQ(btn->get_image_name(), "button_settings_gray.png");
    EXPECT_EQ(btn->focus_image(), "focus_res_tertiary.png");
    EXPECT_EQ(btn->state_text(0), "");
    EXPECT_EQ(btn->id(), 74);
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->id(), 75);
    EXPECT_EQ(gear->get_image_name(), "button_settings_gray.png");
    // Compared with the first button and not with a file name, so the two ways of making an icon
    // button cannot drift apart in their focus image.
    EXPECT_EQ(gear->focus_image(), btn->focus_image());
    EXPECT_EQ(gear->state_text(0), "");
}

TEST_F(style_kit, checkbox_rows_fill_or_hug_and_take_the_row_id)
{
    bool agreed = false;
    // One binding serves both the second and the third row, so both boxes stand for the same
    // variable.
    auto* binding = screen->bind_bool(&agreed);
    gui_layout_builder b = STYLE_init_builder(screen.get());
    open(b);
    STYLE_add_checkbox_row(b, "Send usage data", 0, "Helps us improve", true);
    STYLE_add_bound_checkbox_row(b, "I agree", binding, "", false, 12);
    STYLE_add_bound_checkbox_row(b, "Again", binding, "", false, -1);
    install(b);

    auto rows = all_of<gui_row_col>(screen->root_widget());
    std::vector<gui_row_col*> frames;
    // The frame's debug name is the only thing that tells a check box row from the other row and
    // column containers, including the page column from open. The matches keep tree order, which
    // is the order the rows were added in, and the index checks below depend on that.
    for (gui_row_col* r : rows)
        if (r->describe().find("Checkbox frame") != std::string::npos) frames.push_back(r);
    ASSERT_EQ(frames.size(), 3u);
    // The flag after the help text or binding decides the horizontal alignment that describe
    // prints: true gives fill, false gives left. The same flag turns on wrapping of the box's
    // text, checked further down.
    EXPECT_NE(frames[0]->describe().find("(fill/"), std::string::npos) << frames[0]->describe();
    EXPECT_NE(frames[1]->describe().find("(left/"), std::string::npos) << frames[1]->describe();
    EXPECT_EQ(frames[1]->id(), 12);
    // The row id is passed through as it is, so -1 arrives as -1 and is not replaced by a
    // generated id.
    EXPECT_EQ(frames[2]->id(), -1);

    auto boxes = all_of<gui_toggle_button>(screen->root_widget());
    ASSERT_EQ(boxes.size(), 3u);
    // Rows 2, 4, 3, 5 for normal, pressed, hover, on (held down while on shows as on); the
    // disabled frames 0 and 1.
    for (gui_toggle_button* box : boxes) {
        const int want[GUI_button_states] = {2, 4, 3, 5, 5, 0, 1};
        for (int s = 0; s < GUI_button_states; ++s) EXPECT_EQ(box->frame_row(s), want[s]) << s;
        EXPECT_EQ(box->focus_image(), "focus_res_checkbox.png");
    }
    EXPECT_TRUE(boxes[0]->m_wrap);
    EXPECT_FALSE(boxes[1]->m_wrap);
    EXPECT_EQ(boxes[0]->help_text(), "Helps us improve");
    // The bound box reads and writes the variable.
    EXPECT_FALSE(boxes[1]->is_checked());
    // Assigned straight to the variable, past the box, so is_checked has to look through the
    // binding on each call and not at a state of its own.
    agreed = true;
    EXPECT_TRUE(boxes[1]->is_checked());
}

// ---- Headers and bars ----

TEST_F(style_kit, block_header_is_title_separator_and_optional_gap)
{
    // Runs once with the gap and once without. The gap is a real third child, a spacer 8 high, and
    // so comes in addition to the column's own spacing of 8, which is the same in both passes.
    for (bool no_gap : {false, true}) {
        gui_layout_builder b = STYLE_init_builder(screen.get());
        open(b);
        STYLE_add_block_header(b, "Language", no_gap);
        install(b);
        auto* header = static_cast<gui_row_col*>(find_named(screen->root_widget(), "Block header"));
        // A static cast of a null pointer stays null, so this still catches a header that was not
        // found.
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->spacing(), 8);
        ASSERT_EQ(header->children().size(), no_gap ? 2u : 3u);
        EXPECT_EQ(header->children()[0]->get_text(), "Language");
        EXPECT_NE(dynamic_cast<gui_placard*>(header->children()[1]), nullptr);
        if (!no_gap) {
            EXPECT_EQ(static_cast<gui_spacer*>(header->children()[2])->fixed_height(), 8);
        }
    }
}

TEST_F(style_kit, progress_bar_label_only_for_an_id)
{
    float done = 0.25f;
    auto* ratio = screen->bind_ratio(&done);
    screen->text = [](std::int32_t id) { return id == 3 ? "25 %" : ""; };
    // A negative id means no label, so the column holds the bar alone. With id 3 a second child
    // appears, and its text comes from the controller through that id.
    for (std::int32_t label_id : {-1, 3}) {
        gui_layout_builder b = STYLE_init_builder(screen.get());
        open(b);
        STYLE_add_progress_bar(b, ratio, label_id);
        install(b);
        gui_widget* column = find_named(screen->root_widget(), "Progress bar container");
        ASSERT_NE(column, nullptr);
        ASSERT_EQ(column->children().size(), label_id < 0 ? 1u : 2u);
        EXPECT_NE(dynamic_cast<gui_graph_slider*>(column->children()[0]), nullptr);
        EXPECT_EQ(column->children()[0]->focus_image(), "");
        if (label_id >= 0) {
            EXPECT_EQ(column->children()[1]->get_text(), "25 %");
        }
    }
}

TEST_F(style_kit, labelled_dropdown_shares_the_row_by_the_percentage)
{
    gui_layout_builder b = STYLE_init_builder(screen.get());
    open(b);
    STYLE_add_dropdown(b, "Operating system to download Talvor for", 0, 60);
    install(b);
    auto* row = static_cast<gui_row_col*>(find_named(screen->root_widget(), "Dropdown container"));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->children().size(), 2u);
    // The percentage is the label's share and the dropdown gets the rest: 60 leaves 100 - 60 = 40.
    // Both are weights, so the split follows the row's width.
    EXPECT_FLOAT_EQ(row->weight_of(row->children()[0]), 60.0f);
    EXPECT_FLOAT_EQ(row->weight_of(row->children()[1]), 40.0f);
    EXPECT_NE(find_named(row, "Usage label"), nullptr);
    // The label sits one level down, inside its own container, while the dropdown is a direct
    // child of the row. The at call throws on an empty container instead of reading past its end.
    EXPECT_EQ(row->children()[0]->children().at(0)->get_text(), "Operating system to download Talvor for");
    gui_widget* dropdown = row->children()[1];
    EXPECT_EQ(dropdown->id(), 0);
    EXPECT_EQ(dropdown->focus_image(), "focus_res_tertiary.png");
}

// ---- Text fields ----

// The colour a label of the style id would take; styles 43 and 44 differ in it.
int style_color(int style_id)
{
    gui_text_style s;
    // The expected colours are looked up by style id and not written as numbers, so a changed
    // style table moves both sides of the comparison together.
    GUI_text_style_for_id(style_id, s);
    return s.color_index;
}

// Holds what the two kinds of text field have in common. It reads the box without a null check, so
// callers must assert the pointer first. Its own checks are not fatal, and each names the caption
// to show which field failed.
void expect_installer_text_box(const gui_edit_text* box, const std::string& caption)
{
    EXPECT_EQ(box->focus_image(), "focus_res_tertiary.png") << caption;
    EXPECT_EQ(box->text_color(), 33) << caption;
    EXPECT_EQ(box->focused_text_color(), 33) << caption;
    EXPECT_EQ(box->caret_color(), 33) << caption;
    EXPECT_EQ(box->selection_color(), 34) << caption;
    EXPECT_EQ(box->line_mode(), GUI_EDIT_SINGLE_LINE) << caption;
    EXPECT_EQ(box->get_caption(), caption);
}

TEST_F(style_kit, editable_text_sizes_the_box_by_characters_and_shows_only_given_texts)
{
    screen->text = [](std::int32_t id) { return id == 6 ? "/opt/talvor" : ""; };
    struct field_case {
        const char* heading;
        const char* note;
        std::int32_t characters;
        bool alternative;
        bool commit_every_key;
        // The expected widths fit 4 plus 8.5 per character, rounded down: 40 characters give 344,
        // 5 give 46.5 and so 46, 3 give 29.5 and so 29, and 0 leaves just the 4. With the
        // allowance of 6 added below, the first box must measure 350.
        std::int32_t width;  // before the box's own 6-point allowance
    };
    const field_case cases[] = {
        {"Folder", "MB", 40, false, true, 344},
        {"Port", "", 5, true, false, 46},
        {"", "free", 3, true, true, 29},
        {"", "", 0, false, false, 4},
    };
    for (const field_case& c : cases) {
        const std::string heading = c.heading;
        gui_layout_builder b = STYLE_init_builder(screen.get());
        open(b);
        STYLE_add_editable_text(b, c.heading, c.note, 6, c.characters, c.alternative, c.commit_every_key);
        install(b);
        gui_widget* packer = find_named(screen->root_widget(), "Heading and text label");
        ASSERT_NE(packer, nullptr) << heading;
        gui_widget* heading_row = find_named(packer, "Editable text heading");
        gui_widget* box_row = find_named(packer, "Editable text text box");
        ASSERT_NE(box_row, nullptr) << heading;
        // Ties the heading row to the heading text in both directions: it must exist when there is
        // a text, and must be left out altogether, not built empty, when there is none.
        ASSERT_EQ(heading_row != nullptr, !heading.empty()) << heading;
        if (heading_row) {
            auto* label = static_cast<gui_text*>(heading_row->children().at(0));
            EXPECT_EQ(label->get_text(), heading);
            EXPECT_FALSE(label->wraps());
            // The alternative flag moves both texts to the next style pair: heading 43 becomes 44,
            // and note 45 becomes 46.
            EXPECT_EQ(label->text_style().color_index, style_color(c.alternative ? 44 : 43)) << heading;
        }

        auto* box = dynamic_cast<gui_edit_text*>(box_row->children().at(0));
        ASSERT_NE(box, nullptr) << heading;
        EXPECT_EQ(box->id(), 6);
        EXPECT_EQ(box->get_text(), "/opt/talvor");  // the controller's text for the widget id
        EXPECT_EQ(box->get_measured_width(), c.width + 6) << heading;
        EXPECT_EQ(box->commits_every_key(), c.commit_every_key);
        expect_installer_text_box(box, heading + " text_box");

        // The note follows the box after a gap of 8.
        const bool has_note = *c.note != '\0';
        // With a note the row holds box, spacer and note. Without one the spacer goes too, so no
        // empty gap trails the box.
        ASSERT_EQ(box_row->children().size(), has_note ? 3u : 1u) << heading;
        if (has_note) {
            EXPECT_EQ(static_cast<gui_spacer*>(box_row->children()[1])->fixed_width(), 8);
            auto* note = static_cast<gui_text*>(box_row->children()[2]);
            EXPECT_EQ(note->get_text(), c.note);
            EXPECT_FALSE(note->wraps());
            EXPECT_EQ(note->alignment(), 0);
            EXPECT_EQ(note->text_style().color_index, style_color(c.alternative ? 46 : 45));
        }
    }
}

TEST_F(style_kit, file_name_field_stretches_its_box_and_keeps_the_key_mode)
{
    // Two ids feed two texts: 21 is the editable folder name, 22 the full path shown below it.
    screen->text = [](std::int32_t id) { return id == 21 ? "Talvor 11" : id == 22 ? "/home/pilot/Talvor 11" : ""; };
    // Pairs the mode argument with the key mask the box must end up with: 0 allows the ordinary
    // editing keys, 1 the restricted set.
    const std::pair<std::int32_t, std::uint32_t> modes[] = {{0, GUI_KEYS_EDIT}, {1, GUI_KEYS_EDIT_RESTRICTED}};
    for (const auto& [mode, mask] : modes) {
        gui_layout_builder b = STYLE_init_builder(screen.get());
        open(b);
        STYLE_add_file_name_field(b, "Folder name", 21, 22, "Change", 30, mode);
        install(b);
        auto* row = static_cast<gui_row_col*>(find_named(screen->root_widget(), "File name container"));
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->children().size(), 2u);
        EXPECT_FLOAT_EQ(row->weight_of(row->children()[0]), 34.0f);
        EXPECT_FLOAT_EQ(row->weight_of(row->children()[1]), 66.0f);
        auto* label = static_cast<gui_text*>(find_named(row, "Label frame")->children().at(0));
        EXPECT_EQ(label->get_text(), "Folder name");
        EXPECT_TRUE(label->wraps());

        auto* column = static_cast<gui_row_col*>(find_named(row, "Filename and path"));
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->spacing(), 8);
        // The children are the box, the path label and the frame around the button, in that order.
        // The button itself lies deeper, which is why it is searched for by type below and not
        // taken by index.
        ASSERT_EQ(column->children().size(), 3u);
        auto* box = dynamic_cast<gui_edit_text*>(column->children()[0]);
        ASSERT_NE(box, nullptr);
        expect_installer_text_box(box, "Folder name text_box");
        EXPECT_EQ(box->get_text(), "Talvor 11");
        EXPECT_TRUE(box->commits_every_key());
        EXPECT_EQ(box->key_mask(), mask) << mode;
        EXPECT_EQ(column->children()[1]->get_text(), "/home/pilot/Talvor 11");
        auto buttons = all_of<gui_action_button>(column);
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons[0]->id(), 30);
        EXPECT_EQ(buttons[0]->state_text(0), "Change");
        EXPECT_NE(find_named(column, "Change destination button frame"), nullptr);

        // The box asks for almost no width; the column gives it the whole two thirds.
        screen->root_widget()->layout({0, 0, 600, 200});
        EXPECT_EQ(box->get_bounds().width(), column->get_bounds().width());
        // The column's share is 66 of 100, about 396 of the 600 laid out here, so a width above
        // 300 can only come from stretching and not from the small width the box asks for.
        EXPECT_GT(box->get_bounds().width(), 300);
    }
}

// ---- The centred dialog ----

struct centered {
    const char* main_text;
    // An id below 0 leaves the button out. An id of 0 is a valid button but cannot bring up the
    // button row by itself; at least one of the three ids has to be above 0 for that. The same
    // rule holds for the second and left ids.
    std::int32_t main_id;
    const char* second_text;
    std::int32_t second_id;
    const char* left_text;
    std::int32_t left_id;
};

// Builds a whole dialog around a single body label and returns the installed root. The begin and
// end calls must balance by themselves, so this calls install_root directly and does not use the
// fixture's install, which would hide a container left open.
gui_widget* build_centered(gui_widget_controller* c, const centered& d, std::int32_t percentage)
{
    gui_layout_builder b = STYLE_init_builder(c);
    STYLE_begin_centered_window(b, "Choose a language", d.main_text, d.main_id, d.second_text, d.second_id, d.left_text,
                                d.left_id, percentage);
    b.add_label("Body", 7);
    STYLE_end_centered_window(b);
    // Not an ASSERT, because googletest's fatal checks can only be used in functions that return
    // void.
    EXPECT_EQ(b.depth(), 0u);
    b.install_root();
    return c->root_widget();
}

TEST_F(style_kit, centered_dialog_weights_across_and_down)
{
    const centered none{"", -1, "", -1, "", -1};
    // Each side gets half of what the percentage leaves, in whole numbers: 70 gives 30 / 2 = 15,
    // 75 gives 25 / 2 = 12 and not 12.5, and 100 gives 0. At 75 the weights therefore add up to
    // 99, not 100.
    for (const auto& [p, side] : {std::pair{70, 15.0f}, {75, 12.0f}, {100, 0.0f}}) {
        auto* outer = static_cast<gui_row_col*>(build_centered(screen.get(), none, p));
        ASSERT_EQ(outer->children().size(), 3u);
        EXPECT_FLOAT_EQ(outer->weight_of(outer->children()[0]), side) << p;
        EXPECT_FLOAT_EQ(outer->weight_of(outer->children()[1]), static_cast<float>(p)) << p;
        EXPECT_FLOAT_EQ(outer->weight_of(outer->children()[2]), side) << p;
        auto* vdiv = static_cast<gui_row_col*>(outer->children()[1]);
        ASSERT_EQ(vdiv->children().size(), 3u);
        // Down, the margins share what the box, as tall as its content, leaves.
        EXPECT_FLOAT_EQ(vdiv->weight_of(vdiv->children()[0]), 1.0f);
        // Weight 0 keeps the box out of the sharing, so it takes its measured height and the two
        // equal margins split what is left.
        EXPECT_FLOAT_EQ(vdiv->weight_of(vdiv->children()[1]), 0.0f);
        EXPECT_FLOAT_EQ(vdiv->weight_of(vdiv->children()[2]), 1.0f);
        // Backdrop over the whole parent, rounded box of colour 43.
        ASSERT_NE(decorator_of<gui_decorator_solid_bkgnd>(outer), nullptr);
        EXPECT_EQ(decorator_of<gui_decorator_solid_bkgnd>(outer)->color_index(), 41);
        auto* box = decorator_of<gui_decorator_rounded_solid_bkgnd>(vdiv->children()[1]);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->color_index(), 43);
        EXPECT_EQ(box->radius(), 8);
    }
    // 75 % across a 990 wide parent: 120, 750, 120.
    auto* outer = build_centered(screen.get(), none, 75);
    // A width of 990 makes the weights 12, 75 and 12 come out even: their sum is 99, so each unit
    // is worth 10.
    outer->layout({0, 0, 990, 800});
    EXPECT_EQ(outer->children()[1]->get_bounds().width(), 750);
    EXPECT_EQ(outer->children()[1]->get_bounds().left, 120);
    // The box is its content's height at its width, centred down the 800.
    gui_widget* box = outer->children()[1]->children()[1];
    const gui_rect r = box->get_bounds();
    // The height is measured at the width the box really got, since wrapping text makes height
    // depend on width.
    EXPECT_EQ(r.height(), box->get_measured_height(r.width()));
    // Keeps the centring check below meaningful: a box stretched down the whole parent would also
    // have equal margins.
    EXPECT_LT(r.height(), 400);
    // The space on one side must match the space on the other. One unit of difference is allowed
    // because an odd remainder cannot be halved: a box 201 high leaves 599, split into 299 and
    // 300.
    EXPECT_LE(std::abs((800 - r.top) - r.bottom), 1);
}

// Checks when the button row exists and in which order it is filled. With left 0, second 3 and
// main 2, the row appears because 2 and 3 are above 0, and the buttons run left, second, main: 0,
// 3, 2. With left 0 alone nothing is above 0, so not even that button is built.
TEST_F(style_kit, centered_dialog_button_row_only_when_some_id_is_positive)
{
    struct row_case {
        const char* name;
        centered d;
        bool bottom;
        std::vector<std::int32_t> buttons;  // left to right in the tree
    };
    const row_case cases[] = {
        {"all ids -1", {"", -1, "", -1, "", -1}, false, {}},
        {"only id 0", {"OK", 0, "", -1, "", -1}, false, {}},
        {"left 0, nothing above 0", {"", -1, "", -1, "Back", 0}, false, {}},
        {"main 1", {"Set Language", 1, "", -1, "", -1}, true, {1}},
        {"main 0, second 1", {"", 0, "Keep the Old File", 1, "", -1}, true, {1, 0}},
        {"three buttons", {"Install", 2, "Later", 3, "Details", 0}, true, {0, 3, 2}},
    };
    for (const row_case& c : cases) {
        gui_widget* root = build_centered(screen.get(), c.d, 70);
        gui_widget* bottom = find_named(root, "Bottom packer");
        EXPECT_EQ(bottom != nullptr, c.bottom) << c.name;
        // The header's separator, plus the one above the buttons.
        EXPECT_EQ(all_of<gui_placard>(root).size(), c.bottom ? 2u : 1u) << c.name;
        std::vector<std::int32_t> ids;
        // Searches the whole dialog and not just the bottom packer, so a button placed anywhere
        // else would also show up and break the comparison.
        for (gui_basic_button* btn : all_of<gui_basic_button>(root)) ids.push_back(btn->id());
        EXPECT_EQ(ids, c.buttons) << c.name;
    }
}

TEST_F(style_kit, centered_dialog_main_button_has_its_ring_and_second_sits_in_a_squisher)
{
    gui_widget* root = build_centered(screen.get(), {"Install", 2, "Later", 3, "", -1}, 70);
    auto buttons = all_of<gui_basic_button>(root);
    ASSERT_EQ(buttons.size(), 2u);
    // Tree order puts the second button before the main one, so the main button is the last.
    gui_basic_button* second = buttons[0];
    gui_basic_button* main = buttons[1];
    EXPECT_EQ(main->get_image_name(), "button_minor.png");
    EXPECT_EQ(main->m_min_width, 60);
    EXPECT_EQ(main->m_text_margin, 16);
    // One ring at a time: each button draws its own while it holds the focus, none is drawn
    // always, and the main button is the default that Return presses and the focus starts on.
    EXPECT_EQ(main->focus_image(), "focus_res_minor.png");
    EXPECT_EQ(second->focus_image(), "focus_res_tertiary.png");
    EXPECT_EQ(decorator_of<gui_decorator_focus_ring>(main), nullptr);
    EXPECT_EQ(decorator_of<gui_decorator_focus_ring>(second), nullptr);
    EXPECT_TRUE(main->m_default);
    EXPECT_FALSE(second->m_default);
    auto* squisher = dynamic_cast<gui_squisher*>(second->parent());
    ASSERT_NE(squisher, nullptr);
    // The squisher carries the same id as the button inside it, so a lookup by id can meet either
    // of the two.
    EXPECT_EQ(squisher->id(), 3);
    // Pressing a button sends its own id.
    std::vector<std::int32_t> executed;
    struct recorder : probe_controller {
        using probe_controller::probe_controller;
        // A pointer, because a local struct cannot use the variables of the function around it. It
        // has to be set before any button is pressed, since execute follows it without a check.
        std::vector<std::int32_t>* log = nullptr;
        void execute(std::int32_t c) override { log->push_back(c); }
    } rec("rec");
    rec.log = &executed;
    gui_widget* r2 = build_centered(&rec, {"", 0, "Keep", 1, "", -1}, 70);
    // Presses the buttons in tree order, second and then main, so the log must read 1, 0. It also
    // shows that id 0 is sent like any other command.
    for (gui_basic_button* btn : all_of<gui_basic_button>(r2)) btn->activate();
    EXPECT_EQ(executed, (std::vector<std::int32_t>{1, 0}));
}

// ---- The popup window ----

struct recorder_notifiable : UTL_notifiable {
    std::vector<std::int64_t> values;
    // The starting values differ from the 3 and 0 the test expects, so neither check can pass
    // unless notify was really called.
    std::uint32_t code = 0, sub_code = 99;
    void notify(std::uint32_t c, std::uint32_t s, std::int64_t v) override
    {
        code = c, sub_code = s;
        // Every value is kept, not just the last, so comparing the whole list also proves how many
        // times notify ran.
        values.push_back(v);
    }
};

TEST_F(style_kit, popup_window_opens_centred_fades_in_takes_the_focus_and_tells_everyone)
{
    auto mgr = std::make_unique<gui_floating_window_mgr>();
    // The popup call below is given no window manager, so this one has to be in place as the root
    // first. The desktop also needs its bounds before the window opens, or there would be no area
    // to centre it in.
    GUI_set_root_controller(mgr.get(), 0);
    mgr->desktop()->set_bounds({0, 0, 1024, 768});
    // Puts the focus on the desktop beforehand, so finding it inside the content later shows that
    // opening the window moved it.
    GUI_take_focus(mgr->desktop());
    auto* content = new probe_controller("settings");
    auto* field = new probe("field", nullptr);
    field->focusable = true;
    content->set_root_widget(field);

    // Must exist before the window opens, because the notice is expected by the time the opening
    // call returns; no idle call comes between that and the checks.
    recorder_notifiable heard;
    STYLE_begin_popup_window(content, 600, 350, GUI_LAYER_MODAL);
    gui_floating_window_controller* w = mgr->desktop()->find_window(content);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->layer(), GUI_LAYER_MODAL);
    EXPECT_EQ(w->mode(), GUI_MODE_CENTERED);
    EXPECT_EQ(w->rect().width(), 600);
    EXPECT_EQ(w->rect().height(), 350);
    EXPECT_TRUE(mgr->is_window_visible(content));
    // Transitions are kept by window frame. The count is asserted first because at throws when the
    // key is missing.
    ASSERT_EQ(mgr->desktop()->transitions().count(w->frame()), 1u);
    const gui_transition& t = mgr->desktop()->transitions().at(w->frame());
    EXPECT_EQ(t.kind, GUI_TRANSITION_FADE);
    EXPECT_FLOAT_EQ(t.end_time - t.start_time, 0.25f);
    bool focus_inside = false;
    // Climbs from the focus holder through its commander parents, so the content counts as focused
    // when it or anything below it holds the focus. With no holder the loop does not run and the
    // result stays false.
    for (gui_commander* h = GUI_focus_holder(); h; h = h->commander_parent()) focus_inside |= h == content;
    EXPECT_TRUE(focus_inside);
    EXPECT_EQ(heard.code, 3u);
    EXPECT_EQ(heard.sub_code, 0u);
    // The notice carries the content controller's address as an integer, and the list must hold
    // exactly that one entry.
    EXPECT_EQ(heard.values, (std::vector<std::int64_t>{reinterpret_cast<std::intptr_t>(content)}));

    // Closing comes first, then an idle call to run what the closing queued, and only then is the
    // root cleared. That last step has to come before the manager is destroyed at the end of the
    // test, or the root would point at a dead object.
    mgr->close_window(content, true);
    GUI_idle();
    GUI_set_root_controller(nullptr, 0);
}

}  // namespace
