#pragma once
// The controller behind a screen, dialog or popup: owns its widget tree, its child controllers
// and its bindings, and answers the widgets' questions by widget id: from the answers attached
// to each id (GUI_answers.h), or from a subclass's overrides. Exactly one controller is
// the root controller: its tree is laid out, drawn and receives input, and it is the focus root.
//
// Deletion: never inside a frame's processing; destroy_later queues the controller and the idle
// pass deletes it. A controller also leaves the deletion queue and stops being the root when it
// is deleted directly, so neither holds a dangling pointer.
#include "core/GUI/GUI_answers.h"
#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_providers.h"
#include "messaging/UTL_broadcaster.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class gui_widget;
class abstract_2_way_binding_provider;
class bool_2_way_binding_provider;
class int_2_way_binding_provider;
template <typename T>
class ratio_2_way_binding_provider;
class string_2_way_binding_provider;

// How a screen took a close of the window while it was the question on top.
enum class gui_close_taken {
    not_taken,  // it has no close answer
    answered,   // answered as its cancel or close does; the page behind gets the close next
    settled,    // answered, and nothing more is to happen (it was the page's own close question)
};

class gui_widget_controller : public gui_commander,
                              public gui_text_provider,
                              public gui_controls_provider,
                              public gui_radio_button_provider,
                              public gui_dropdown_provider,
                              public gui_command_provider,
                              public UTL_listener {
public:
    explicit gui_widget_controller(const std::string& debug_name);
    ~gui_widget_controller() override;

    // gui_commander
    std::string get_debug_name() const override { return "WC:" + m_debug_name; }
    bool accepts_focus() const override { return true; }
    bool allows_child_focus() const override { return true; }
    void collect_commanders(std::vector<gui_commander*>& out) const override;
    // Tab moves the focus in a top-level controller; both its down and up events are consumed.
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;

    virtual void show_widget(std::int32_t id);
    virtual void hide_widget(std::int32_t id);
    virtual void set_widget_alpha(std::int32_t id, float alpha);
    virtual gui_widget* find_widget(std::int32_t id);
    virtual void will_delete() {}
    virtual void per_frame_update() {}
    virtual void idle_update() {}
    // Prepares the frame before drawing; lands with the drawing traversal.
    virtual void clear_background() {}
    virtual void on_activate() {}
    virtual void on_deactivate() {}
    // The window's close (or the question's Escape) while this screen is the question on top:
    // answers it as its own cancel or close does.
    virtual gui_close_taken answer_close() { return gui_close_taken::not_taken; }
    virtual gui_commander* top_controller() { return this; }
    virtual bool is_top_level() const { return m_parent_controller == nullptr; }
    // Takes ownership; the old root is deleted and the new one takes its place.
    virtual void set_root_widget(gui_widget* w);
    virtual void remove_child(gui_widget_controller* child);

    // gui_text_provider: an id with a text answer is editable when it takes writes; get_text leaves
    // the text handed in for another id.
    void get_text(std::int32_t id, std::string& out) override;
    bool set_text(std::int32_t id, const std::string& text) override;
    bool is_editable(std::int32_t id) override;
    void add_text_listener(std::int32_t id, UTL_listener* listener, std::uint64_t word1, std::uint64_t word2) override;
    // gui_controls_provider
    void get_range(std::int32_t id, float& minimum, float& maximum) override;
    float get_value(std::int32_t id) override;
    // The value becomes the last reported one so it is not echoed back, and goes to the id's
    // answer.
    void set_value(std::int32_t id, float value) override;
    // Answers for controls and commands alike (both interfaces ask by id).
    bool is_enabled(std::int32_t id) override { return true; }
    void begin_change(std::int32_t id) override {}
    void end_change(std::int32_t id) override {}
    float get_step(std::int32_t id) override { return 0.0f; }
    void add_control_listener(std::int32_t id, UTL_listener* listener, std::uint64_t word1,
                              std::uint64_t word2) override;
    // gui_radio_button_provider; get_selection answers the dropdown's question too.
    bool is_choice_enabled(std::int32_t group, std::int32_t choice) override { return true; }
    void select(std::int32_t group, std::int32_t choice) override {}
    std::int32_t get_selection(std::int32_t group) override { return -1; }
    // gui_dropdown_provider
    std::int32_t item_count(std::int32_t id) override { return 0; }
    std::string item_text(std::int32_t id, std::int32_t index) override { return {}; }
    std::int32_t item_value(std::int32_t id, std::int32_t index) override { return -1; }
    void set_selection(std::int32_t id, std::int32_t index) override {}
    bool items_changed(std::int32_t id) override { return false; }
    // gui_command_provider (is_enabled above): the id's click answer.
    void execute(std::int32_t command) override;
    // UTL_listener: postcards addressed to this controller.
    void receive(std::uint64_t message, std::uint64_t parameter) override {}

    void add_child(gui_widget_controller* child, gui_widget* widget);
    void release_child(gui_widget_controller* child, gui_widget* widget);
    void install_child_controller(std::int32_t id, gui_widget_controller* child);
    void uninstall_child_controller(std::int32_t id, gui_widget_controller* child);

    void activate_tree();
    void deactivate_tree();
    void update_tree();
    void idle_tree();
    void refresh_listeners();
    void destroy_later();

    // Answers by widget id (see GUI_answers.h); the layout builder attaches them as it adds the
    // widgets. A write to an id without an answer is reported once the controller holds any
    // answer; a press nobody answers always is.
    void on_click(std::int32_t id, std::function<void()> click);
    void bind(std::int32_t id, std::function<float()> value, std::function<void(float)> set_value);
    void bind_text(std::int32_t id, std::function<std::string()> text,
                   std::function<bool(const std::string&)> set_text = {});
    const gui_widget_answers* answers_for(std::int32_t id) const;

    // Two-way bindings; the variables must outlive the controller.
    bool_2_way_binding_provider* bind_bool(bool* variable);
    int_2_way_binding_provider* bind_int(std::int32_t* variable, std::int32_t minimum, std::int32_t maximum);
    ratio_2_way_binding_provider<float>* bind_ratio(float* variable);
    // Without a predicate the text is editable.
    string_2_way_binding_provider* bind_string(std::string* variable, bool upper_case,
                                               std::function<bool()> editable = {});
    // The installer's form: an editable text without case folding, and optionally a callback
    // asked with each text a widget writes (false refuses it). A template so that a lambda picks
    // this form rather than converting to the flag above.
    string_2_way_binding_provider* bind_string(std::string* variable);
    template <typename F>
    requires std::is_invocable_r_v<bool, F, const std::string&> string_2_way_binding_provider* bind_string(
        std::string* variable, F on_change)
    {
        return bind_string_with_callback(variable, std::function<bool(const std::string&)>(std::move(on_change)));
    }
    string_2_way_binding_provider* bind_string_with_callback(std::string* variable,
                                                             std::function<bool(const std::string&)> on_change);

    gui_widget* root_widget() const { return m_root_widget; }
    gui_widget_controller* parent_controller() const { return m_parent_controller; }
    const std::vector<gui_widget_controller*>& child_controllers() const { return m_children; }
    std::int32_t busy_count() const { return m_busy; }
    void set_busy_count(std::int32_t n) { m_busy = n; }
    // Whether this controller or one of its ancestors is the root controller.
    bool is_under_root() const;

private:
    // The last value (controls) or text hash (texts) reported for an id, and who to tell.
    template <typename T>
    struct listener_entry {
        std::int32_t id;
        T last;
        std::vector<std::unique_ptr<UTL_postcard>> postcards;
    };
    using control_entry = listener_entry<float>;
    using text_entry = listener_entry<std::uint64_t>;
    template <typename T, typename Current>
    static void refresh_entries(std::vector<listener_entry<T>>& entries, const Current& current);
    template <typename B>
    B* keep_binding(std::unique_ptr<B> b);

    std::string m_debug_name;
    gui_widget* m_root_widget = nullptr;  // owned
    gui_widget_controller* m_parent_controller = nullptr;
    std::vector<gui_widget_controller*> m_children;  // owned
    std::vector<std::unique_ptr<abstract_2_way_binding_provider>> m_bindings;
    std::map<std::int32_t, gui_widget_answers> m_answers;
    std::vector<control_entry> m_control_listeners;
    std::vector<text_entry> m_text_listeners;
    std::int32_t m_busy = 0;
};

