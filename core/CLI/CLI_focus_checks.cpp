/*
 * Compares the focus holder with the widget whose ring the last frame drew. Both commands rely on
 * ring_problem for this: one reports its answer at once, the other asks again after each Tab it
 * sends. That second one is a state machine in which a call of step runs one phase: press,
 * release, an idle call, then check, which either reports and ends or returns to the press. The
 * keys travel as deferred calls, so their effect is not there yet when step returns, and the check
 * must come later.
 */
#include "core/CLI/CLI_focus_checks.h"

#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_expect.h"
#include "core/CLI/CLI_keyboard.h"
#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_types.h"
#include "core/GUI/GUI_widget.h"
#include "core/ui/wmgr_keys.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// How a commander is named in a report: a widget by its text, else its debug name.
std::string name_of(const gui_commander* c)
{
    if (!c) return "nothing";
    if (const auto* w = dynamic_cast<const gui_widget*>(c)) {
        const std::string text = w->describe();
        if (!text.empty()) return CLI_quote(text);
    }
    const std::string debug = c->get_debug_name();
    return debug.empty() ? "a widget without a text" : debug;
}

// Empty when the last frame drew the holder's ring, else what was seen instead.
std::string ring_problem()
{
    const gui_commander* holder = GUI_focus_holder();
    const gui_commander* ring = GUI_last_focus_ring();
    // The holder is tested first because two null pointers would compare equal: a screen with
    // neither focus nor ring is a failure, reported as the focus on nothing.
    if (holder && ring == holder) return {};
    if (!ring) return "the focus on " + name_of(holder) + " and no ring anywhere";
    return "the focus on " + name_of(holder) + " and the ring on " + name_of(ring);
}

void expect_focus_ring(CLI_output_pipe* pipe, std::vector<std::string>* words)
{
    const std::string problem = ring_problem();
    const std::string found = problem.empty() ? "the ring on " + name_of(GUI_focus_holder()) : problem;
    CLI_echo_and_report(pipe, *words, "a ring on the focused widget", found, problem.empty(), 0);
}

class cli_tab_ring_check : public CLI_command {
public:
    // Words 0 to 6 are "expect focus ring at every tab stop", so a count can only be word 7. The
    // shorter form has seven words and gets -1.
    cli_tab_ring_check(CLI_output_pipe* pipe, const std::vector<std::string>& words)
        : CLI_command(pipe, words), m_want_stops(words.size() > 7 ? CLI_parse_int(words[7]) : -1)
    {
    }

    void step() override
    {
        switch (m_phase) {
        case 0:
            if (!m_started) {
                m_started = true;
                // Taken once, before the first Tab, although phase 0 comes round again for every
                // stop. It may be null, when nothing has the focus yet.
                m_start = GUI_focus_holder();
            }
            // The press shares the sending code with the release; m_phase is still 0 here, which
            // selects the down flag.
            [[fallthrough]];
        case 1: {
            const int flags = m_phase == 0 ? zorm_DownFlag : zorm_UpFlag;
            GUI_defer_call([flags] {
                wmgr_handle_key(wmgr_key_state::get(), 0, ZORM_VK_TAB, flags);
                return false;
            });
            ++m_phase;
            return;
        }
        case 2:  // the frame that handles the release; the next one draws what it left
            ++m_phase;
            return;
        default: check(); return;
        }
    }
    bool is_done() override { return m_done; }

private:
    void check()
    {
        const gui_commander* holder = GUI_focus_holder();
        const std::string problem = ring_problem();
        // m_stops holds only the stops already passed, so the failing one is its size plus 1: a
        // ring missing after the first Tab is reported "at stop 1".
        if (!problem.empty()) return report("at stop " + std::to_string(m_stops.size() + 1) + ", " + problem, false);
        // Back where it started (or, when it started off the Tab order, at its first stop again).
        if (holder == m_start || (!m_stops.empty() && holder == m_stops.front())) {
            // With A, B and C in the Tab order and the focus on A, the Tabs reach B, C and A, and
            // A is noted here as the third stop. With no focus at the start they reach A, B, C and
            // A again; that last A is already in the list and is not noted twice. The count is 3
            // either way.
            if (holder == m_start) note(holder);
            std::string order;
            for (const std::string& name : m_names) order += (order.empty() ? "" : ", ") + name;
            const bool counted = m_want_stops < 0 || m_stops.size() == static_cast<std::size_t>(m_want_stops);
            return report(std::to_string(m_stops.size()) + " stops with their rings: " + order, counted);
        }
        note(holder);
        // Ends a walk that meets neither its start nor its first stop again, such as one that
        // enters a loop further on (A, B, C, B, C). It gives up once the 201st stop is noted.
        if (m_stops.size() > k_most_stops) return report("no way back to the first stop", false);
        m_phase = 0;
    }
    // Stops are named when met: a widget met earlier may be gone by the end.
    void note(const gui_commander* stop)
    {
        m_stops.push_back(stop);
        m_names.push_back(name_of(stop));
    }
    void report(const std::string& found, bool ok)
    {
        std::vector<std::string> words{m_line};
        const std::string expected = m_want_stops < 0 ? std::string("a ring at every Tab stop")
                                                      : std::to_string(m_want_stops) + " Tab stops, each with its ring";
        CLI_echo_and_report(m_pipe, words, expected, found, ok, 0);
        m_done = true;
    }

    static constexpr std::size_t k_most_stops = 200;
    int m_want_stops;  // -1: any number
    int m_phase = 0;
    bool m_started = false;
    bool m_done = false;
    const gui_commander* m_start = nullptr;
    std::vector<const gui_commander*> m_stops;  // compared only, never dereferenced
    std::vector<std::string> m_names;
};

}  // namespace

void CLI_install_focus_checks()
{
    CLI_register_simple_command("expect focus ring", &expect_focus_ring,
                                "Fails unless the last drawn frame showed the focus ring of the focused widget");
    CLI_register_command("expect focus ring at every tab stop",
                         std::make_unique<CLI_simple_factory<cli_tab_ring_check>>(),
                         "Presses Tab through the screen's Tab order, one stop at a time, and fails at the first "
                         "stop whose focus ring the frame does not show");
    CLI_register_command("expect focus ring at every tab stop <int>",
                         std::make_unique<CLI_simple_factory<cli_tab_ring_check>>(),
                         "The same, and fails unless the Tab order has exactly that many stops");
}
