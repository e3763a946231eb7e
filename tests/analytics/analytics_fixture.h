#pragma once
// What the analytics tests stand on: a stand-in collector on 127.0.0.1, the preference store in
// a temporary data folder, a fixed window and machine, the run loop pumped as frames would, and
// no proxy between the client and the collector.
#include "analytics/GA_environment.h"
#include "analytics/INS_analytics.h"
#include "core/files/UTL_prefs.h"
#include "core/sockets/UTL_http.h"
#include "core/thread/UTL_runloop.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_runtime.h"
#include "tests/support/test_support.h"
#include "tools/http_server/test_collector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace talvor_test {

// An 800 x 600 layout at scale 1.5 on a 1280 x 1024 monitor, English.
class fake_environment : public analytics_environment {
public:
    bool get_main_window_bounds(int& left, int& bottom, int& right, int& top) const override
    {
        left = 100, bottom = 50, right = 900, top = 650;
        return true;
    }
    float get_ui_scale() const override { return 1.5f; }
    bool get_screen_resolution(int& width, int& height) const override
    {
        width = 1280, height = 1024;
        return true;
    }
    int get_language() const override { return language; }
    std::string get_cpu_class() const override { return "Test CPU (8) - Speed: 3.2 GHz - Cores: 8"; }
    int get_ram_class() const override { return 16; }
    std::string get_gpu_class() const override { return "llvmpipe (LLVM 15.0.6, 256 bits)"; }
    std::string get_platform() const override { return "LIN6.1_64_64bit"; }

    int language = 0;
};

// Restores an environment variable when it goes.
class env_override {
public:
    env_override(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~env_override()
    {
        if (m_had) setenv(m_name, m_old.c_str(), 1);
        else unsetenv(m_name);
    }
private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

class analytics_fixture : public ::testing::Test {
protected:
    static constexpr const char* k_tracking_id = "UA-12345-6";
    static constexpr const char* k_form_type = "application/x-www-form-urlencoded";

    static void SetUpTestSuite()
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        UTL_runtime_build_platform_text();
        UTL_http_init();
        UTL_runloop_init();
    }

    void SetUp() override
    {
        g_send_analytics = 0;
        g_get_beta.store(false);
        GA_set_environment(&m_env);
        g_command_line.parse_text("--pref:_analytics_url=" + m_collector.url() +
                                  " --pref:_analytics_tracking_id=" + k_tracking_id);
    }

    void TearDown() override
    {
        INS_analytics_shut_down();
        // Completions still queued for deleted clients are freed here.
        pump_for(20);
        g_command_line.clear();
        GA_set_environment(nullptr);
        g_send_analytics = 0;
        g_get_beta.store(false);
    }

    // A fresh view of the global store in the temporary data folder, as the next run would load it.
    std::unique_ptr<sim_prefs> load_store() { return std::make_unique<sim_prefs>(sim_prefs::k_global_kind); }
    std::string prefs_file() const { return m_data.file("Talvor 11 Preferences.prf"); }

    // One frame's run-loop pass at a time until done() holds; false after the time-out.
    static bool pump_until(const std::function<bool()>& done, int timeout_ms = 15000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            UTL_runloop_run(15, 5000);
            if (done()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    static void pump_for(int ms)
    {
        pump_until([] { return false; }, ms);
    }
    static bool idle(const google_analytics_desktop& client)
    {
        return client.queued_hits() == 0 && !client.is_sending();
    }

    // The common part every hit begins with, for the fake environment.
    static std::string common_part(const std::string& cid, const std::string& app = "Talvor",
                                   const std::string& version = "Talvor%20Installer%204.12r1")
    {
        return std::string("v=1&tid=") + k_tracking_id + "&aip=1&an=" + app + "&av=" + version +
               "&vp=1200x900&ul=en&sr=1280x1024&cid=" + cid;
    }

    temp_dir m_data;
    env_override m_xdg{"XDG_DATA_HOME", m_data.path().c_str()};
    log_capture m_log;
    fake_environment m_env;
    test_collector m_collector;
};

}  // namespace talvor_test
