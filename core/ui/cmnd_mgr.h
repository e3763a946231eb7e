#pragma once
// The command manager: the fixed table of seven commands with their paths, descriptions and
// default keys, and the begin / continue / end phases of a held command. Main thread only.
#include "core/ui/cmnd_handler.h"

#include <set>
#include <string>
#include <vector>

class xtim_class;

struct cmnd_table_entry {
    const char* name;  // enum name
    const char* path;
    const char* description;
    int type;
    int key;        // default key code, 0 for none
    int modifiers;  // default modifier flags: 1 Shift, 2 Alt, 4 Ctrl
};

enum {
    cmnd_nothing = 0,
    cmnd_quit = 1,
    cmnd_scrshot = 2,
    cmnd_menu = 3,
    cmnd_make_icons = 4,
    cmnd_make_single_icon = 5,
    cmnd_make_all_missing_icons = 6,
    cmnd_count = 7,
};

const cmnd_table_entry& cmnd_table_row(int index);

// Walks a listener set over a copy taken at the start; a listener removed during the walk is
// not told after its removal, one added is not told in this walk.
class gui_set_walker {
public:
    explicit gui_set_walker(const std::set<cmnd_handler*>& live);
    cmnd_handler* current() const { return m_at == m_copy.end() ? nullptr : *m_at; }
    void advance();

private:
    std::set<cmnd_handler*> m_copy;
    const std::set<cmnd_handler*>* m_live;
    std::set<cmnd_handler*>::const_iterator m_at;
};

class cmnd_mgr {
public:
    // The clock gives start times and frame times; null means the process-wide clock.
    explicit cmnd_mgr(const xtim_class* clock = nullptr);

    // The process-wide manager.
    static cmnd_mgr& get();

    int count() const { return static_cast<int>(m_paths.size()); }
    // Exact path, byte for byte; 0 when no command has it.
    int find_command(const std::string& path) const;
    std::string get_command_path(int index) const;
    // Translated; a "#n" marker (0 to 50) shares one translation. Empty for a bad index.
    std::string get_description(int index) const;
    bool is_dynamic(int index) const;
    // The translation of a description with its "#n" marker handled.
    static std::string translate_description(const std::string& text);
    // The next path components under the prefix, each once, in command order.
    void list_commands(const std::string& prefix, std::vector<std::string>& out) const;

    void set_command_handler(int index, cmnd_handler* handler);
    void add_listener(cmnd_handler* listener) { m_listeners.insert(listener); }
    void remove_listener(cmnd_handler* listener) { m_listeners.erase(listener); }

    // Begin and continue do nothing during a modal frame; end always runs.
    void begin_command(int index);
    void continue_command(int index);
    void end_command(int index);

    int hold_count(int index) const { return valid(index) ? m_hold_counts[index] : 0; }
    float start_time(int index) const { return valid(index) ? m_start_times[index] : 0; }
    // The latest repeat step: 1 to 4 frame times, growing over the second second of a hold.
    float repeat_step() const { return m_repeat_step; }

private:
    bool valid(int index) const { return index >= 0 && index < count(); }
    const xtim_class& clock() const;

    const xtim_class* m_clock;
    float m_repeat_step = 0;
    std::vector<std::string> m_names, m_paths, m_descriptions;
    std::vector<int> m_types;
    std::vector<cmnd_handler*> m_handlers;
    std::vector<int> m_hold_counts;
    std::vector<float> m_start_times;
    std::set<cmnd_handler*> m_listeners;
};
