// The directory fetch state machine.
#include "app/Installer-f/utils/download_directory.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/sockets/UTL_http.h"
#include "core/installer/UTL_installer.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_settings.h"
#include "core/installer/INS_engine_state.h"
#include "app/Installer-f/ins_tasks/INS_host_connections.h"
#include "app/Installer-f/ins_tasks/INS_readers.h"
#include "app/Installer-f/utils/INS_answer_texts.h"
#include "app/Installer-f/utils/INS_directory_hint.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "translation/TRN_translate.h"

#include <algorithm>

std::string INS_get_lookup_host()
{
    std::string host = UTL_get_setting("_lookup_host");
    return host.empty() ? std::string(UTL_find_setting("_lookup_host")->default_value) : host;
}

namespace {

// Reader results other than 0 and 5 become family-8 codes.
constexpr UTL_err_code reader_error(int result)
{
    return 0x80000000u | (static_cast<UTL_err_code>(result) & 0x0FFFFFFFu);
}

float clamp_percent(float percent) { return std::clamp(percent, 0.0f, 100.0f); }

// A fetch that someone watches, whose servers turn it away, gives up after this long (and one wait
// asked): the person can go back and try again.
constexpr double k_watched_give_up_seconds = 60;

// The folder of the directory asked for before the server list came: a file of its own, so that
// it is never read unless the server list confirms its address.
constexpr const char* k_early_folder = "early/";

// Why a directory that was downloaded whole could not be read.
std::string directory_problem_text(int problem)
{
    switch (problem) {
    case INS_DIR_TOO_LARGE: return TRN_translate("The directory from the server is too large to be read.");
    case INS_DIR_NO_FILE_RECORD: return TRN_translate("The directory from the server lists no file.");
    default: return TRN_translate("The directory from the server is empty or could not be read.");
    }
}

}  // namespace

UTL_err_code INS_directory_refusal(const UTL_installer_directory& dir, std::string& text)
{
    if (dir.m_refused_records == 0) return 0;
    const int refused = dir.m_refused_records;
    text = TRN_format1(
        dir.m_mode == INS_MODE_DISC
            ? TRN_translate_plural(refused,
                                   "The directory on the disc held %1:count% unsafe record, which was refused.",
                                   "The directory on the disc held %1:count% unsafe records, which were refused.")
            : TRN_translate_plural(refused,
                                   "The directory from the server held %1:count% unsafe record, which was refused.",
                                   "The directory from the server held %1:count% unsafe records, which were refused."),
        std::to_string(refused));
    std::string first;
    switch (dir.m_first_refusal) {
    case INS_REFUSED_NUMBER: first = TRN_translate("The first, \"%1:path%\", has a malformed number."); break;
    case INS_REFUSED_CHECKSUM: first = TRN_translate("The first, \"%1:path%\", has a malformed checksum."); break;
    default: first = TRN_translate("The first, \"%1:path%\", has a path outside the installation folder."); break;
    }
    text += ' ';
    text += TRN_format1(first, dir.m_first_refused_path);
    return INS_ERR_TAMPERED_DIRECTORY;
}

download_directory::download_directory(INS_engine_state& engine, bool use_betas, std::string lookup_host)
    : m_engine(engine), m_use_betas(use_betas), m_lookup_host(std::move(lookup_host)),
      m_give_up_seconds(INS_run_give_up_seconds())
{
}

download_directory::~download_directory() = default;

void download_directory::do_work()
{
    switch (m_state) {
    case k_start: start_server_list(); break;
    case k_fetching_server_list: poll_server_list(); break;
    case k_fetching_directory: poll_directory(); break;
    default: break;
    }
}

std::string download_directory::error_text() const
{
    return m_error_text.empty() ? FILE_get_error_text(m_error) : m_error_text;
}

float download_directory::progress() const
{
    if (m_state == k_fetching_server_list && m_server_list_request)
        return clamp_percent(m_server_list_request->get_percent_done()) / 4.0f;
    if (m_state == k_fetching_directory && m_directory_request) {
        const float percent = m_directory_request->get_percent_done();
        return percent < 0 ? 25.0f : 25.0f + 0.75f * clamp_percent(percent);
    }
    return 0;
}

