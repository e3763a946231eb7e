#include "platform/QORVIS_shell.h"

#include "platform/QORVIS_box_text.h"
#include "platform/QORVIS_density.h"
#include "platform/QORVIS_identity.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_portal.h"

#include "core/types/UTL_log.h"
#include "core/types/UTL_string.h"

#include "platform/QORVIS_sdl.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// What the desktop services keep between calls. Main thread only.
struct desktop_state {
    int hide_count = 0;           // hides not yet matched by a show
    SDL_Cursor* arrow = nullptr;  // made on first use, kept to the end
    bool message_boxes_suppressed = false;
    std::vector<QORVIS_window*> popups;
    std::vector<pid_t> children;  // started programs not yet collected
    QORVIS_picker_wait_fn picker_wait = nullptr;
    void* picker_wait_user = nullptr;
};
desktop_state s_desktop;

// ---- Spawning without a shell ------------------------------------------------------------

std::vector<char*> argv_of(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// What a started program must not take over from this one: descriptors beyond the standard
// three (the log, files being written, sockets) and the ignored SIGPIPE, which a program
// expects at its default.
struct spawn_setup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    spawn_setup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        sigset_t defaults, mask;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigemptyset(&mask);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &mask);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~spawn_setup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    spawn_setup(const spawn_setup&) = delete;
    spawn_setup& operator=(const spawn_setup&) = delete;
    // The program leads a process group of its own, so that ending it ends whatever it started.
    void own_process_group()
    {
        short flags = 0;
        posix_spawnattr_getflags(&attributes, &flags);
        posix_spawnattr_setflags(&attributes, static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    // Call after any redirection of the standard descriptors.
    void close_the_rest() { posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1); }
};

struct run_result {
    bool started = false;
    bool ended = false;  // this program ended it (a stop, a quit, a wait given up)
    int exit_code = -1;  // -1: killed by a signal
    std::string output;
    std::string errors;  // its standard error
};

bool spawn_detached(std::vector<std::string> args, bool search_path)
{
    std::vector<char*> argv = argv_of(args);
    pid_t pid = 0;
    spawn_setup setup;
    setup.close_the_rest();
    int rc = search_path ? posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ)
                         : posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    if (rc != 0) {
        UTL_log(UTL_LOG_ERROR, "QORVIS", "Could not start %s: %s", argv[0], std::strerror(rc));
        return false;
    }
    s_desktop.children.push_back(pid);
    return true;
}

// Blanks separate parameters; double quotes group blanks into one.
std::vector<std::string> split_parameters(const char* text)
{
    std::vector<std::string> out;
    if (!text) return out;
    std::string cur;
    bool quoted = false, have = false;
    for (const char* p = text; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            have = true;
        } else if ((*p == ' ' || *p == '\t') && !quoted) {
            if (have) out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += *p;
            have = true;
        }
    }
    if (have) out.push_back(cur);
    return out;
}

// ---- Message box helpers ------------------------------------------------------------------

// A helper program that shows a box: its arguments, and the text it reads on its standard input
// (empty: none). The text is never an option of its own.
struct box_helper {
    std::vector<std::string> args;
    std::string input;
};

// What xmessage is given: its font draws ISO 8859-1 alone, so the text in it, else the English
// text in it, else (no English known) the text as it is.
std::string fallback_box_text(const std::string& text, const std::string& english)
{
    if (std::optional<std::string> drawn = QORVIS_latin1_box_text(QORVIS_wrap_box_text(text))) return *drawn;
    if (std::optional<std::string> drawn = QORVIS_latin1_box_text(QORVIS_wrap_box_text(english));
        drawn && !english.empty())
        return *drawn;
    return QORVIS_wrap_box_text(text);
}

