/*
 * Moves values between program variables and the widgets that show them; a binding holds a pointer
 * to its variable, so the variable must outlive it. A widget's write enters through set_value or
 * set_text, which convert it to the variable's type, bound or refuse it, and store it. Changes
 * made by other code are found by poll_changed, which compares the variable with the last value
 * seen. After a poll that answers true, notify_listeners is what passes the news on, through the
 * postcards gathered by the two add functions.
 */
#include "core/GUI/GUI_bindings.h"

#include "core/types/UTL_string.h"
#include "translation/TRN_translate.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Half away from zero.
double round_half_away(double v) { return std::trunc(v < 0 ? v - 0.5 : v + 0.5); }

// The decimal number at the start of a text (0 when there is none), saturated to a long long.
long long leading_integer(const std::string& text)
{
    errno = 0;
    // Reading stops at the first character that is no digit, so "12px" gives 12 and "3.9" gives 3.
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The number at the start of a text, or 0 when there is none.
double leading_number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace

void abstract_2_way_binding_provider::add_control_listener(std::int32_t, UTL_listener* listener, std::uint64_t word1,
                                                           std::uint64_t word2)
{
    // The id is dropped: a binding has a single variable, so a listener hears of its changes
    // whichever id it was added for.
    m_listeners.push_back(std::make_unique<UTL_postcard>(listener, word1, word2));
}

void abstract_2_way_binding_provider::add_text_listener(std::int32_t, UTL_listener* listener, std::uint64_t word1,
                                                        std::uint64_t word2)
{
    m_listeners.push_back(std::make_unique<UTL_postcard>(listener, word1, word2));
}

void abstract_2_way_binding_provider::notify_listeners()
{
    // The index and the fresh size let a listener add another one during send: a growing vector
    // would invalidate iterators, and the newcomer is reached in the same pass.
    for (size_t i = 0; i < m_listeners.size(); ++i) m_listeners[i]->send();
}

// bool

bool_2_way_binding_provider::bool_2_way_binding_provider(gui_widget_controller* owner, bool* variable)
    : abstract_2_way_binding_provider(owner), m_variable(variable), m_last(*variable)
{
}

void bool_2_way_binding_provider::get_range(std::int32_t, float& minimum, float& maximum)
{
    minimum = 0.0f;
    maximum = 1.0f;
}

void bool_2_way_binding_provider::set_value(std::int32_t, float value)
{
    // Without this a NaN would switch the variable off, since fmax returns its other argument,
    // here 0.
    if (std::isnan(value)) return;
    // 0.5 rounds to 1 and switches on, 0.4 rounds to 0; -3 and 7 end at 0 and 1.
    const double r = std::fmin(std::fmax(round_half_away(value), 0.0), 1.0);
    *m_variable = r != 0.0;  // the last seen value stays: the next poll reports this write
}

bool bool_2_way_binding_provider::poll_changed()
{
    if (*m_variable == m_last) return false;
    // Remembering the value makes one change count once. A value that changes and returns between
    // two polls goes unnoticed.
    m_last = *m_variable;
    return true;
}

void bool_2_way_binding_provider::get_text(std::int32_t, std::string& out)
{
    out = TRN_translate(*m_variable ? "True" : "False");
}

// int

int_2_way_binding_provider::int_2_way_binding_provider(gui_widget_controller* owner, std::int32_t* variable,
                                                       std::int32_t minimum, std::int32_t maximum)
    : abstract_2_way_binding_provider(owner), m_variable(variable), m_last(*variable), m_minimum(minimum),
      m_maximum(maximum)
{
}

void int_2_way_binding_provider::get_range(std::int32_t, float& minimum, float& maximum)
{
    // A float holds whole numbers exactly only up to 16777216, so larger limits may reach the
    // widget rounded.
    minimum = static_cast<float>(m_minimum);
    maximum = static_cast<float>(m_maximum);
}

// Both numbers and typed text end here, so they share one rounding and one clamp. With limits 0
// and 10, 10.6 rounds to 11 and is stored as 10; -2.5 rounds to -3 and is stored as 0.
void int_2_way_binding_provider::store(double value)
{
    if (std::isnan(value)) return;
    // Clamped in double before converting, so no value is out of the int's range.
    double r = round_half_away(value);
    r = std::fmin(r, static_cast<double>(m_maximum));
    r = std::fmax(r, static_cast<double>(m_minimum));  // the minimum wins when minimum > maximum
    *m_variable = static_cast<std::int32_t>(r);
    m_last = *m_variable;
}

void int_2_way_binding_provider::set_value(std::int32_t, float value) { store(value); }

bool int_2_way_binding_provider::poll_changed()
{
    if (*m_variable == m_last) return false;
    m_last = *m_variable;
    return true;
}

void int_2_way_binding_provider::get_text(std::int32_t, std::string& out) { out = std::to_string(*m_variable); }

bool int_2_way_binding_provider::set_text(std::int32_t, const std::string& text)
{
    // Text without a number counts as 0 and is then clamped, so "abc" with limits 5 and 10 stores
    // 5 and is still accepted.
    store(static_cast<double>(leading_integer(text)));
    return true;
}

// float and ratio

template <typename T>
float_2_way_binding_provider<T>::float_2_way_binding_provider(gui_widget_controller* owner, T* variable, T minimum,
                                                              T maximum, std::int32_t decimals, T display_scale)
    : abstract_2_way_binding_provider(owner), m_variable(variable), m_last(*variable), m_display_scale(display_scale),
      m_minimum(minimum), m_maximum(maximum), m_decimals(decimals)
{
}

template <typename T>
void float_2_way_binding_provider<T>::get_range(std::int32_t, float& minimum, float& maximum)
{
    minimum = static_cast<float>(m_minimum);
    maximum = static_cast<float>(m_maximum);
}

template <typename T>
bool float_2_way_binding_provider<T>::clamp(T& v) const
{
    // A NaN fails both comparisons below and would come through unchanged into the variable.
    if (std::isnan(v)) return false;
    // Expects minimum <= maximum: with 10 and 0 swapped, 5 would give 10 but 12 would give 0.
    v = v < m_minimum ? m_minimum : std::min(v, m_maximum);
    return true;
}

template <typename T>
void float_2_way_binding_provider<T>::set_value(std::int32_t, float value)
{
    T v = static_cast<T>(value);
    if (!clamp(v)) return;
    *m_variable = v;
    m_last = *m_variable;
}

template <typename T>
bool float_2_way_binding_provider<T>::poll_changed()
{
    if (*m_variable == m_last) return false;  // a NaN always counts as a change
    m_last = *m_variable;
    return true;
}

template <typename T>
void float_2_way_binding_provider<T>::get_text(std::int32_t, std::string& out)
{
    char buf[64];
    // The scale applies to the text only: 0.256 with scale 100 and one decimal shows "25.6", while
    // get_value still gives 0.256. A result longer than 63 characters is cut.
    std::snprintf(buf, sizeof buf, "%0.*f", static_cast<int>(m_decimals),
                  static_cast<double>(*m_variable * m_display_scale));
    out = buf;
}

template <typename T>
bool float_2_way_binding_provider<T>::set_text(std::int32_t id, const std::string& text)
{
    // Undoes the scale of get_text, so "25" at scale 100 becomes 0.25 before the clamp, whose
    // limits are unscaled.
    const double v = leading_number(text) / static_cast<double>(m_display_scale);
    if (std::isnan(v)) return false;
    set_value(id, static_cast<float>(v));
    return true;
}

template <typename T>
void ratio_2_way_binding_provider<T>::set_value(std::int32_t, float value)
{
    T v = static_cast<T>(value);
    // The limits are percentages and the variable a fraction, so the clamp must come before the
    // division: with a maximum of 100, 150 becomes 100 and is stored as 1.
    if (!this->clamp(v)) return;
    *this->m_variable = v / 100;
    this->m_last = *this->m_variable;
}

template <typename T>
void ratio_2_way_binding_provider<T>::get_text(std::int32_t, std::string& out)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%0.0f%%", static_cast<double>(*this->m_variable * 100));
    out = buf;
}

