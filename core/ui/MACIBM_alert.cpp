#include "core/ui/MACIBM_alert.h"

#include "core/thread/UTL_thread.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_string.h"
#include "messaging/exce_class.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_shell.h"
#include "translation/TRN_translate.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

const std::string k_separator = "+" + std::string(79, '-');

// The reporter's state. Any thread reads the atomics; only the main thread the rest.
struct alert_state {
    // The program's orderly shutdown for a fatal report, and whether it is running.
    std::atomic<void (*)(void*)> fatal_shutdown{nullptr};
    std::atomic<void*> fatal_context{nullptr};
    std::atomic<bool> in_fatal_exit{false};
    // Whoever started the program reads a report that ends it (the program's console).
    std::atomic<MACIBM_fatal_report_fn> fatal_report{nullptr};
    std::atomic<void*> fatal_report_context{nullptr};
    // How the main thread shows a report once the interface is up.
    std::atomic<MACIBM_alert_display_fn> display{nullptr};
    std::atomic<bool> ui_ready{false};
    // A report is being shown: another one now is nested (main thread only).
    bool alert_running = false;
    // The main thread, recorded once: a report from any other thread is handed over, even after
    // the thread services have stopped. The id is written before the flag is set.
    std::atomic<bool> have_main{false};
    std::thread::id main_id;
};

alert_state& state()
{
    static alert_state s_alert_state;
    return s_alert_state;
}

bool on_worker_thread()
{
    if (state().have_main.load()) return std::this_thread::get_id() != state().main_id;
    return MACIBM_threads_running() && !MACIBM_is_main_thread();
}

[[noreturn]] void end_process(int code)
{
    UTL_log_flush();
    std::fflush(nullptr);
    // No static destructors: other threads may still be using what they would destroy.
    std::_Exit(code);
}

void print_box(const macibm_alert_record& r, const std::string& l4)
{
    for (const std::string* line : {&k_separator, &r.line1, &r.line2, &r.line3, &l4, &r.location, &k_separator}) {
        const std::string text = line == &k_separator ? *line : "| " + *line;
        UTL_log(UTL_LOG_ERROR, "SYS", "%s", text.c_str());
        std::printf("E/%s: %s\n", "SYS", text.c_str());
    }
    std::fflush(stdout);
    UTL_log_flush();
}

void show(const macibm_alert_record& r, const std::string& l4, int kind, bool nested)
{
    const alert_state& s = state();
    const MACIBM_alert_display_fn display = s.display.load();
    if (!s.ui_ready.load() || nested || !display) {
        // No dialog yet: the platform's box (which automated runs and tests suppress).
        if (r.line1.empty() && r.line2.empty() && r.line3.empty() && l4.empty() && s.ui_ready.load() && !nested) return;
        const std::string text = r.line1 + "\n" + r.line2 + "\n" + r.line3 + "\n" + l4;
        // The box's last helper cannot draw every language: it shows the English where each line
        // is a text the translations know.
        std::string english;
        for (const std::string* line : {&r.line1, &r.line2, &r.line3, &l4}) {
            const std::string own = line->empty() ? std::string() : TRN_english_of(*line);
            if (!line->empty() && own.empty()) {
                english.clear();
                break;
            }
            if (line != &r.line1) english += '\n';
            english += own;
        }
        QORVIS_message_box(text.c_str(), english.c_str());
        return;
    }
    if (r.line1.empty() && r.line2.empty() && r.line3.empty() && l4.empty()) return;
    display(r, kind);
}

// A report that ends the program, as one text for whoever started it: its lines that say something.
void tell_fatal(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4)
{
    std::string text;
    for (const std::string* l : {&l1, &l2, &l3, &l4}) {
        if (l->empty()) continue;
        if (!text.empty()) text += ' ';
        text += *l;
    }
    const alert_state& s = state();
    if (const MACIBM_fatal_report_fn report = s.fatal_report.load()) report(text, s.fatal_report_context.load());
    else std::fprintf(stderr, "%s\n", text.c_str());
}

void report_on_main(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4,
                    int kind, const char* file, int line)
{
    const macibm_alert_record record = MACIBM_make_alert_record(l1, l2, l3, l4, kind, file, line);
    const std::string location = MACIBM_source_location(file, line);
    if (MACIBM_alerts_unattended(kind)) {
        macibm_alert_record boxed = record;
        boxed.location = location;
        print_box(boxed, l4);
        if (kind == 4 || kind == 5) {
            tell_fatal(l1, l2, l3, l4);
            MACIBM_alert_exit(2);
        }
        return;
    }
    alert_state& s = state();
    const bool nested = s.alert_running;
    s.alert_running = true;
    show(record, l4, kind, nested);
    const bool fatal = kind == 5 || nested;
    if ((kind >= 1 && kind <= 4) || fatal) MACIBM_log_alert_box(l1, l2, l3, l4, location);
    if (kind == 4 || fatal) {
        // The box was answered and is gone: the terminal still says why the program ended.
        tell_fatal(l1, l2, l3, l4);
        MACIBM_alert_exit(fatal ? 1 : 0);
    }
    s.alert_running = false;
}