// The box carries the program's own name. zenity and kdialog answer Return and Escape by
// themselves; xmessage answers neither unless told: Return presses its one button, Escape closes.
// zenity and kdialog wrap a long line themselves; xmessage shows each line whole, as wide as it is,
// so its text comes wrapped.
std::vector<box_helper> box_helpers(const std::string& text, const std::string& english)
{
    const std::string& title = QORVIS_application_name();
    return {
        {{"zenity", "--info", "--no-markup", "--title=" + title, "--text=" + text}, ""},
        {{"kdialog", "--title", title, "--msgbox", text}, ""},
        {{"xmessage", "-title", title, "-center", "-buttons", "OK:0", "-default", "OK", "-xrm",
          "*baseTranslations: #override :<Key>Return: default-exit()\\n:<Key>Escape: exit(1)", "-file", "-"},
         fallback_box_text(text, english)},
    };
}

bool display_named()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

// Ends a helper that leads a process group of its own, and whatever it started: asked first, then
// killed.
void end_helper_group(pid_t pid)
{
    kill(-pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) != 0) return;
        usleep(20000);
    }
    kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Waits for the helper; a stop signal (SIGINT, SIGTERM, SIGHUP) ends it and the wait, so that no
// box outlives the program. Answers the helper's exit code, or -1 when it was ended or killed.
int wait_for_box(pid_t pid)
{
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR) return -1;
        if (QORVIS_stop_signal() != 0) break;
        usleep(20000);
    }
    // The helper leads a process group of its own: whatever it started goes with it.
    end_helper_group(pid);
    return -1;
}

// Starts the helper in a process group of its own and waits for it. False when it could not be
// started or could not show the box (it exited with the shell's codes for that, 126 and up).
bool run_box_helper(box_helper helper)
{
    std::vector<char*> argv = argv_of(helper.args);
    int input[2] = {-1, -1};
    if (!helper.input.empty() && pipe2(input, O_CLOEXEC) != 0) return false;
    pid_t pid = 0;
    int rc = 0;
    {
        spawn_setup setup;
        setup.own_process_group();
        if (input[0] >= 0) posix_spawn_file_actions_adddup2(&setup.actions, input[0], STDIN_FILENO);
        setup.close_the_rest();
        rc = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    }
    if (input[0] >= 0) close(input[0]);
    if (rc != 0) {
        if (input[1] >= 0) close(input[1]);
        return false;
    }
    if (input[1] >= 0) {
        // A box's text is short: it fits the pipe, so the write never waits on the helper.
        const std::string text = helper.input.substr(0, 4096);
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = write(input[1], text.data() + at, text.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        close(input[1]);
    }
    const int code = wait_for_box(pid);
    return code < 126;
}

// One output of a picker program: a non-blocking pipe read as it fills.
struct picker_stream {
    int fd = -1;
    std::string text;
    // Reads what is there; false once the pipe is closed (or broken).
    bool drain()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) text.append(buf, static_cast<size_t>(n));
            else if (n < 0 && errno == EINTR) continue;
            else return n < 0 && errno == EAGAIN;
        }
    }
};

