#pragma once
// Runs the installer program as a child process in a sandbox of temporary folders.
#include "tools/sample_release/sample_release.h"
#include "tools/http_server/test_http_server.h"
#include "tests/support/nginx_server.h"
#include "tests/support/test_support.h"

#include <map>
#include <memory>

#include <string>
#include <sys/types.h>
#include <vector>

namespace talvor_app_test {

// A home, a data folder and a log path of the child's own; the display is passed on only
// when asked for.
struct program_sandbox {
    talvor_test::temp_dir root;
    std::string log_path() const { return root.file("log.txt"); }
    std::string output_path() const { return root.file("output.txt"); }
    std::string data_folder() const { return root.str() + "data/"; }
    std::string config_folder() const { return root.str() + "config/"; }
    std::string installer_prefs_path() const { return config_folder() + "talvor/Talvor Installer.prf"; }
    std::vector<std::string> environment(bool with_display) const;
};

struct run_result {
    int status = -1;     // exit status; -1 when killed or not started
    std::string output;  // standard output and error
    std::string log;
};

// Relative path -> bytes of every file under the folder.
std::map<std::string, std::string> files_under(const std::string& folder);

// Starts the program with the arguments; its output goes to the sandbox's output file.
pid_t start_program(const program_sandbox& box, const std::vector<std::string>& args,
                    const std::vector<std::string>& env);
// The same for a copy of the program elsewhere (argv[0] is that path).
pid_t start_program_at(const std::string& path, const program_sandbox& box, const std::vector<std::string>& args,
                       const std::vector<std::string>& env);
// Waits up to timeout_seconds, then kills it. Collects the output and the log.
run_result wait_program(const program_sandbox& box, pid_t pid, int timeout_seconds);
run_result run_program(const program_sandbox& box, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, int timeout_seconds = 180);

// An X server of the test's own, which the test can take away under the program.
class own_x_server {
public:
    // extra: further Xvfb options ("-extension", "GLX" starts it without GL).
    explicit own_x_server(const std::vector<std::string>& extra = {});
    ~own_x_server();
    own_x_server(const own_x_server&) = delete;
    own_x_server& operator=(const own_x_server&) = delete;
    bool running() const { return m_pid > 0; }
    // The sandbox's environment with this server as the display.
    std::vector<std::string> environment(const program_sandbox& box) const;
    // Kills the server at once, as a display that goes away does, and waits for it.
    void kill_now();

private:
    pid_t m_pid = -1;
    std::string m_display;  // ":N"
};

// True when the text appears in the log within the seconds given.
bool wait_for_log(const program_sandbox& box, const std::string& text, int timeout_seconds);
// The same for the file at the path (a log the run chose itself).
bool wait_for_file_text(const std::string& path, const std::string& text, int timeout_seconds);

// The English text as the program shows it in the language of the code ("de"), its first
// placeholder filled with fill; empty when that language has no translation of it.
std::string translated_text(const std::string& code, const std::string& english, const std::string& fill = "");

// The built-in sample release served by the local test server.
struct served_release {
    served_release();
    // These files instead of the demo release's.
    explicit served_release(std::vector<talvor_sample::sample_file> release_files);
    // Served by Debian's nginx with the site's limits instead: the server list, the directory and
    // the units all come from that one host.
    explicit served_release(const talvor_test::nginx_server::site& limits);
    talvor_test::temp_dir folder;
    std::unique_ptr<talvor_test::test_http_server> server;  // null when nginx serves
    std::unique_ptr<talvor_test::nginx_server> nginx;
    std::vector<talvor_sample::sample_file> files;
    std::string host() const { return server ? server->host() : nginx->host(0); }
    std::string lookup_option() const { return "--pref:_lookup_host=" + host(); }
    // Path -> bytes of every file that an installation for the platform holds (3 "LIN", the
    // installer's own, by default).
    std::map<std::string, std::string> expected_installation(int platform = 3) const;
};

}  // namespace talvor_app_test