void report_on_worker(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4,
                      int kind, const char* file, int line)
{
    if (kind == 5) {
        for (const std::string* l : {&l1, &l2, &l3, &l4})
            UTL_log(UTL_LOG_ERROR, "SYS", "THREAD FATAL ASSERT: %s", l->c_str());
        UTL_log(UTL_LOG_ERROR, "SYS", "THREAD FATAL ASSERT: %s:%d", file ? file : "", line);
        end_process(1);
    }
    if (kind < 1 || kind > 4) return;
    // The worker goes on (a thread that others wait for must not vanish); the main thread shows
    // the report, or ends the process for kind 4, on its next frame.
    if (MACIBM_post_thread_error(exce_class(l1, l2, l3, l4, file, line, kind))) {
        UTL_log(UTL_LOG_ERROR, "SYS", "A worker thread reported: %s", l1.c_str());
        return;
    }
    // No queue to hand it to: at least the log has it.
    MACIBM_log_alert_box(l1, l2, l3, l4, MACIBM_source_location(file, line));
}

void shell_alert(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4, int kind,
                 const char* file, int line)
{
    if (on_worker_thread()) report_on_worker(l1, l2, l3, l4, kind, file, line);
    else report_on_main(l1, l2, l3, l4, kind, file, line);
}

void drain(UTL_locked_queue<exce_class*>* queue, bool show)
{
    exce_class* raw = nullptr;
    while (queue && queue->try_pop(raw)) {
        const std::unique_ptr<exce_class> r(raw);
        if (show)
            report_on_main(r->m_message, r->m_expression, r->m_function, r->m_hint, r->m_kind, r->m_source_file,
                           r->m_line);
        else
            MACIBM_log_alert_box(r->m_message, r->m_expression, r->m_function, r->m_hint,
                                 MACIBM_source_location(r->m_source_file, r->m_line));
    }
}

const macibm_dialog_row k_dialogs[] = {
    {-1, nullptr, 1024, 768},
    {993, "Version and Updates", 600, 400},
    {994, "BE ADVISED", 420, 260},
    {995, "Save before quitting?", 300, 166},
    {996, "Save before quitting?", 750, 146},
    {997, "SAY INTENTIONS", 700, 206},
    {998, "Preferences", 700, 380},
    {999, "Open", 561, 474},
    {1000, "Save", 330, 474},
    {1001, "Crash Reporter", 550, 300},
    {1002, "Update Available", 550, 300},
    {1003, "Joystick Quick-Config", 500, 150},
    {1005, "Send Feedback", 550, 170},
    {1006, "Missing Scenery", 550, 300},
};

}  // namespace

bool MACIBM_alerts_unattended(int kind)
{
    // A script that answers the dialogs itself asks for them.
    if (g_command_line.has_option("--answer_dialogs")) return false;
    // "--testing" alone is somebody's session with the test shell: the alerts are shown, and wait.
    return g_command_line.should_skip_dialog(kind == 2 || kind == 3 ? 8 : 9);
}

void MACIBM_open_link(const std::string& url)
{
    if (QORVIS_open_url(url.c_str())) return;
    UTL_log(UTL_LOG_WARNING, "SYS", "No program could open %s.", url.c_str());
    // The address as a line of text (a fourth line would be a link again).
    MACIBM_alert(MACIBM_no_opener_text(), url, "", "", 3, __FILE__, __LINE__);
}

std::string MACIBM_no_opener_text()
{
    return TRN_translate("No program to open web pages was found. Open this address in a web browser:");
}

int MACIBM_classify_fourth_line(const std::string& line4)
{
    if (line4.rfind("http://", 0) == 0 || line4.rfind("https://", 0) == 0) return macibm_line4_link;
    if (line4.size() >= 3 && line4.compare(0, 2, "[ ") == 0 && line4.find(" ]") == line4.size() - 2)
        return macibm_line4_button;
    return macibm_line4_plain;
}