template <typename T>
bool ratio_2_way_binding_provider<T>::set_text(std::int32_t id, const std::string& text)
{
    // strtod stops at the percent sign, so the "25%" that get_text writes reads back as 25.
    const double v = leading_number(text);
    if (std::isnan(v)) return false;
    set_value(id, static_cast<float>(v));
    return true;
}

// The template bodies live in this file, so another element type needs its own instantiation here
// and an extern line in the header.
template class float_2_way_binding_provider<float>;
template class ratio_2_way_binding_provider<float>;

// string

string_2_way_binding_provider::string_2_way_binding_provider(gui_widget_controller* owner, bool upper_case,
                                                             std::string* variable, std::function<bool()> editable)
    : abstract_2_way_binding_provider(owner), m_upper_case(upper_case), m_variable(variable), m_last(*variable),
      m_editable(std::move(editable))
{
}

bool string_2_way_binding_provider::poll_changed()
{
    if (*m_variable == m_last) return false;
    // Other code may write lower case; the poll that finds it corrects the variable itself, and
    // until then get_text gives it as written.
    if (m_upper_case) *m_variable = STR_to_upper(*m_variable);
    m_last = *m_variable;
    return true;
}

bool string_2_way_binding_provider::set_text(std::int32_t, const std::string& text)
{
    std::string value = m_upper_case ? STR_to_upper(text) : text;
    // The callback judges the text in the form that would be stored, upper-cased if asked for, and
    // runs while the variable still has its old value.
    if (m_on_change && !m_on_change(value)) return false;
    *m_variable = std::move(value);
    m_last = *m_variable;
    return true;
}