void download_directory::start_server_list()
{
    if (m_engine.m_temp_folder.empty()) m_engine.m_temp_folder = FILE_get_special_folder(FILE_FOLDER_TEMP);
    // Files of an earlier fetch must never be read as this one's.
    for (const char* name : {INS_server_list_file_name, INS_directory_file_name})
        if (!FILE_delete_if_present(m_engine.m_temp_folder + name))
            UTL_log(UTL_LOG_WARNING, "DST", "The old %s%s could not be deleted.", m_engine.m_temp_folder.c_str(), name);
    const double seconds = m_give_up_seconds > 0 ? m_give_up_seconds : k_watched_give_up_seconds;
    m_pace.began(INS_transfer_usec_now(), static_cast<std::uint64_t>(seconds * 1e6));
    ask_for_server_list();
    m_state = k_fetching_server_list;
    start_early_directory();
}

void download_directory::start_early_directory()
{
    m_hinted_url = INS_read_directory_hint(m_lookup_host, m_use_betas);
    if (m_hinted_url.empty()) return;
    const std::string folder = m_engine.m_temp_folder + k_early_folder;
    if (FILE_is_error_except_exists(FILE_make_dir(folder)) || !FILE_delete_if_present(folder + INS_directory_file_name))
        return;
    UTL_log(UTL_LOG_INFO, "DST",
            "Asking for the directory at %s, where the last fetch found it, beside the server list.",
            m_hinted_url.c_str());
    m_early_directory_request = std::make_unique<UTL_http_request>(m_hinted_url, folder + INS_directory_file_name, true,
                                                                   nullptr, INS_directory_file_name);
}

bool download_directory::answered_before(const std::string& host) const
{
    return m_engine.m_answered_hosts.count(host) != 0;
}

bool download_directory::take_finished(std::unique_ptr<UTL_http_request>& request, bool directory)
{
    if (!request->is_done()) return false;
    const std::string host = INS_host_key(UTL_url_host(request->get_url()));
    if (request->succeeded()) {
        m_pace.answered(host, answered_before(host), INS_transfer_usec_now());
        // The pipeline's readers of its host learn that it is up.
        m_engine.m_answered_hosts.insert(host);
        return true;
    }
    if (paced_again(*request)) {
        request.reset();
        return false;
    }
    request_failed(*request, directory);
    request.reset();
    m_state = k_failed;
    return false;
}

bool download_directory::reader_succeeded(int result)
{
    if (result == 0) return true;
    if (result == 5) {
        m_state = k_installer_too_old;
    } else {
        m_error = reader_error(result);
        m_state = k_failed;
    }
    return false;
}

bool download_directory::paced_again(const UTL_http_request& request)
{
    const UTL_err_code code = request.get_result_code();
    const std::uint32_t status = code & 0x0FFFFFFFu;
    const std::string host = INS_host_key(UTL_url_host(request.get_url()));
    if (UTL_err_family_of(code) != UTL_ERR_HTTP || (status != 503 && status != 429)) {
        m_pace.failed(host, answered_before(host));
        return false;
    }
    const std::uint64_t now = INS_transfer_usec_now();
    if (!m_pace.refused(host, answered_before(host), request.get_retry_after_seconds(), now)) return false;
    m_refused_url = request.get_url();
    m_refused_code = code;
    if (m_pace.gives_up(now)) {
        give_up(now);
        return true;
    }
    UTL_log(UTL_LOG_INFO, "NET", "%s turned the request away (HTTP %u); asking again in %.3f seconds.",
            request.get_url().c_str(), status, static_cast<double>(m_pace.again_at_usec() - now) / 1e6);
    return true;
}

void download_directory::give_up(std::uint64_t now_usec)
{
    m_error = INS_ERR_NO_PROGRESS;
    m_failed_url = m_refused_url;
    const std::string tried = std::to_string(INS_usec_since(now_usec, m_pace.began_usec()) / 1000000);
    m_error_text = TRN_format1(m_state == k_fetching_directory
                                   ? TRN_translate("The directory could not be downloaded for %1:seconds% "
                                                   "seconds; giving up.")
                                   : TRN_translate("The server list could not be downloaded for %1:seconds% "
                                                   "seconds; giving up."),
                               tried);
    if (m_pace.asked_seconds() > 0)
        m_error_text.append(1, ' ').append(TRN_translate("The server kept asking to wait."));
    m_error_text.append(1, ' ').append(INS_http_answer_text(m_refused_url, m_refused_code));
    UTL_log(UTL_LOG_ERROR, "NET", "%s", m_error_text.c_str());
    m_state = k_failed;
}