// Every installer screen built with the layout builder derives from this.
class gui_layout_widget_controller : public gui_widget_controller {
public:
    using gui_widget_controller::gui_widget_controller;
};

// How much of a question's dark backdrop lies over the screen it was asked over.
constexpr float GUI_modal_veil_alpha = 0.72f;

// A modal dialog: the nested loop runs until is_finished answers true.
class gui_synchronous_widget_controller : public gui_layout_widget_controller {
public:
    using gui_layout_widget_controller::gui_layout_widget_controller;
    virtual bool is_finished() const { return m_finished; }
    // Escape answers the question as closing it does (answer_close).
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;

    // Asked while it is the modal root over another screen: that screen is drawn under this one
    // every frame, laid out on the same bounds, and the solid backdrop of this one's root widget
    // (the centred frame's) becomes a veil of veil_alpha over it. Null draws nothing under it and
    // makes the backdrop opaque again.
    void set_backdrop(gui_widget_controller* under, float veil_alpha);
    gui_widget_controller* backdrop() const { return m_backdrop; }
    void clear_background() override;

protected:
    bool m_finished = false;

private:
    gui_widget_controller* m_backdrop = nullptr;
};

// Mode 0 normal; 1 leaves the previous root active (a modal dialog over it); 2 does not activate
// the new root (still active from before, when a modal dialog ends).
void GUI_set_root_controller(gui_widget_controller* c, int mode);
gui_widget_controller* GUI_get_root_controller();
// When the controller itself holds the focus, its default button takes it.
void GUI_focus_default_button(gui_widget_controller* c);
// A focus holder that no longer takes the focus (a button that became disabled) hands it on, so
// no ring rests on it: to its screen's default button, else to the screen's first Tab stop,
// else the screen itself holds it.
void GUI_hand_on_refused_focus();

// The 64-bit FNV-1a hash of a text's bytes.
std::uint64_t GUI_text_hash(const std::string& text);