// Runs a picker program found in PATH in a process group of its own and collects its standard
// output and standard error without blocking: between polls the wait hook runs (the caller's
// frames). A stop signal, a quit request or a hook that gives up ends the picker's group, which
// then counts as cancelled.
run_result run_picker(std::vector<std::string> args)
{
    run_result result;
    int out_fds[2], err_fds[2];
    if (pipe2(out_fds, O_CLOEXEC) != 0) return result;
    if (pipe2(err_fds, O_CLOEXEC) != 0) {
        close(out_fds[0]);
        close(out_fds[1]);
        return result;
    }
    std::vector<char*> argv = argv_of(args);
    pid_t pid = 0;
    int rc = 0;
    {
        spawn_setup setup;
        setup.own_process_group();
        posix_spawn_file_actions_adddup2(&setup.actions, out_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, err_fds[1], STDERR_FILENO);
        setup.close_the_rest();
        rc = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    }
    close(out_fds[1]);
    close(err_fds[1]);
    picker_stream streams[2] = {{out_fds[0], {}}, {err_fds[0], {}}};
    if (rc != 0) {
        for (picker_stream& s : streams) close(s.fd);
        return result;
    }
    result.started = true;
    bool open[2] = {true, true};
    for (picker_stream& s : streams) fcntl(s.fd, F_SETFL, fcntl(s.fd, F_GETFL) | O_NONBLOCK);
    for (;;) {
        for (int i = 0; i < 2; ++i)
            if (open[i]) open[i] = streams[i].drain();
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // What it wrote just before it ended is still in the pipes.
            for (int i = 0; i < 2; ++i)
                if (open[i]) streams[i].drain();
            if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
            break;
        }
        if ((done < 0 && errno != EINTR) || QORVIS_stop_signal() != 0 || QORVIS_quit_requested()) {
            if (done >= 0) end_helper_group(pid);
            result.ended = true;
            break;
        }
        if (s_desktop.picker_wait) {
            if (!s_desktop.picker_wait(s_desktop.picker_wait_user)) {
                end_helper_group(pid);
                result.ended = true;
                break;
            }
        } else {
            // A closed pipe would wake the poll at once: it is left out.
            pollfd wake[2] = {{open[0] ? streams[0].fd : -1, POLLIN, 0}, {open[1] ? streams[1].fd : -1, POLLIN, 0}};
            poll(wake, 2, 20);
        }
    }
    for (picker_stream& s : streams) close(s.fd);
    result.output = std::move(streams[0].text);
    result.errors = std::move(streams[1].text);
    return result;
}

// A picker that could not show itself (no display it can open, a broken installation) ends with a
// status other than 0 and says why on its standard error; a user's cancel ends the same way but
// silently. GTK's notes at message level ("Gtk-Message: ... mapped without a transient parent")
// come with any answer and are no error.
bool picker_failed(const run_result& run)
{
    if (!run.started || run.ended || run.exit_code == 0) return false;
    for (const std::string& line : STR_split_lines(run.errors))
        if (line.find_first_not_of(" \t\r") != std::string::npos && line.find("-Message:") == std::string::npos)
            return true;
    return false;
}

}  // namespace

// ---- Clipboard ---------------------------------------------------------------------------

int QORVIS_get_clipboard(void (*callback)(const char* text, void* user), void* user)
{
    if (!SDL_HasClipboardText()) return 0;
    char* text = SDL_GetClipboardText();
    if (!text) return 0;
    if (*text && callback) callback(text, user);
    SDL_free(text);
    return 1;
}

void QORVIS_set_clipboard(const char* text) { SDL_SetClipboardText(text ? text : ""); }

// ---- Cursors -----------------------------------------------------------------------------

SDL_Cursor* QORVIS_icon_from_rgba(int width, int height, int extra_bytes_per_row, const void* pixels, int hot_x,
                                  int hot_y)
{
    if (width <= 0 || height <= 0 || !pixels) return nullptr;
    const size_t row = static_cast<size_t>(width) * 4;
    const size_t pitch = row + static_cast<size_t>(std::max(extra_bytes_per_row, 0));
    std::vector<unsigned char> top_down;
    try {
        top_down.resize(row * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        std::printf("ERROR: Out of memory\n");
        return nullptr;
    }
    const unsigned char* src = static_cast<const unsigned char*>(pixels);
    for (int y = 0; y < height; ++y)
        std::memcpy(&top_down[row * static_cast<size_t>(y)], src + pitch * static_cast<size_t>(height - 1 - y), row);
    // The bytes are red, green, blue, alpha in memory, whatever the byte order.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(top_down.data(), width, height, 32, static_cast<int>(row),
                                                              SDL_PIXELFORMAT_RGBA32);
    SDL_Cursor* cursor = surface ? SDL_CreateColorCursor(surface, hot_x, hot_y) : nullptr;
    if (surface) SDL_FreeSurface(surface);
    if (!cursor) std::printf("Error in CreateIconIndirect()");
    return cursor;
}

void QORVIS_destroy_icon(SDL_Cursor* cursor)
{
    if (cursor) SDL_FreeCursor(cursor);
}