std::string download_directory::waiting_text() const
{
    const std::uint64_t now = INS_transfer_usec_now();
    const std::uint64_t again_at = m_pace.again_at_usec();
    if (again_at == 0 || now >= again_at || is_final()) return {};
    const std::string seconds = std::to_string((again_at - now + 999999) / 1000000);
    return TRN_format2(m_pace.asked_seconds() > 0
                           ? TRN_translate("%1:server% asked to wait; asking again in %2:seconds% seconds.")
                           : TRN_translate("%1:server% turned the request away; asking again in %2:seconds% seconds."),
                       UTL_url_host(m_refused_url), seconds);
}

bool download_directory::ask_again(bool directory)
{
    const std::uint64_t now = INS_transfer_usec_now();
    switch (m_pace.look(now)) {
    case ins_fetch_pace::turn::none:
    case ins_fetch_pace::turn::wait: return false;
    case ins_fetch_pace::turn::give_up: give_up(now); return false;
    case ins_fetch_pace::turn::ask: break;
    }
    if (directory) ask_for_directory();
    else ask_for_server_list();
    return true;
}

void download_directory::poll_server_list()
{
    if (!m_server_list_request && !ask_again(false)) return;
    if (!take_finished(m_server_list_request, false)) return;
    m_server_list_request.reset();
    if (reader_succeeded(
            UTL_read_server_list(m_engine.m_temp_folder + INS_server_list_file_name, m_engine.m_server_list)))
        start_directory();
    else if (m_state == k_failed) m_error_text = TRN_translate("The server list is empty or could not be read.");
}

void download_directory::start_directory()
{
    // The server list came whole: the give-up counts afresh for the directory.
    m_pace.progressed(INS_transfer_usec_now());
    m_engine.m_directory.clear();
    m_engine.m_directory.m_status = -1;
    m_engine.m_directory.m_remote_folder = m_use_betas ? m_engine.m_server_list.m_beta_folder
                                                       : m_engine.m_server_list.m_final_folder;
    if (m_engine.m_current_server < 0 ||
        m_engine.m_current_server >= static_cast<int>(m_engine.m_server_list.m_servers.size())) {
        UTL_log(UTL_LOG_ERROR, "NET", "The server list names no server %d to get the directory from.",
                m_engine.m_current_server);
        m_error = reader_error(3);
        m_error_text = TRN_translate("The server list names no download server.");
        m_state = k_failed;
        return;
    }
    const UTL_server_info& server = m_engine.m_server_list.m_servers[m_engine.m_current_server];
    m_directory_url = UTL_server_url(server, m_engine.m_directory.m_remote_folder, INS_directory_archive_name);
    m_state = k_fetching_directory;
    // The early request is taken when the server list names its address, unless it failed: a
    // fresh request then says whether the server fails now. An early request not taken runs on
    // unread until the fetch ends.
    if (m_early_directory_request && m_directory_url == m_hinted_url &&
        !(m_early_directory_request->is_done() && !m_early_directory_request->succeeded())) {
        m_directory_request = std::move(m_early_directory_request);
        m_directory_file = m_engine.m_temp_folder + k_early_folder + INS_directory_file_name;
        return;
    }
    ask_for_directory();
}

void download_directory::note_asked(const std::string& url)
{
    const std::string host = INS_host_key(UTL_url_host(url));
    m_pace.asked(host, answered_before(host), INS_transfer_usec_now());
}

void download_directory::ask_for_server_list()
{
    const std::string url = "http://" + m_lookup_host + INS_server_list_url_path;
    note_asked(url);
    m_server_list_request = std::make_unique<UTL_http_request>(url, m_engine.m_temp_folder + INS_server_list_file_name,
                                                               false, nullptr);
}

