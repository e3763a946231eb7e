#pragma once
// The three shared types of every wizard: a step (wizard_func), the wizard that owns an ordered
// list of steps (wizard_collection), and the page a step fills once per frame to tell the main
// window what to show (wizard_page). Main thread only.
#include "core/types/UTL_err.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class wizard_func;
class wizard_collection;
class gui_widget_controller;
struct INS_state;

// Where a move goes: nowhere (the button that would use it is disabled), out of the installer,
// into the simulator, or to a real step. A tagged value, so a special target can never be taken
// for a step.
struct wizard_target {
    enum kind_value : std::uint8_t { k_none = 0, k_quit = 1, k_launch = 3, k_step = 4 };
    kind_value kind = k_none;
    wizard_func* step = nullptr;

    constexpr wizard_target() = default;
    constexpr wizard_target(kind_value k) : kind(k) {}
    // A null step is none.
    constexpr wizard_target(wizard_func* s) : kind(s ? k_step : k_none), step(s) {}

    bool is_none() const { return kind == k_none; }
    bool is_step() const { return kind == k_step; }
    friend bool operator==(const wizard_target& a, const wizard_target& b)
    {
        return a.kind == b.kind && a.step == b.step;
    }
};
inline constexpr wizard_target wizard_step_none{};
inline constexpr wizard_target wizard_step_quit{wizard_target::k_quit};
inline constexpr wizard_target wizard_step_launch{wizard_target::k_launch};

enum wizard_move_reason { reason_cancel = 0, reason_back = 1, reason_forward = 2, reason_step = 3 };

// Filled afresh by the current step before every frame; the window binds its texts to it.
struct wizard_page {
    std::string title;
    std::string subtitle;
    wizard_target back_step;
    wizard_target next_step;
    float progress = -1.0f;  // 0 to 1; the bar shows only above 0
    std::string progress_text;
    std::int32_t show_settings = 0;
    std::vector<std::string> choice_texts;
    std::vector<wizard_target> choice_steps;
    // The step works on by itself (it waits for another installer, as the page says): a page
    // without Next is then no choice that a run nobody watches must give up at.
    bool working = false;

    void reset() { *this = wizard_page{}; }
};

class wizard_func {
public:
    // title: the English title, translated here.
    wizard_func(wizard_collection* owner, const std::string& title, std::string name);
    virtual ~wizard_func() = default;
    wizard_func(const wizard_func&) = delete;
    wizard_func& operator=(const wizard_func&) = delete;

    // Fills the page and answers where to go: itself to stay.
    virtual wizard_target go(wizard_page& page) = 0;
    // The step's own body screen; null for none.
    virtual std::unique_ptr<gui_widget_controller> create_ui();
    // Called when the step becomes current; another target redirects the move.
    virtual wizard_target enter() { return this; }
    virtual void leave() {}
    virtual bool can_leave(wizard_move_reason) { return true; }
    // The user moved on with Next or a choice, and the step let the move go (before leave): what
    // the page only proposed until then takes effect here.
    virtual void on_forward() {}
    // Work steps answer true, so that Back passes over them.
    virtual bool skip_on_back() { return false; }
    // The install run answers true: a run that began is pending until its wizard's result.
    virtual bool runs_install() const { return false; }
    // Cancel Installation was pressed and can_leave agreed: where the user goes once the step is
    // left. The installer ends, unless the step ends on a page that says what the stop left.
    virtual wizard_target on_cancel() { return wizard_step_quit; }

    std::string get_title() const { return m_title; }
    std::string get_name() const { return m_name; }
    wizard_collection* owner() const { return m_owner; }
    // The state of the run, held by the wizard.
    INS_state& state() const;

protected:
    // The two navigation rules for this step.
    wizard_target next() const;
    wizard_target previous() const;
    // The wizard's last step (its result page), which a failing step moves to.
    wizard_target last() const;

    wizard_collection* m_owner;

private:
    std::string m_title;
    std::string m_name;
};

class wizard_collection {
public:
    // state: the run's state, which every step of the wizard works on; it outlives the wizard.
    wizard_collection(INS_state& state, wizard_func* owner_step) : m_state(state), m_owner_step(owner_step) {}
    virtual ~wizard_collection() = default;
    wizard_collection(const wizard_collection&) = delete;
    wizard_collection& operator=(const wizard_collection&) = delete;

    // The step after the given one; quit after the last; none for a step not in the list.
    wizard_target next_step(const wizard_func* step) const;
    // The nearest earlier step that does not skip on Back; the owner step from the first step or
    // when every earlier step skips; none for a step not in the list.
    wizard_target previous_step(const wizard_func* step) const;
    wizard_target last_step() const;
    const std::vector<std::unique_ptr<wizard_func>>& steps() const { return m_steps; }
    wizard_func* owner_step() const { return m_owner_step; }
    INS_state& state() const { return m_state; }
    wizard_func* first_step() const { return m_steps.empty() ? nullptr : m_steps.front().get(); }

    // Takes the step and returns it, for wizards that keep a typed pointer.
    template <class T>
    T* add_step(std::unique_ptr<T> step)
    {
        T* raw = step.get();
        m_steps.push_back(std::move(step));
        return raw;
    }

    // Calls f with this wizard and every wizard it holds for its menu's choices.
    virtual void for_each_wizard(const std::function<void(wizard_collection&)>& f) { f(*this); }
    // What the wizard's result reports to whoever started the run.
    enum class outcome : std::uint8_t { none, update, install };
    virtual outcome reports() const { return outcome::none; }
    // Work steps whose progress the run shows on the console: a null step is not there.
    struct work_steps {
        const wizard_func* fetch = nullptr;
        const wizard_func* scan = nullptr;
        const wizard_func* run = nullptr;
    };
    virtual work_steps work() const { return {}; }

    // Where the installation folder is chosen (the first step, unless the wizard has one of its
    // own for it): a run that cannot work on the folder goes back there.
    virtual wizard_target folder_choice_step() const { return first_step(); }

    // The step's place in the list; -1 for a step not in it.
    int index_of(const wizard_func* step) const;

    UTL_err_code error_code = 0;
    std::string error_message;
    // The address whose request failed with error_code, when a request failed: whether a proxy
    // stood between depends on it ("no_proxy").
    std::string error_url;
    // The installation could not be added to the known installations: the run goes on, and ends
    // non-zero.
    bool registration_failed = false;
    // The user stopped the run (at the question of an error or of the full disk, or with Cancel
    // Installation in an update): the result says so, and what the stop left, instead of advice
    // for a failure. An update's stop leaves the installation to be resumed; an installation's
    // removes a new folder that the run made.
    enum class user_stop : std::uint8_t { none, installation, update };
    user_stop stopped_by_user = user_stop::none;
    // The failed run left its folder marked as an unfinished installation: the result says how to
    // finish it. Set when the result page is reached.
    bool left_unfinished = false;
    // What the run left in place that its user should know of (a new folder kept for what another
    // process put into it, an old file left behind a link): the result page and the standard
    // error say it, whether the run failed or not.
    std::string kept_note;
    // Told each time the result page is reached.
    std::function<void(const wizard_collection&)> on_result;

private:
    INS_state& m_state;
    wizard_func* m_owner_step;
    std::vector<std::unique_ptr<wizard_func>> m_steps;
};