void QORVIS_hide_cursor()
{
    if (s_desktop.hide_count++ == 0) SDL_ShowCursor(SDL_DISABLE);
}

int QORVIS_show_cursor()
{
    // Only the last show makes it visible, so the count never drifts from what is on screen.
    if (s_desktop.hide_count > 0 && --s_desktop.hide_count == 0) SDL_ShowCursor(SDL_ENABLE);
    return s_desktop.hide_count;
}

bool QORVIS_cursor_visible() { return s_desktop.hide_count == 0; }

void QORVIS_set_arrow_cursor()
{
    SDL_Cursor*& arrow = s_desktop.arrow;
    if (!arrow) arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (arrow) SDL_SetCursor(arrow);
}

void QORVIS_set_cursor(SDL_Cursor* cursor)
{
    if (cursor) SDL_SetCursor(cursor);
    else QORVIS_set_arrow_cursor();
}

// ---- Message box -------------------------------------------------------------------------

void QORVIS_suppress_message_boxes(bool suppress) { s_desktop.message_boxes_suppressed = suppress; }
bool QORVIS_message_boxes_suppressed() { return s_desktop.message_boxes_suppressed; }

void QORVIS_message_box(const char* text, const char* english)
{
    const std::string message = text ? text : "";
    if (s_desktop.message_boxes_suppressed) {
        std::fprintf(stderr, "%s: %s\n", QORVIS_application_name().c_str(), message.c_str());
        return;
    }
    // Program tests read the box from a file instead of a screen nobody looks at.
    if (const char* record = std::getenv("TALVOR_MESSAGE_BOX_FILE"); record && *record) {
        if (FILE* f = std::fopen(record, "a")) {
            std::fprintf(f, "%s\n", message.c_str());
            std::fclose(f);
        }
        return;
    }
    std::fputs("\a", stderr);
    if (display_named())
        for (box_helper& helper : box_helpers(message, english ? english : ""))
            if (run_box_helper(std::move(helper))) return;
    std::fprintf(stderr, "%s: %s\n", QORVIS_application_name().c_str(), message.c_str());
}

// ---- Folder picker -----------------------------------------------------------------------

std::optional<std::string> QORVIS_pick_folder(const char* prompt, const char*, const char*, const char* start_folder)
{
    QORVIS_folder_pick pick = QORVIS_ask_for_folder(prompt ? prompt : "", start_folder ? start_folder : "");
    if (pick.outcome != QORVIS_folder_pick_outcome::picked) return std::nullopt;
    return pick.folder;
}

void QORVIS_set_picker_wait_hook(QORVIS_picker_wait_fn hook, void* user)
{
    s_desktop.picker_wait = hook;
    s_desktop.picker_wait_user = user;
}

QORVIS_folder_pick QORVIS_ask_for_folder(const std::string& prompt, const std::string& start_folder)
{
    std::string start = start_folder;
    if (!start.empty() && start.back() != '/') start += '/';

    const QORVIS_portal_answer portal = QORVIS_portal_pick_folder(prompt, start, s_desktop.picker_wait,
                                                                  s_desktop.picker_wait_user);
    if (portal.outcome == QORVIS_portal_outcome::cancelled) return {QORVIS_folder_pick_outcome::cancelled, {}};
    // The chosen folder is used byte for byte: ':' and '\' are ordinary in a name here, and a
    // name need not be UTF-8.
    if (portal.outcome == QORVIS_portal_outcome::picked) return {QORVIS_folder_pick_outcome::picked, portal.folder};

    // A folder that begins with "-" would reach the picker as one of its options.
    if (!start.empty() && start[0] == '-') start = "./" + start;

    std::vector<std::string> zenity = {"zenity", "--file-selection", "--directory", "--title=" + prompt};
    if (!start.empty()) zenity.push_back("--filename=" + start);
    const std::vector<std::string> kdialog = {"kdialog", "--title", prompt, "--getexistingdirectory",
                                              start.empty() ? std::string(".") : start};
    run_result run;
    for (std::vector<std::string> args : {zenity, kdialog}) {
        const std::string name = args[0];
        run = run_picker(std::move(args));
        if (!run.started) continue;
        if (!picker_failed(run)) break;
        // Not the user's answer: the next picker asks, and after the last the caller's own.
        std::string why = run.errors;
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
        UTL_log(UTL_LOG_WARNING, "QORVIS", "The folder picker %s could not run (status %d): %s", name.c_str(),
                run.exit_code, why.c_str());
        run = {};
    }
    if (!run.started) {
        UTL_log(UTL_LOG_WARNING, "QORVIS", "No folder picker could be started (desktop portal, zenity, kdialog)");
        return {};
    }
    if (run.exit_code != 0) return {QORVIS_folder_pick_outcome::cancelled, {}};
    std::string path = run.output;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (path.empty()) return {QORVIS_folder_pick_outcome::cancelled, {}};
    if (path.back() != '/') path += '/';
    return {QORVIS_folder_pick_outcome::picked, path};
}