std::string MACIBM_source_location(const char* file, int line)
{
    const std::string path = file ? file : "";
    const std::size_t cut = path.find_last_of("/\\");
    return "(" + (cut == std::string::npos ? path : path.substr(cut + 1)) + ":" + std::to_string(line) + ")";
}

macibm_alert_record MACIBM_make_alert_record(const std::string& l1, const std::string& l2, const std::string& l3,
                                             const std::string& l4, int kind, const char* file, int line)
{
    macibm_alert_record r{l1, l2, l3, {}, {}, {}, {}};
    switch (MACIBM_classify_fourth_line(l4)) {
    case macibm_line4_link: r.link = l4; break;
    case macibm_line4_button: r.button = l4; break;
    default: r.plain = l4; break;
    }
    if (kind == 5) r.location = MACIBM_source_location(file, line);
    return r;
}

std::string MACIBM_alert_button_caption(const std::string& button_line)
{
    if (button_line.size() <= 4) return {};
    std::string caption = button_line.substr(2, button_line.size() - 4);
    STR_cut_utf8(caption, 199);
    return caption;
}

void MACIBM_log_alert_box(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4,
                          const std::string& location)
{
    UTL_log(UTL_LOG_ERROR, "SYS", "%s", k_separator.c_str());
    for (const std::string* l : {&l1, &l2, &l3, &l4, &location}) UTL_log(UTL_LOG_ERROR, "SYS", "| %s", l->c_str());
    UTL_log(UTL_LOG_ERROR, "SYS", "%s", k_separator.c_str());
    UTL_log_flush();
}

void MACIBM_alert_exit(int mode)
{
    if (mode != 2) QORVIS_request_quit();
    alert_state& s = state();
    if (mode == 0 && !s.in_fatal_exit.exchange(true)) {
        if (void (*shutdown)(void*) = s.fatal_shutdown.load()) shutdown(s.fatal_context.load());
    }
    // A fatal report is a failure for whoever started the program, after an orderly end too.
    end_process(1);
}

void MACIBM_set_fatal_shutdown(void (*shutdown)(void* context), void* context)
{
    state().fatal_context.store(context);
    state().fatal_shutdown.store(shutdown);
}

void MACIBM_set_fatal_report(MACIBM_fatal_report_fn report, void* context)
{
    state().fatal_report_context.store(context);
    state().fatal_report.store(report);
}

bool MACIBM_in_fatal_exit() { return state().in_fatal_exit.load(); }
void MACIBM_set_alert_display(MACIBM_alert_display_fn display) { state().display.store(display); }
void MACIBM_set_ui_ready(bool ready) { state().ui_ready.store(ready); }

void MACIBM_install_alert_reporter()
{
    state().main_id = std::this_thread::get_id();
    state().have_main.store(true);
    MACIBM_set_alert_hook(&shell_alert);
}

void MACIBM_remove_alert_reporter()
{
    MACIBM_set_alert_hook(nullptr);
    state().have_main.store(false);
    state().alert_running = false;
}

void MACIBM_reset_alert_state()
{
    MACIBM_set_alert_hook(nullptr);
    alert_state& s = state();
    s.fatal_shutdown.store(nullptr);
    s.fatal_context.store(nullptr);
    s.fatal_report.store(nullptr);
    s.fatal_report_context.store(nullptr);
    s.in_fatal_exit.store(false);
    s.display.store(nullptr);
    s.ui_ready.store(false);
    s.alert_running = false;
    s.have_main.store(false);
    s.main_id = {};
}

void MACIBM_drain_thread_errors()
{
    // While an alert is open a second report would count as nested and end the program; the
    // queue keeps the workers' reports for the first frame after it closes.
    if (state().alert_running) return;
    drain(MACIBM_error_queue(), true);
    drain(MACIBM_fatal_queue(), true);
}

void MACIBM_log_thread_errors()
{
    drain(MACIBM_error_queue(), false);
    drain(MACIBM_fatal_queue(), false);
}

const macibm_dialog_row* MACIBM_find_dialog(int id)
{
    for (const macibm_dialog_row& row : k_dialogs)
        if (row.id == id) return &row;
    return nullptr;
}

void MACIBM_dialog_origin(int window_width, int window_height, float scale, float dialog_width, float dialog_height,
                          float& x, float& y)
{
    float w = static_cast<float>(window_width);
    const float h = static_cast<float>(window_height);
    if (2 * h < w && w < 3 * h) w /= 2;
    // Half away from zero, then whole layout units.
    x = std::trunc(std::round((w - scale * dialog_width) / 2) / scale);
    y = std::trunc(std::round((h - scale * dialog_height) / 2) / scale);
    if (x < 0) x = 0;
    if (y < 0) y = 0;
}
