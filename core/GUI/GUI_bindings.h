#pragma once
// Two-way bindings: one program variable shown and edited by widgets without provider code.
// A binding is both a controls provider and a text provider and ignores the id it is asked
// with. Its controller polls it once a frame while the controller's tree is visible and tells
// the binding's listeners of changes.
//
// The int, float, ratio and string bindings record their own writes as seen; the bool binding
// does not, so a checkbox's change reaches the listeners one frame later, on purpose.
// Text from edit fields is checked: numbers out of range are clamped, NaN refused.
#include "core/GUI/GUI_providers.h"
#include "messaging/UTL_broadcaster.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class gui_widget_controller;

class abstract_2_way_binding_provider : public gui_controls_provider, public gui_text_provider {
public:
    explicit abstract_2_way_binding_provider(gui_widget_controller* owner) : m_owner(owner) {}

    // gui_controls_provider
    void get_range(std::int32_t id, float& minimum, float& maximum) override {}
    float get_value(std::int32_t id) override { return 0.0f; }
    void set_value(std::int32_t id, float value) override {}
    bool is_enabled(std::int32_t id) override { return true; }
    void begin_change(std::int32_t id) override {}
    void end_change(std::int32_t id) override {}
    float get_step(std::int32_t id) override { return 0.0f; }
    void add_control_listener(std::int32_t id, UTL_listener* listener, std::uint64_t word1,
                              std::uint64_t word2) override;
    // True when the variable changed since the last poll or the binding's own last write.
    virtual bool poll_changed() = 0;
    // gui_text_provider
    void get_text(std::int32_t id, std::string& out) override {}
    bool set_text(std::int32_t id, const std::string& text) override { return false; }
    bool is_editable(std::int32_t id) override { return true; }
    void add_text_listener(std::int32_t id, UTL_listener* listener, std::uint64_t word1, std::uint64_t word2) override;

    // Sends every postcard, in the order they were added.
    void notify_listeners();
    gui_widget_controller* owner() const { return m_owner; }

private:
    gui_widget_controller* m_owner;
    std::vector<std::unique_ptr<UTL_postcard>> m_listeners;
};

class bool_2_way_binding_provider : public abstract_2_way_binding_provider {
public:
    bool_2_way_binding_provider(gui_widget_controller* owner, bool* variable);
    void get_range(std::int32_t, float& minimum, float& maximum) override;
    float get_value(std::int32_t) override { return *m_variable ? 1.0f : 0.0f; }
    void set_value(std::int32_t, float value) override;
    float get_step(std::int32_t) override { return 1.0f; }
    bool poll_changed() override;
    void get_text(std::int32_t, std::string& out) override;
    bool set_text(std::int32_t, const std::string&) override { return false; }

private:
    bool* m_variable;
    bool m_last;
};

class int_2_way_binding_provider : public abstract_2_way_binding_provider {
public:
    int_2_way_binding_provider(gui_widget_controller* owner, std::int32_t* variable, std::int32_t minimum,
                               std::int32_t maximum);
    void get_range(std::int32_t, float& minimum, float& maximum) override;
    float get_value(std::int32_t) override { return static_cast<float>(*m_variable); }
    void set_value(std::int32_t, float value) override;
    float get_step(std::int32_t) override { return 1.0f; }
    bool poll_changed() override;
    void get_text(std::int32_t, std::string& out) override;
    bool set_text(std::int32_t, const std::string& text) override;

private:
    void store(double value);
    std::int32_t* m_variable;
    std::int32_t m_last;
    std::int32_t m_minimum;
    std::int32_t m_maximum;
};

template <typename T>
class float_2_way_binding_provider : public abstract_2_way_binding_provider {
public:
    float_2_way_binding_provider(gui_widget_controller* owner, T* variable, T minimum, T maximum, std::int32_t decimals,
                                 T display_scale);
    void get_range(std::int32_t, float& minimum, float& maximum) override;
    float get_value(std::int32_t) override { return static_cast<float>(*m_variable); }
    void set_value(std::int32_t, float value) override;
    bool poll_changed() override;
    void get_text(std::int32_t, std::string& out) override;
    bool set_text(std::int32_t, const std::string& text) override;

protected:
    // Below the minimum gives the minimum, else at most the maximum; false for NaN.
    bool clamp(T& v) const;
    T* m_variable;
    T m_last;
    T m_display_scale;
    T m_minimum;
    T m_maximum;
    std::int32_t m_decimals;
};

// A fraction shown and edited as a percentage.
template <typename T>
class ratio_2_way_binding_provider : public float_2_way_binding_provider<T> {
public:
    ratio_2_way_binding_provider(gui_widget_controller* owner, T* variable, T minimum, T maximum, std::int32_t decimals,
                                 T display_scale)
        : float_2_way_binding_provider<T>(owner, variable, minimum, maximum, decimals, display_scale)
    {
    }
    float get_value(std::int32_t) override { return static_cast<float>(*this->m_variable * 100); }
    void set_value(std::int32_t, float value) override;
    void get_text(std::int32_t, std::string& out) override;
    bool set_text(std::int32_t, const std::string& text) override;
};

extern template class float_2_way_binding_provider<float>;
extern template class ratio_2_way_binding_provider<float>;

class string_2_way_binding_provider : public abstract_2_way_binding_provider {
public:
    string_2_way_binding_provider(gui_widget_controller* owner, bool upper_case, std::string* variable,
                                  std::function<bool()> editable);
    bool poll_changed() override;
    void get_text(std::int32_t, std::string& out) override { out = *m_variable; }
    bool set_text(std::int32_t, const std::string& text) override;
    bool is_editable(std::int32_t) override { return m_editable ? m_editable() : true; }
    // Asked with each text a widget writes; answering false refuses it and the variable keeps
    // its value.
    void set_change_callback(std::function<bool(const std::string&)> on_change) { m_on_change = std::move(on_change); }

private:
    std::function<bool(const std::string&)> m_on_change;
    bool m_upper_case;
    std::string* m_variable;
    std::string m_last;
    std::function<bool()> m_editable;
};
