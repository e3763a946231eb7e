#pragma once
// The directory fetch: brings the network release's installation directory onto the machine
// without blocking the main thread. Created by a wizard step, polled once per frame with do_work
// until it reaches a final state, and destroyed when the step moves on.
#include "app/Installer-f/ins_tasks/INS_fetch_pace.h"
#include "core/types/UTL_err.h"

#include <cstdint>
#include <memory>
#include <string>

class UTL_http_request;
class UTL_installer_directory;
struct INS_engine_state;

// The lookup host of the server list: the preference "_lookup_host" (overridable as
// "--pref:_lookup_host=host:port"), else, also when empty, the setting's default.
std::string INS_get_lookup_host();

// INS_ERR_TAMPERED_DIRECTORY and a translated text naming how many records the directory
// refused and the first of them; 0 (and the text untouched) when it refused none.
UTL_err_code INS_directory_refusal(const UTL_installer_directory& dir, std::string& text);

class download_directory {
public:
    enum state_value {
        k_start = 0,
        k_fetching_server_list = 1,
        k_fetching_directory = 3,
        k_done = 4,
        k_failed = 5,
        k_installer_too_old = 6,  // the caller calls INS_show_installer_too_old
    };

    // engine: the state the fetch fills (its temporary folder, server list, current server and
    // directory), which outlives the fetch. use_betas: take the beta folder of the server list
    // instead of the final one. lookup_host: where the server list comes from ("host" or
    // "host:port").
    download_directory(INS_engine_state& engine, bool use_betas, std::string lookup_host = INS_get_lookup_host());
    // Deletes the requests still held, which cancels them and waits for their threads.
    ~download_directory();
    download_directory(const download_directory&) = delete;
    download_directory& operator=(const download_directory&) = delete;

    // One step; never waits.
    void do_work();
    // Percent: a quarter of the server list's share, then 25 plus three quarters of the
    // directory's; 0 in every other state.
    float progress() const;

    int state() const { return m_state; }
    bool is_final() const { return m_state >= k_done; }
    // The error code of state 5; in state 4 that of records the directory refused (its other
    // records were read): INS_ERR_TAMPERED_DIRECTORY, or 0 when none was refused.
    UTL_err_code error() const { return m_error; }
    // The translated text of error(), naming what was wrong with a file that was read.
    std::string error_text() const;
    // The address whose request failed (state 5); "" when no request did.
    const std::string& failed_url() const { return m_failed_url; }
    // How long a fetch whose servers keep turning it away goes on (INS_give_up_clock): the run's
    // give-up time (seconds) when nobody watches it, else, at 0 or less, a minute. Counted from the
    // fetch's start or the server list's arrival, and one wait a server asked for is waited out past
    // it; then the fetch fails with INS_ERR_NO_PROGRESS, saying what the server answered. The
    // constructor takes the installer's run step's (INS_run_give_up_seconds).
    void set_give_up_seconds(double seconds) { m_give_up_seconds = seconds; }
    // While a refused request waits to be made again: whom it waits for and how long, translated;
    // "" otherwise.
    std::string waiting_text() const;

private:
    void start_server_list();
    void ask_for_server_list();
    // The directory at the address the server list names.
    void ask_for_directory();
    // Asks for the directory where the last fetch found it, before the server list names it.
    void start_early_directory();
    void poll_server_list();
    void start_directory();
    void poll_directory();
    // True once the request has succeeded; a failed one ends the fetch in state 5.
    bool take_finished(std::unique_ptr<UTL_http_request>& request, bool directory);
    // Reader result 0: true; 5: state 6; any other r: state 5 with 0x80000000 | r.
    bool reader_succeeded(int result);
    // The failed request's code becomes the error; codes of families 4 and 8 are logged.
    void request_failed(UTL_http_request& request, bool directory);
    // A refusal (503, 429) from a host that answered this run, or one that asks a wait
    // (Retry-After), is its pace, not its failure: the request is made again when the pace of the
    // server allows, until the give-up. True when it will be, or when the fetch gave up (state 5).
    bool paced_again(const UTL_http_request& request);
    // Fails the fetch (state 5) with the give-up's message once its refusals have lasted past it.
    void give_up(std::uint64_t now_usec);
    // Makes the refused request again once its pause is over: true when it did.
    bool ask_again(bool directory);
    // A request to url goes out now: the pace of its host counts it.
    void note_asked(const std::string& url);
    // The host (INS_host_key) answered a request of this run.
    bool answered_before(const std::string& host) const;

    INS_engine_state& m_engine;
    std::unique_ptr<UTL_http_request> m_server_list_request;
    std::unique_ptr<UTL_http_request> m_directory_request;
    std::unique_ptr<UTL_http_request> m_early_directory_request;
    std::string m_hinted_url;      // the remembered address, which an early request asks; "" for none
    std::string m_directory_url;   // as the server list names it
    std::string m_directory_file;  // where the taken request put "directory.txt"
    int m_state = k_start;
    UTL_err_code m_error = 0;
    std::string m_error_text;  // when the code's own text says too little
    std::string m_failed_url;
    bool m_use_betas = false;
    std::string m_lookup_host;
    // The pace of each host the fetch asks and its give-up (counted from the fetch's start, then
    // the server list's arrival); the last refusal, which the give-up's message tells.
    double m_give_up_seconds = 0;
    ins_fetch_pace m_pace;
    std::string m_refused_url;
    UTL_err_code m_refused_code = 0;
};
