// The folder picker asks the desktop portal first: a private session bus with a stand-in portal
// on it answers as the real one does (a request object, then its Response signal).
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_portal.h"
#include "platform/QORVIS_shell.h"
#include "tests/platform/stub_path.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <dbus/dbus.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. It hands the test's environment on to the daemon.
extern char** environ;

namespace {

using talvor_test::read_file;
using talvor_test::stub_path;
using talvor_test::temp_dir;
using talvor_test::write_file;

// A session bus of the test's own: no service files, so nothing is ever started on it.
class private_bus {
public:
    // Starts dbus-daemon with its standard output on a pipe and reads back the address it prints.
    // A failure along the way leaves the address empty, which the tests assert on before they go
    // further.
    private_bus()
    {
        const std::string config = m_dir.file("bus.conf");
        write_file(config,
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                       m_dir.path().string() +
                       "</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/><allow "
                       "receive_sender=\"*\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n");
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child the write end becomes descriptor 1, the one --print-address=1 writes to.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string config_arg = "--config-file=" + config;
        // --nofork keeps the daemon in the spawned process, so m_pid is the process the destructor
        // has to stop.
        char* argv[] = {const_cast<char*>("dbus-daemon"), config_arg.data(), const_cast<char*>("--nofork"),
                        const_cast<char*>("--print-address=1"), nullptr};
        // A failed spawn leaves the pid unspecified; -1 keeps the destructor from signalling some
        // other process.
        if (posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its own write end, or a daemon that died without printing would
        // never give end of file and the read below would block for ever.
        close(out[1]);
        FILE* from = fdopen(out[0], "r");
        char line[512] = {};
        if (from && std::fgets(line, sizeof line, from)) m_address = line;
        if (from) std::fclose(from);
        while (!m_address.empty() && m_address.back() == '\n') m_address.pop_back();
    }
    ~private_bus()
    {
        // kill treats 0 and negative ids as process groups, so only a real pid may go on. The wait
        // reaps the child before m_dir, destroyed after this body, goes away.
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    const std::string& address() const { return m_address; }

private:
    temp_dir m_dir;
    pid_t m_pid = -1;
    std::string m_address;
};

// Answers OpenFile as the desktop portal does, with the response and URI the test sets; a held
// chooser never answers, as one whose window the user lost. Notes the requests asked to close.
class stand_in_portal {
public:
    stand_in_portal(const std::string& address, unsigned response, std::string uri, bool held = false)
        : m_response(response), m_uri(std::move(uri)), m_held(held)
    {
        DBusError error;
        dbus_error_init(&error);
        // A private connection is not shared with other users of libdbus in this process, so this
        // class may close it itself.
        m_bus = dbus_connection_open_private(address.c_str(), &error);
        // The name is requested before the constructor returns, so a picker started next finds the
        // portal already there. DO_NOT_QUEUE makes the request fail at once instead of waiting
        // behind another owner.
        if (m_bus && dbus_bus_register(m_bus, &error))
            dbus_bus_request_name(m_bus, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
        dbus_error_free(&error);
        m_thread = std::thread([this] { serve(); });
    }
    ~stand_in_portal()
    {
        // Flag, join, then close: the serving thread uses the connection until the join returns.
        // It wakes at least every 20 ms to see the flag.
        m_stop = true;
        m_thread.join();
        if (m_bus) {
            dbus_connection_close(m_bus);
            dbus_connection_unref(m_bus);
        }
    }
    // What the last OpenFile asked: its title, whether for a folder, and the start folder.
    std::string asked()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_asked;
    }
    // The request the chooser answers on, and the requests asked to close.
    std::string request()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_request;
    }
    std::vector<std::string> closed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed;
    }

private:
    void serve()
    {
        // With no connection the loop ends at once and the destructor still has a thread to join.
        // One read can bring in several messages, so the inner loop empties the queue before
        // waiting again.
        while (!m_stop && m_bus && dbus_connection_read_write(m_bus, 20)) {
            while (DBusMessage* message = dbus_connection_pop_message(m_bus)) {
                if (dbus_message_is_method_call(message, "org.freedesktop.portal.FileChooser", "OpenFile"))
                    answer(message);
                if (dbus_message_is_method_call(message, "org.freedesktop.portal.Request", "Close")) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // Close is called on the request's own object, so the path tells which chooser
                    // was meant.
                    m_closed.push_back(dbus_message_get_path(message) ? dbus_message_get_path(message) : "");
                }
                dbus_message_unref(message);
            }
        }
    }

