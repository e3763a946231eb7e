// Widget and controller searches of the UI test commands.
#include "core/CLI/CLI_queries.h"

#include "core/CLI/CLI_hooks.h"
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_widget.h"
#include "core/types/UTL_string.h"

#include <algorithm>
#include <functional>

namespace {

// Only the returned flag matters here; the rectangle is filled because the call needs somewhere to
// put it.
bool visible(const gui_widget& w)
{
    gui_rect r;
    return w.get_visible_rect(r);
}

// Lists, in pre-order, the visible widgets that pass the test.
void collect(gui_widget* w, const std::function<bool(const gui_widget&)>& keep, CLI_widget_list& out)
{
    // Accepting null lets callers pass CLI_root_widget() unchecked: without a root the list just
    // stays as it was.
    if (!w) return;
    if (visible(*w) && keep(*w)) out.push_back(w);
    for (gui_widget* child : w->children()) collect(child, keep, out);
}

// Unlike the widget walk, this has no visibility test. The walk goes on below a match, so nested
// controllers of the same name are all listed, the outer one first.
void collect_controllers(gui_widget_controller* c, const std::string& name, CLI_controller_list& out)
{
    if (!c) return;
    if (STR_equal_no_case(CLI_controller_name(*c), name)) out.push_back(c);
    for (gui_widget_controller* child : c->child_controllers()) collect_controllers(child, name, out);
}

// w is only compared, never read, so it may point at a deleted widget. root is read and must not
// be null.
bool in_subtree(const gui_widget* root, const gui_widget* w)
{
    if (root == w) return true;
    for (const gui_widget* child : root->children())
        if (in_subtree(child, w)) return true;
    return false;
}

}  // namespace

void CLI_collect_widgets_by_text(gui_widget* w, const std::string& text, CLI_widget_list& out)
{
    collect(
        w, [&](const gui_widget& x) { return STR_contains_no_case(x.get_text(), text); }, out);
}

void CLI_collect_widgets_by_help_text(gui_widget* w, const std::string& text, CLI_widget_list& out)
{
    collect(
        w, [&](const gui_widget& x) { return STR_contains_no_case(x.help_text(), text); }, out);
}

void CLI_collect_buttons_by_text(gui_widget* w, const std::string& text, CLI_widget_list& out)
{
    const CLI_widget_kinds& k = CLI_kinds();
    collect(
        w, [&](const gui_widget& x) { return k.is_button(x) && STR_contains_no_case(k.button_text(x), text); }, out);
}

void CLI_collect_checkboxes_by_text(gui_widget* w, const std::string& text, CLI_widget_list& out)
{
    const CLI_widget_kinds& k = CLI_kinds();
    collect(
        w, [&](const gui_widget& x) { return k.is_checkbox(x) && STR_contains_no_case(x.get_text(), text); }, out);
}

void CLI_collect_buttons(gui_widget* w, CLI_widget_list& out)
{
    collect(
        w, [](const gui_widget& x) { return CLI_kinds().is_button(x); }, out);
}

void CLI_collect_text_boxes(gui_widget* w, CLI_widget_list& out)
{
    collect(
        w, [](const gui_widget& x) { return CLI_kinds().is_text_box(x); }, out);
}

std::vector<std::string> CLI_visible_texts()
{
    CLI_widget_list shown;
    collect(
        CLI_root_widget(), [](const gui_widget&) { return true; }, shown);
    std::vector<std::string> texts;
    for (const gui_widget* w : shown) {
        // The button's own text is only a fallback for an empty get_text(), so a button that has
        // both contributes just the first.
        std::string text = w->get_text();
        if (text.empty() && CLI_kinds().is_button(*w)) text = CLI_kinds().button_text(*w);
        // Duplicates are compared exactly, so "Stop" and "stop" are both kept; the first
        // occurrence sets the position.
        if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    }
    return texts;
}