void download_directory::ask_for_directory()
{
    // Only the member "directory.txt" is taken from the archive.
    m_directory_file = m_engine.m_temp_folder + INS_directory_file_name;
    note_asked(m_directory_url);
    m_directory_request = std::make_unique<UTL_http_request>(m_directory_url, m_directory_file, true, nullptr,
                                                             INS_directory_file_name);
}

void download_directory::poll_directory()
{
    if (!m_directory_request && !ask_again(true)) return;
    if (!take_finished(m_directory_request, true)) return;
    m_engine.m_directory_fetch_rate = m_directory_request->get_bytes_per_second();
    m_directory_request.reset();
    if (reader_succeeded(UTL_read_installer_directory(m_directory_file, m_engine.m_directory, INS_MODE_NETWORK))) {
        m_engine.m_current_disc = -1;
        if (m_directory_url != m_hinted_url)
            (void)INS_write_directory_hint(m_lookup_host, m_use_betas, m_directory_url);
        // Refused records are counted here, as the directory is read: every flow ends with their
        // error, also one that then finds nothing else to do.
        m_error = INS_directory_refusal(m_engine.m_directory, m_error_text);
        m_state = k_done;
    } else if (m_state == k_failed) {
        m_error_text = directory_problem_text(m_engine.m_directory.m_problem);
    }
}

void download_directory::request_failed(UTL_http_request& request, bool directory)
{
    m_error = request.get_result_code();
    m_failed_url = request.get_url();
    const std::string member = request.get_error_member();
    const std::uint32_t family = UTL_err_family_of(m_error);
    // A file that could not be written here (the run's temporary folder full, or not writable)
    // names itself, and so the folder.
    if (family == UTL_ERR_SYSTEM || family == UTL_ERR_ERRNO) {
        const std::string& destination = request.get_destination();
        const std::string file = member.empty() ? destination : FILE_get_parent_folder(destination) + member;
        m_error_text = TRN_format2(TRN_translate("%1:file% could not be written: %2:cryptic error message%"), file,
                                   FILE_get_error_text(m_error));
    }
    // A directory archive that cannot be opened at all is damaged on its server: the user reads
    // which server (what to do goes beside this detail, as for any damaged file of a server).
    else if (directory && member.empty() && (family == UTL_ERR_ZIP || m_error == INS_ERR_ARCHIVE_OPEN))
        m_error_text = TRN_format2(TRN_translate("The directory from %1:server% could not be opened: %2:cryptic "
                                                 "error message%"),
                                   UTL_url_host(request.get_url()), FILE_get_error_text(m_error));
    // An archive refused or not unpacked names itself and the member it failed on.
    else if (!member.empty())
        m_error_text = FILE_get_error_text(m_error) + " (" + request.get_url() + ": " + member + ")";
    // A request that went through a proxy went to it first: when it cannot be reached, never
    // answers or wants a sign-in, the server behind it was never asked.
    else if (UTL_is_proxy_connection_error(m_error, request.get_url()))
        m_error_text = INS_proxy_failure_text(request.get_url(), m_error);
    // Which server did not answer, or what it answered, tells the user where to look (the lookup
    // host, a download server).
    else if (UTL_is_connection_error(m_error))
        m_error_text = TRN_format2(TRN_translate("%1:server% could not be reached: %2:cryptic error message%"),
                                   UTL_url_host(request.get_url()), FILE_get_error_text(m_error));
    else if (family == UTL_ERR_HTTP) m_error_text = INS_http_answer_text(request.get_url(), m_error);
    if (family != 4 && family != 8) return;
    const std::string text = FILE_get_error_text(m_error);
    if (directory) UTL_log(UTL_LOG_ERROR, "NET", "Error getting directory: %s", text.c_str());
    else UTL_log(UTL_LOG_ERROR, "NET", "Error getting server list: %s", text.c_str());
    UTL_log(UTL_LOG_ERROR, "NET", "Getting URL: %s", request.get_url().c_str());
    const int line = request.get_error_line();
    if (line >= 0) UTL_log(UTL_LOG_ERROR, "NET", "At: %s:%d", request.get_error_file().c_str(), line);
    else UTL_log(UTL_LOG_ERROR, "NET", "At: %s:%d", __FILE__, __LINE__);
}
