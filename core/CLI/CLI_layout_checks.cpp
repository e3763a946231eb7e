// The layout expectations.
#include "core/CLI/CLI_layout_checks.h"

#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_expect.h"
#include "core/CLI/CLI_hooks.h"
#include "core/CLI/CLI_queries.h"
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_scroller.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_line_break.h"
#include "core/GUI/GUI_widget.h"
#include "core/types/UTL_string.h"
#include "core/ui/help_tip_mgr.h"

#include <algorithm>

namespace {

// Text set this close to another widget reads as touching it.
constexpr std::int32_t k_min_gap = 4;

bool holds(const gui_rect& outer, const gui_rect& inner)
{
    return outer.left <= inner.left && outer.bottom <= inner.bottom && outer.right >= inner.right &&
           outer.top >= inner.top;
}

bool related(const gui_widget* a, const gui_widget* b)
{
    for (const gui_widget* p = a; p; p = p->parent())
        if (p == b) return true;
    for (const gui_widget* p = b; p; p = p->parent())
        if (p == a) return true;
    return false;
}

// Visible leaves, the widgets that draw something of their own (a spacer only takes room).
void collect_leaves(gui_widget* w, std::vector<gui_widget*>& out)
{
    if (!w) return;
    gui_rect shown;
    if (!w->get_visible_rect(shown)) return;
    if (w->children().empty()) {
        if (!w->get_bounds().is_empty() && !dynamic_cast<const gui_spacer*>(w)) out.push_back(w);
        return;
    }
    for (gui_widget* child : w->children()) collect_leaves(child, out);
}

// The window a widget belongs to: its ancestor just below the root. A popup is a window over the
// page, so the page's texts under it are no neighbours of the popup's.
gui_widget* window_of(gui_widget* w, const gui_widget* root)
{
    while (w && w->parent() && w->parent() != root) w = w->parent();
    return w;
}

std::string describe(const gui_widget& w)
{
    const gui_rect r = w.get_bounds();
    const std::string text = w.get_text();
    return UTL_string_printf("%s(%d, %d, %d, %d)", text.empty() ? "a widget " : ("\"" + text + "\" ").c_str(), r.left,
                             r.bottom, r.right, r.top);
}

void expect_clear(CLI_output_pipe* pipe, std::vector<std::string>* words)
{
    const std::string& text = (*words)[2];
    const std::string expected = CLI_quote(text) + " clear of its neighbours";
    CLI_widget_list found;
    CLI_find_widgets_by_text(text, found);
    if (found.empty()) {
        CLI_echo_and_report(pipe, *words, expected, CLI_quote(text) + " not in widget hierarchy", false, 0);
        return;
    }
    gui_widget* subject = found.back();
    const gui_rect mine = subject->get_bounds();
    std::vector<gui_widget*> leaves;
    collect_leaves(window_of(subject, CLI_root_widget()), leaves);
    for (const gui_widget* other : leaves) {
        if (related(subject, other)) continue;
        const gui_rect theirs = other->get_bounds();
        if (holds(theirs, mine) || holds(mine, theirs)) continue;
        const std::int32_t gap = CLI_rect_gap(mine, theirs);
        if (gap >= k_min_gap) continue;
        CLI_echo_and_report(pipe, *words, expected,
                            UTL_string_printf("%s %s %s", describe(*subject).c_str(),
                                              gap < 0 ? "overlaps" : UTL_string_printf("is %d from", gap).c_str(),
                                              describe(*other).c_str()),
                            false, 0);
        return;
    }
    CLI_echo_and_report(pipe, *words, expected, describe(*subject) + " stands clear", true, 0);
}

void expect_once(CLI_output_pipe* pipe, std::vector<std::string>* words)
{
    const std::string& text = (*words)[2];
    CLI_widget_list found;
    CLI_collect_widgets_by_text(CLI_root_widget(), text, found);
    CLI_echo_and_report(pipe, *words, CLI_quote(text) + " shown once",
                        UTL_string_printf("%s shown %zu times", CLI_quote(text).c_str(), found.size()),
                        found.size() == 1, 0);
}

// What a reader reads or clicks: a text, or a button (an icon button says nothing yet is hit).
bool is_mark(gui_widget* w) { return dynamic_cast<gui_basic_button*>(w) || !w->get_text().empty(); }

// Why the mark is drawn past where it belongs, or empty: past a box that holds it (up to the
// first scroller, whose content moves under it), or a wrapped text taller than its own box.
std::string spills(gui_widget* mark)
{
    const gui_rect mine = mark->get_bounds();
    for (gui_widget* box = mark->parent(); box; box = box->parent()) {
        if (dynamic_cast<gui_scroller*>(box)) break;
        if (!holds(box->get_bounds(), mine))
            return UTL_string_printf("%s runs past its box %s(%d, %d, %d, %d)", describe(*mark).c_str(),
                                     box->describe().c_str(), box->get_bounds().left, box->get_bounds().bottom,
                                     box->get_bounds().right, box->get_bounds().top);
    }
    auto* text = dynamic_cast<gui_text*>(mark);
    if (text && text->wraps()) {
        const std::int32_t needed = text->get_measured_height(mine.width());
        if (needed > mine.height())
            return UTL_string_printf("%s needs %d units down and has %d", describe(*mark).c_str(), needed,
                                     mine.height());
        // A word (a path, say) wider than the whole line would be cut inside it.
        OGL_font* font = text->text_style().font.get_font();
        const std::string shown = text->get_text();
        const float line = static_cast<float>(mine.width() - 2 * text->horizontal_margin());
        for (const char *p = shown.c_str(), *end = p + shown.size(); font && p < end;) {
            const char* stop = OGL_next_unbreakable_end(p, end);
            if (stop <= p) break;
            std::string word(p, stop);
            word.erase(0, word.find_first_not_of(' '));
            if (font->string_width(word) > line)
                return UTL_string_printf("%s cuts \"%s\" at its edge", describe(*mark).c_str(), word.c_str());
            p = stop;
        }
    }
    return {};
}

// Every window on screen, each checked on its own: a popup's marks may cover the page under it.
void expect_page_clear(CLI_output_pipe* pipe, std::vector<std::string>* words)
{
    const std::string expected = "every text and button clear of its neighbours and inside its box";
    gui_widget* root = CLI_root_widget();
    std::size_t checked = 0;
    for (gui_widget* window : root ? root->children() : std::vector<gui_widget*>{}) {
        std::vector<gui_widget*> leaves, marks;
        collect_leaves(window, leaves);
        for (gui_widget* w : leaves)
            if (is_mark(w)) marks.push_back(w);
        checked += marks.size();
        for (std::size_t i = 0; i < marks.size(); ++i) {
            const std::string spilled = spills(marks[i]);
            if (!spilled.empty()) {
                CLI_echo_and_report(pipe, *words, expected, spilled, false, 0);
                return;
            }
            const gui_rect mine = marks[i]->get_bounds();
            for (std::size_t j = i + 1; j < marks.size(); ++j) {
                const gui_rect theirs = marks[j]->get_bounds();
                if (holds(theirs, mine) || holds(mine, theirs)) continue;
                const std::int32_t gap = CLI_rect_gap(mine, theirs);
                // Cells of a grid of choices may touch: their marks are drawn inside them.
                // Action buttons draw their frame across the whole rectangle.
                const bool framed = dynamic_cast<gui_action_button*>(marks[i]) &&
                                    dynamic_cast<gui_action_button*>(marks[j]);
                if (gap >= (framed ? k_min_gap : 0)) continue;
                CLI_echo_and_report(
                    pipe, *words, expected,
                    UTL_string_printf("%s %s %s", describe(*marks[i]).c_str(),
                                      gap < 0 ? "overlaps" : UTL_string_printf("is %d from", gap).c_str(),
                                      describe(*marks[j]).c_str()),
                    false, 0);
                return;
            }
        }
    }
    CLI_echo_and_report(pipe, *words, expected, UTL_string_printf("%zu texts and buttons clear", checked), true, 0);
}

// Whether the widget, or a box that holds it, is what the tip tells about: the control under the
// pointer, which the tip may touch.
bool told_by_tip(const gui_widget* w, const std::string& tip)
{
    for (; w; w = w->parent())
        if (w->help_text() == tip) return true;
    return false;
}

// The help tip on screen hides no text or button of the windows under it, apart from the control
// it tells about: its user reads the tip and the page at once.
void expect_tip_clear(CLI_output_pipe* pipe, std::vector<std::string>* words)
{
    const std::string expected = "the help tip clear of every text under it";
    help_tip_mgr& tips = help_tip_mgr::get();
    help_tip_wc* tip = tips.tip();
    gui_rect shown_rect;
    gui_widget* shown = CLI_windows().has_window(tip) && CLI_windows().is_visible(tip) ? tip->root_widget() : nullptr;
    if (!shown || !shown->get_visible_rect(shown_rect) || tip->tip_text().empty()) {
        CLI_echo_and_report(pipe, *words, expected, "no help tip shown", false, 0);
        return;
    }
    const gui_rect area = shown->get_bounds();
    gui_widget* root = CLI_root_widget();
    for (gui_widget* window : root ? root->children() : std::vector<gui_widget*>{}) {
        if (related(window, shown) || related(window, tips.anchor()->root_widget())) continue;
        std::vector<gui_widget*> leaves;
        collect_leaves(window, leaves);
        for (gui_widget* w : leaves) {
            if (!is_mark(w) || told_by_tip(w, tip->tip_text()) || CLI_rect_gap(area, w->get_bounds()) >= 0) continue;
            CLI_echo_and_report(pipe, *words, expected,
                                UTL_string_printf("%s lies under the help tip (%d, %d, %d, %d)", describe(*w).c_str(),
                                                  area.left, area.bottom, area.right, area.top),
                                false, 0);
            return;
        }
    }
    CLI_echo_and_report(pipe, *words, expected, "the help tip hides no text", true, 0);
}

// How much taller than its content a box may be drawn: a frame's rounding, not empty space.
constexpr std::int32_t k_fit_slack = 8;

void find_by_description(gui_widget* w, const std::string& name, std::vector<gui_widget*>& out)
{
    if (!w) return;
    gui_rect shown;
    if (!w->get_visible_rect(shown)) return;
    if (STR_contains_no_case(w->describe(), name)) out.push_back(w);
    for (gui_widget* child : w->children()) find_by_description(child, name, out);
}

void expect_fits(CLI_output_pipe* pipe, std::vector<std::string>* words)
{
    const std::string& name = (*words)[2];
    const std::string expected = CLI_quote(name) + " as tall as its content";
    std::vector<gui_widget*> found;
    find_by_description(CLI_root_widget(), name, found);
    if (found.empty()) {
        CLI_echo_and_report(pipe, *words, expected, CLI_quote(name) + " not in widget hierarchy", false, 0);
        return;
    }
    for (gui_widget* w : found) {
        const gui_rect r = w->get_bounds();
        const std::int32_t content = w->get_measured_height(r.width());
        if (r.height() <= content + k_fit_slack) continue;
        CLI_echo_and_report(
            pipe, *words, expected,
            UTL_string_printf("%s is %d tall for content %d tall", w->describe().c_str(), r.height(), content), false,
            0);
        return;
    }
    CLI_echo_and_report(pipe, *words, expected, CLI_quote(name) + " fits its content", true, 0);
}

}  // namespace

std::int32_t CLI_rect_gap(const gui_rect& a, const gui_rect& b)
{
    return std::max({b.left - a.right, a.left - b.right, b.bottom - a.top, a.bottom - b.top});
}

void CLI_install_layout_checks()
{
    CLI_register_simple_command(
        "expect text <string> clear", &expect_clear,
        "Fails when the widget showing the text comes within 4 units of another widget in its window");
    CLI_register_simple_command(
        "expect page clear", &expect_page_clear,
        "Fails when a visible text or button overlaps another in its window (two action buttons: "
        "comes within 4 units), "
        "runs past a box that holds it or a wrapped text needs more room than it has");
    CLI_register_simple_command("expect tip clear", &expect_tip_clear,
                                "Fails unless a help tip is shown that covers no text or button of the windows "
                                "under it (the control it tells about aside)");
    CLI_register_simple_command("expect text <string> once", &expect_once,
                                "Fails unless exactly one visible widget shows the text");
    CLI_register_simple_command("expect widget <string> fits", &expect_fits,
                                "Fails when a visible widget whose description holds the name is more than 8 units "
                                "taller than its content");
}