    // Reads the parent window, the title and the options, replies with the path of a request
    // object and then, unless held, emits Response from that path. Replying first matters, since
    // the caller learns from the reply which request it is waiting on.
    void answer(DBusMessage* call)
    {
        DBusMessageIter args, dict;
        dbus_message_iter_init(call, &args);
        const char* parent = nullptr;
        const char* title = nullptr;
        dbus_message_iter_get_basic(&args, &parent);
        dbus_message_iter_next(&args);
        dbus_message_iter_get_basic(&args, &title);
        dbus_message_iter_next(&args);
        std::string token, asked = std::string("title=") + title;
        // The options are an array of dictionary entries, each a key and a variant. The walk stops
        // when the iterator no longer stands on an entry.
        for (dbus_message_iter_recurse(&args, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
             dbus_message_iter_next(&dict)) {
            DBusMessageIter entry, value;
            dbus_message_iter_recurse(&dict, &entry);
            const char* key = nullptr;
            dbus_message_iter_get_basic(&entry, &key);
            dbus_message_iter_next(&entry);
            // The value is wrapped in a variant, so it takes one more step inwards before it can
            // be read.
            dbus_message_iter_recurse(&entry, &value);
            const std::string name = key;
            if (name == "handle_token") {
                const char* text = nullptr;
                dbus_message_iter_get_basic(&value, &text);
                token = text;
            } else if (name == "directory") {
                dbus_bool_t on = FALSE;
                dbus_message_iter_get_basic(&value, &on);
                asked += on ? " directory" : " files";
            } else if (name == "current_folder") {
                DBusMessageIter bytes;
                dbus_message_iter_recurse(&value, &bytes);
                const char* data = nullptr;
                int size = 0;
                // The folder comes as bytes with a closing null, which is dropped:
                // "/home/u/start/" arrives as 15 bytes and 14 are kept. An empty array gives an
                // empty string rather than a negative length.
                dbus_message_iter_get_fixed_array(&bytes, &data, &size);
                asked += " from=" + std::string(data, size > 0 ? size - 1 : 0);
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_asked = asked;
        }
        // Builds the path by the portal's convention: the leading colon of the sender's unique
        // name is skipped and dots become underscores, so ":1.42" with token "t" ends in "1_42/t".
        // The caller can work out the same path in advance and listen on it before asking.
        std::string sender = dbus_message_get_sender(call) + 1;
        for (char& c : sender)
            if (c == '.') c = '_';
        const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
        DBusMessage* reply = dbus_message_new_method_return(call);
        const char* path_text = path.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path_text, DBUS_TYPE_INVALID);
        dbus_connection_send(m_bus, reply, nullptr);
        // libdbus holds its own reference to a message waiting to be sent, so this one can be
        // dropped straight away.
        dbus_message_unref(reply);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_request = path;
        }
        if (m_held) {
            // Sends the reply out and leaves the request open, with no Response to follow.
            dbus_connection_flush(m_bus);
            return;
        }

        DBusMessage* signal = dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
        // The body is a number and a dictionary with the single entry "uris", a variant holding an
        // array of strings. Each container opens inside the one before, so they have to be closed
        // in the reverse order.
        DBusMessageIter out, results, entry, variant, uris;
        dbus_message_iter_init_append(signal, &out);
        dbus_uint32_t response = m_response;
        dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &response);
        dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &results);
        dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* key = "uris";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
        const char* uri = m_uri.c_str();
        // With no URI set the array stays empty, as in the cancelled and failed rows.
        if (!m_uri.empty()) dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &uri);
        dbus_message_iter_close_container(&variant, &uris);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&results, &entry);
        dbus_message_iter_close_container(&out, &results);
        dbus_connection_send(m_bus, signal, nullptr);
        dbus_connection_flush(m_bus);
        dbus_message_unref(signal);
    }

    DBusConnection* m_bus = nullptr;
    unsigned m_response;
    std::string m_uri;
    bool m_held;
    std::atomic<bool> m_stop{false};
    // Guards the three records below it, which the serving thread writes and the test reads. The
    // response, URI and held flag are set before the thread starts and do not change.
    std::mutex m_mutex;
    std::string m_asked;
    std::string m_request;
    std::vector<std::string> m_closed;
    std::thread m_thread;
};

