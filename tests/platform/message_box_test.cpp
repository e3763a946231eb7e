// The message box shown before any window, by the desktop's last resort (xmessage): a user at the
// keyboard dismisses it with Return or Escape, and it carries the program's name.
#include "platform/QORVIS_identity.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_shell.h"
#include "tests/platform/stub_path.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

TEST(message_box_keys, xmessage_answers_return_and_escape)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on a display";
    const std::string title = "Talvor Box Test " + std::to_string(getpid());
    QORVIS_set_identity(title, "");
    talvor_test::stub_path stubs;
    // xmessage alone: zenity and kdialog, which answer keys by themselves, are not reachable.
    const std::string dir = stubs.log_of("x").substr(0, stubs.log_of("x").size() - 6);
    ASSERT_EQ(symlink("/usr/bin/xmessage", (dir + "xmessage").c_str()), 0);
    const std::string path = std::getenv("PATH");
    setenv("PATH", dir.c_str(), 1);
    unsetenv("TALVOR_MESSAGE_BOX_FILE");
    QORVIS_suppress_message_boxes(false);
    // A box that does not answer (or is not found by its title) would hold the test for ever: the
    // stop signal, which ends any box, ends it, and the test fails.
    struct sigaction before[3]{};
    const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i) sigaction(signals[i], nullptr, &before[i]);
    QORVIS_install_stop_signals();
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        std::atomic<bool> answered{false}, stopped{false};
        std::thread user([&] {
            const std::string find = "PATH='" + path + "' xdotool search --name '^" + title + "$'";
            bool found = false;
            for (int i = 0; i < 300 && !found; ++i) {
                found = std::system((find + " >/dev/null 2>&1").c_str()) == 0;
                if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (found) (void)std::system((find + " windowfocus --sync key " + key + " >/dev/null 2>&1").c_str());
            for (int i = 0; i < 300 && !answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!answered) {
                stopped = true;
                kill(getpid(), SIGTERM);
            }
        });
        QORVIS_message_box("Press a key");
        answered = true;
        user.join();
        EXPECT_FALSE(stopped) << "no box titled \"" << title << "\" answered " << key;
        QORVIS_reset_quit_flag();
    }
    for (int i = 0; i < 3; ++i) sigaction(signals[i], &before[i], nullptr);
    QORVIS_suppress_message_boxes(true);
    setenv("PATH", path.c_str(), 1);
}