// ---- Opening documents and pages ---------------------------------------------------------

bool QORVIS_shell_open(const char* file_or_url, const char* parameters)
{
    if (!file_or_url || !*file_or_url) return false;
    std::string target = file_or_url;
    struct stat st {};
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) &&
        access(target.c_str(), X_OK) == 0) {
        std::vector<std::string> args = {target};
        for (std::string& p : split_parameters(parameters)) args.push_back(std::move(p));
        return spawn_detached(std::move(args), false);
    }
    // A target that begins with "-" would reach the opener as one of its options.
    if (target[0] == '-') target = "./" + target;
    return spawn_detached({"xdg-open", target}, true);
}

bool QORVIS_open_url(const char* url) { return QORVIS_shell_open(url, nullptr); }

void QORVIS_reap_children()
{
    std::erase_if(s_desktop.children, [](pid_t pid) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

// ---- Scale, double click -----------------------------------------------------------------

float QORVIS_dpi_to_scale(float dpi)
{
    if (dpi <= 108) return 1.0f;
    if (dpi <= 132) return 1.25f;
    if (dpi <= 168) return 1.5f;
    return 2.0f;
}

float QORVIS_get_dpi_scale()
{
    const float dpi = QORVIS_desktop_dpi(QORVIS_read_density_sources());
    UTL_log(UTL_LOG_INFO, "QORVIS", "The desktop's density: %.0f dpi.", static_cast<double>(dpi));
    return QORVIS_dpi_to_scale(dpi);
}

float QORVIS_get_double_click_time()
{
    // The hint's variable of the environment is all a run without the window layer can have set.
    const char* ms = QORVIS_sdl_loaded() ? SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME)
                                         : std::getenv(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME);
    int value = ms ? std::atoi(ms) : 0;
    return value > 0 ? static_cast<float>(value) / 1000.0f : 0.5f;
}

// ---- Pop-up windows ----------------------------------------------------------------------

// Elsewhere mouse trails are switched off while a pop-up window shows and restored when the last
// one goes; this desktop has no such setting, so nothing is saved and nothing restored.

void QORVIS_update_popup_list(QORVIS_window* window, int style)
{
    std::vector<QORVIS_window*>& popups = s_desktop.popups;
    auto it = std::find(popups.begin(), popups.end(), window);
    if (it != popups.end() && style != 2) popups.erase(it);
    else if (it == popups.end() && style == 2) popups.push_back(window);
}

void QORVIS_forget_popup_window(QORVIS_window* window)
{
    std::vector<QORVIS_window*>& popups = s_desktop.popups;
    auto it = std::find(popups.begin(), popups.end(), window);
    if (it != popups.end()) popups.erase(it);
}

int QORVIS_popup_window_count() { return static_cast<int>(s_desktop.popups.size()); }
void QORVIS_save_mouse_trails() {}
void QORVIS_restore_mouse_trails() {}