TEST(portal_picker, answers_before_the_picker_programs_and_falls_back_only_when_it_cannot)
{
    private_bus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    struct row {
        const char* what;
        bool portal;
        // 0 is a choice, 1 a cancel and 2 a failure. A cancel is final, while a failure, or a
        // choice that is no local folder, passes the question on to zenity.
        unsigned response;
        const char* uri;
        const char* folder;  // nullptr: nothing chosen
        bool zenity_runs;
    } rows[] = {
        {"picked", true, 0, "file:///tmp/a%20b/Talvor%2011", "/tmp/a b/Talvor 11/", false},
        {"cancelled in the chooser", true, 1, "", nullptr, false},
        {"the portal failed", true, 2, "", "/tmp/z/", true},
        {"a URI that is no local folder", true, 0, "sftp://host/x", "/tmp/z/", true},
        {"no portal on the bus", false, 0, "", "/tmp/z/", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        stub_path stubs;
        std::string zenity_log = stubs.add("zenity", "printf '/tmp/z\\n'");
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        // Lives for one row, so its name is off the bus before the next row starts; the last row
        // depends on that to find no portal.
        std::unique_ptr<stand_in_portal> portal;
        if (r.portal) portal = std::make_unique<stand_in_portal>(bus.address(), r.response, r.uri);
        std::optional<std::string> folder = QORVIS_pick_folder("Find It", "", "", "/home/u/start");
        if (r.folder) {
            ASSERT_TRUE(folder);
            EXPECT_EQ(*folder, r.folder);
        } else {
            EXPECT_FALSE(folder);
        }
        // The stub's log exists only if the program was run, so this tells whether the fallback
        // was taken, whatever the answer.
        EXPECT_EQ(access(zenity_log.c_str(), F_OK) == 0, r.zenity_runs);
        if (portal) {
            // The start folder was passed without a closing slash and reaches the portal with one.
            EXPECT_EQ(portal->asked(), "title=Find It directory from=/home/u/start/");
        }
    }
}

// A chooser whose window the user lost: the caller gives up waiting, the chooser is asked to close
// and the question ends as cancelled, with no picker program tried after it.
TEST(portal_picker, a_wait_that_gives_up_closes_the_chooser)
{
    private_bus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    stub_path stubs;
    const std::string zenity_log = stubs.add("zenity", "printf '/tmp/z\\n'");
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    // Held, so the response and URI given here are never sent.
    stand_in_portal portal(bus.address(), 0, "file:///tmp/late", true);
    int polls = 0;
    QORVIS_set_picker_wait_hook(
        [](void* user) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // A wait that went on regardless ends here, through the quit request, and fails below.
            if (++*static_cast<int*>(user) >= 200) QORVIS_request_quit();
            // True means keep waiting. The 20th call returns false, so a count of exactly 20
            // afterwards shows that the wait ended there and did not poll again.
            return *static_cast<int*>(user) < 20;
        },
        &polls);
    const QORVIS_folder_pick pick = QORVIS_ask_for_folder("Find It", "/tmp");
    // The hook points at the local counter, so it is removed before the counter goes out of scope.
    // The quit flag is cleared in case the fallback above had set it.
    QORVIS_set_picker_wait_hook(nullptr, nullptr);
    QORVIS_reset_quit_flag();
    EXPECT_EQ(pick.outcome, QORVIS_folder_pick_outcome::cancelled);
    EXPECT_EQ(polls, 20);
    EXPECT_NE(access(zenity_log.c_str(), F_OK), 0);
    const std::string request = portal.request();
    ASSERT_FALSE(request.empty());
    const auto until = std::chrono::steady_clock::now() + talvor_test::k_prompt_limit;
    // The close request travels over the bus to another thread and may arrive after the picker has
    // returned, hence a wait with a limit. Comparing the whole list then demands one close, for
    // this request.
    while (portal.closed().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(portal.closed(), std::vector<std::string>{request});
}

TEST(portal_picker, no_session_bus_is_no_portal)
{
    const char* old_runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied because changing the environment may invalidate what getenv returned; afterwards the
    // old pointer only tells whether the variable was set.
    std::string saved = old_runtime ? old_runtime : "";
    const char* old_bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string saved_bus = old_bus ? old_bus : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    temp_dir runtime;  // holds no "bus"
    // Without an address variable, the session bus may still be found as "bus" in the runtime
    // directory, so that is pointed at an empty one.
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    EXPECT_EQ(QORVIS_portal_pick_folder("Pick", "").outcome, QORVIS_portal_outcome::unavailable);
    if (old_runtime) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    if (!saved_bus.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus.c_str(), 1);
}

TEST(portal_picker, file_uris_become_local_paths)
{
    // An empty path means the URI was refused: another host, another scheme or an encoded null
    // byte. A percent sign without two hex digits after it is kept as it stands, so "100%" comes
    // through unchanged.
    struct row {
        const char* uri;
        const char* path;
    } rows[] = {
        {"file:///tmp/a%20b", "/tmp/a b"},
        {"file://localhost/srv/x", "/srv/x"},
        {"file:///caf%C3%A9/", "/caf\xC3\xA9/"},
        {"file://other-host/x", ""},
        {"https://example.invalid/x", ""},
        {"file:///a%00b", ""},
        {"file:///100%", "/100%"},
    };
    for (const row& r : rows) EXPECT_EQ(QORVIS_path_from_file_uri(r.uri), r.path) << r.uri;
}

}  // namespace
