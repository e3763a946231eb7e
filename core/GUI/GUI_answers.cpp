// The answers by widget id of gui_widget_controller, and the report of an id without one.
#include "core/GUI/GUI_answers.h"

#include "core/GUI/GUI_controller.h"
#include "core/types/UTL_log.h"

namespace {

gui_unknown_id_hook& unknown_id_hook()
{
    static gui_unknown_id_hook hook;
    return hook;
}

}  // namespace

gui_unknown_id_hook GUI_set_unknown_id_hook(gui_unknown_id_hook hook)
{
    gui_unknown_id_hook before = std::move(unknown_id_hook());
    unknown_id_hook() = std::move(hook);
    return before;
}

void GUI_report_unknown_id(const std::string& controller, const char* question, std::int32_t id)
{
    if (const gui_unknown_id_hook& hook = unknown_id_hook()) {
        hook(controller, question, id);
        return;
    }
    UTL_log(UTL_LOG_ERROR, "GUI", "%s: nothing answers %s for widget id %d", controller.c_str(), question,
            static_cast<int>(id));
}

void gui_widget_controller::on_click(std::int32_t id, std::function<void()> click)
{
    m_answers[id].click = std::move(click);
}

void gui_widget_controller::bind(std::int32_t id, std::function<float()> value, std::function<void(float)> set_value)
{
    gui_widget_answers& a = m_answers[id];
    a.value = std::move(value);
    a.set_value = std::move(set_value);
}

void gui_widget_controller::bind_text(std::int32_t id, std::function<std::string()> text,
                                      std::function<bool(const std::string&)> set_text)
{
    gui_widget_answers& a = m_answers[id];
    a.text = std::move(text);
    a.set_text = std::move(set_text);
}

const gui_widget_answers* gui_widget_controller::answers_for(std::int32_t id) const
{
    const auto it = m_answers.find(id);
    return it == m_answers.end() ? nullptr : &it->second;
}

void gui_widget_controller::execute(std::int32_t command)
{
    const gui_widget_answers* a = answers_for(command);
    if (a && a->click) a->click();
    else GUI_report_unknown_id(get_debug_name(), "execute", command);
}

float gui_widget_controller::get_value(std::int32_t id)
{
    const gui_widget_answers* a = answers_for(id);
    return a && a->value ? a->value() : 0.0f;
}

void gui_widget_controller::get_text(std::int32_t id, std::string& out)
{
    const gui_widget_answers* a = answers_for(id);
    // Another id keeps what the caller handed in.
    if (a && a->text) out = a->text();
}

bool gui_widget_controller::set_text(std::int32_t id, const std::string& text)
{
    const gui_widget_answers* a = answers_for(id);
    // A text answer without a writer is read-only.
    if (a && a->set_text) return a->set_text(text);
    if (a && a->text) return false;
    // A controller without answers takes every text, as one that stores nothing; one with answers
    // refuses a text that nothing takes.
    if (m_answers.empty()) return true;
    GUI_report_unknown_id(get_debug_name(), "set_text", id);
    return false;
}

bool gui_widget_controller::is_editable(std::int32_t id)
{
    const gui_widget_answers* a = answers_for(id);
    return a && a->set_text;
}
