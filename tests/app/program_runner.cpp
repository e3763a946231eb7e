/*
 * Runs the installer as a child process for tests and gathers what it leaves behind. A sandbox
 * supplies the environment, a start function spawns the child with its output sent to a file, and
 * the wait step reaps it and reads that file and the log into one result. Tests that must act
 * while the child is alive start it, poll the log for a line, then signal and wait; the others do
 * it in one call. The rest provides what such a run needs around it: a private X display, a served
 * sample release, and the translated text a message should show.
 */
#include "tests/app/program_runner.h"

#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace talvor_app_test {

std::vector<std::string> program_sandbox::environment(bool with_display) const
{
    // The list is built from nothing instead of copied from the test process, so a developer's own
    // home, language or PATH can't leak into the child.
    std::vector<std::string> env = {"HOME=" + root.str() + "home", "XDG_DATA_HOME=" + data_folder(),
                                    "XDG_CONFIG_HOME=" + config_folder(), "TMPDIR=" + root.str(), "PATH=/usr/bin:/bin",
                                    "LANG=C.UTF-8",
                                    // The GL driver keeps allocations until the process ends.
                                    "ASAN_OPTIONS=detect_leaks=0"};
    std::filesystem::create_directories(root.str() + "home");
    if (with_display) {
        // A variable that is unset here is left out, not passed on as an empty string.
        for (const char* name : {"DISPLAY", "XAUTHORITY", "LIBGL_ALWAYS_SOFTWARE"})
            if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    return env;
}

std::map<std::string, std::string> files_under(const std::string& folder)
{
    std::map<std::string, std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            found[std::filesystem::relative(e.path(), folder).generic_string()] = talvor_test::read_file(e.path());
    return found;
}

pid_t start_program(const program_sandbox& box, const std::vector<std::string>& args,
                    const std::vector<std::string>& env)
{
    return start_program_at(TALVOR_INSTALLER_PATH, box, args, env);
}

// The strings in argv_text and env_text own the bytes that argv and envp point into, so neither
// vector may change once the pointers are taken. Returns -1 when the spawn fails, which
// wait_program accepts.
pid_t start_program_at(const std::string& path, const program_sandbox& box, const std::vector<std::string>& args,
                       const std::vector<std::string>& env)
{
    std::vector<std::string> argv_text = {path};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = env;
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = box.output_path();
    // Descriptor 1 is opened first and then duplicated onto 2, so both streams share one file
    // offset and can't overwrite each other. O_TRUNC means a second start in the same sandbox
    // discards the first run's output.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Status stays -1 for a pid that never started, a child ended by a signal and a timeout. The files
// are read in all of these cases, so a failing test can still print them.
run_result wait_program(const program_sandbox& box, pid_t pid, int timeout_seconds)
{
    run_result r;
    if (pid > 0) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done == 0) {
            kill(pid, SIGKILL);
            // The blocking wait after SIGKILL reaps the child, so no zombie is left and its files
            // are no longer being written when they are read below.
            waitpid(pid, &status, 0);
        } else if (done == pid && WIFEXITED(status)) {
            r.status = WEXITSTATUS(status);
        }
    }
    if (std::filesystem::exists(box.output_path())) r.output = talvor_test::read_file(box.output_path());
    if (std::filesystem::exists(box.log_path())) r.log = talvor_test::read_file(box.log_path());
    return r;
}

run_result run_program(const program_sandbox& box, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, int timeout_seconds)
{
    return wait_program(box, start_program(box, args, env), timeout_seconds);
}

own_x_server::own_x_server(const std::vector<std::string>& extra)
{
    // The server names its free display number on a pipe.
    int fds[2];
    // Both ends close on exec; only the copy made as descriptor 3 reaches the server, matching its
    // "-displayfd 3".
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", "3",  "-screen", "0",
                                     "1280x1024x24",  "-nolisten",  "tcp"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a server that dies early gives end of file on the read
    // instead of holding the loop until poll times out.
    close(fds[1]);
    std::string number;
    // Digits are gathered up to the newline, with up to 30 seconds for each byte: "99\n" gives the
    // display ":99".
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (pid > 0 && poll(&p, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (pid > 0 && number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    m_pid = pid;
    m_display = ":" + number;
}

own_x_server::~own_x_server() { kill_now(); }

void own_x_server::kill_now()
{
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    // Forgetting the id makes a second call, such as the destructor's after a test's own, do
    // nothing instead of signalling a process that has since taken the id.
    m_pid = -1;
}

std::vector<std::string> own_x_server::environment(const program_sandbox& box) const
{
    // Asking for no display keeps the inherited DISPLAY out of the list, so the entry added below
    // is the only one.
    std::vector<std::string> env = box.environment(false);
    env.push_back("DISPLAY=" + m_display);
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    return env;
}

bool wait_for_log(const program_sandbox& box, const std::string& text, int timeout_seconds)
{
    return wait_for_file_text(box.log_path(), text, timeout_seconds);
}

bool wait_for_file_text(const std::string& path, const std::string& text, int timeout_seconds)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (std::chrono::steady_clock::now() < limit) {
        if (std::filesystem::exists(path) && talvor_test::read_file(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

namespace {

void build_sample_release(const std::string& folder, const std::string& host,
                          const std::vector<talvor_sample::sample_file>& files)
{
    talvor_sample::release_options options;
    options.output_folder = folder;
    options.host = host;
    options.make_discs = false;
    std::string error;
    if (!talvor_sample::sample_release_build(options, files, files, nullptr, &error))
        throw std::runtime_error("sample release: " + error);
}

}  // namespace

served_release::served_release() : served_release(talvor_sample::sample_release_demo_files(false)) {}

served_release::served_release(std::vector<talvor_sample::sample_file> release_files)
    : server(std::make_unique<talvor_test::test_http_server>(folder.str())), files(std::move(release_files))
{
    // The release is built with the server's host in its options, so the server must exist first;
    // folder is declared before it and is ready for both.
    build_sample_release(folder.str(), host(), files);
}

served_release::served_release(const talvor_test::nginx_server::site& limits)
    : nginx(std::make_unique<talvor_test::nginx_server>(folder.str(),
                                                        std::vector<talvor_test::nginx_server::site>{limits})),
      files(talvor_sample::sample_release_demo_files(false))
{
    // nginx reads the files when asked for them: the release may follow its start.
    build_sample_release(folder.str(), host(), files);
}

std::map<std::string, std::string> served_release::expected_installation(int target_platform) const
{
    std::map<std::string, std::string> expected;
    for (const talvor_sample::sample_file& f : files) {
        // The low two bits of flags choose the platform, and 0 suits every one. For target 3,
        // flags 3 and 4 are included (4 & 3 is 0) while flags 1 is not.
        const int platform = f.flags & 3;
        if (!f.gone && (platform == 0 || platform == target_platform)) expected[f.path] = f.bytes;
    }
    return expected;
}

std::string translated_text(const std::string& code, const std::string& english, const std::string& fill)
{
    int language = -1;
    // The search starts at 1, so the code of language 0, like an unknown code, gives an empty
    // result.
    for (int i = 1; i < TRN_language_count; ++i)
        if (TRN_language_code(i) == code) language = i;
    if (language < 0) return {};
    TRN_load_language(language);
    const std::string text = TRN_translate(english);
    // The loaded language is shared state, so English is put back before any return that follows.
    TRN_use_english();
    if (text == english) return {};
    const std::string* const params[] = {&fill};
    return TRN_fill_params(text, 1, params);
}

}  // namespace talvor_app_test