gui_widget* CLI_root_widget()
{
    gui_widget_controller* root = GUI_get_root_controller();
    return root ? root->root_widget() : nullptr;
}

void CLI_find_widgets_by_text(const std::string& text, CLI_widget_list& out)
{
    gui_widget* root = CLI_root_widget();
    // The caller's list may already hold entries, so success means growth past this size, not a
    // non-empty list. With 2 entries on entry and no shown text matching, the size is still 2 and
    // the help texts are tried next.
    const std::size_t before = out.size();
    CLI_collect_widgets_by_text(root, text, out);
    if (out.size() == before) CLI_collect_widgets_by_help_text(root, text, out);
    if (out.size() == before) CLI_collect_buttons_by_text(root, text, out);
}

gui_widget* CLI_find_widget_to_point_at(const std::string& text)
{
    const CLI_widget_kinds& k = CLI_kinds();
    CLI_widget_list whole;
    collect(
        CLI_root_widget(),
        [&](const gui_widget& x) {
            // The whole text has to match here, unlike the containment searches above: "stop"
            // finds "Stop" but not "Stop all".
            return STR_equal_no_case(x.get_text(), text) ||
                   (k.is_button(x) && STR_equal_no_case(k.button_text(x), text));
        },
        whole);
    // A message that happens to say the same words is never what a pointer aims at when a
    // button does.
    gui_widget* target = whole.empty() ? nullptr : whole.back();
    // Starting from the last match of any kind, each button in turn replaces the target, so the
    // last button wins. For a button "Stop" followed by a message "stop", the target starts as the
    // message and ends as the button.
    for (gui_widget* w : whole)
        if (k.is_button(*w)) target = w;
    return target;
}

CLI_widget_list CLI_find_text_boxes_by_caption(const std::string& text)
{
    CLI_widget_list boxes, out;
    CLI_collect_text_boxes(CLI_root_widget(), boxes);
    for (gui_widget* w : boxes)
        if (CLI_kinds().caption(*w) == text) out.push_back(w);
    return out;
}

CLI_controller_list CLI_find_controllers_by_name(const std::string& name)
{
    CLI_controller_list out;
    collect_controllers(GUI_get_root_controller(), name, out);
    return out;
}

gui_widget_controller* CLI_window_controller_of(gui_widget_controller* c)
{
    for (; c; c = c->parent_controller())
        if (CLI_windows().has_window(c)) return c;
    return nullptr;
}

std::pair<double, double> CLI_widget_center(const gui_widget& w)
{
    const gui_rect r = w.get_bounds();
    // The halving is done on ints before the conversion: edges 10 and 15 give 12.0, not 12.5.
    return {static_cast<double>((r.left + r.right) / 2), static_cast<double>((r.bottom + r.top) / 2)};
}

bool CLI_widget_alive(const gui_widget* w)
{
    const gui_widget* root = CLI_root_widget();
    // The null checks come first because in_subtree reads root's children. The search may visit
    // the whole tree on each call.
    return w && root && in_subtree(root, w);
}

// The serial is read from the widget here, so w must be null or still alive when the reference is
// made.
CLI_widget_ref::CLI_widget_ref(gui_widget* w) : widget(w), serial(w ? w->serial() : 0) {}

// An address can be reused after a deletion. If the held widget had serial 7 and a new one at that
// address has serial 9, the address check passes but the serials differ, and the result is null.
gui_widget* CLI_widget_ref::live() const
{
    // The address is checked first: only a widget in the tree is read.
    return CLI_widget_alive(widget) && widget->serial() == serial ? widget : nullptr;
}

std::string CLI_controller_name(const gui_widget_controller& c)
{
    const std::string name = c.get_debug_name();
    // A name shorter than three characters cannot match the prefix, so substr(3) never starts past
    // the end. "WC:menu" becomes "menu", which is why a search by name has to leave the prefix
    // out.
    return name.compare(0, 3, "WC:") == 0 ? name.substr(3) : name;
}
