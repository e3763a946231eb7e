// Server list reader and the server options.
#include "core/installer/UTL_installer.h"

#include "core/types/UTL_options.h"
#include "core/files/xmap.h"
#include "core/types/UTL_log.h"

#include <cstdlib>


namespace {

// Keywords that take a value must be followed by a blank; the others may end the line.
void read_records(xmap_reader& r, UTL_server_list& list)
{
    // Each pass takes at least one line, so the loop always moves on. Records may come in any
    // order, and a repeated single-value keyword overwrites the earlier value.
    while (!r.at_end()) {
        if (r.scan_keyword("BETA", false, 0)) {
            r.scan_line(&list.m_beta_folder);
        } else if (r.scan_keyword("FINAL", false, 0)) {
            r.scan_line(&list.m_final_folder);
        } else if (r.scan_keyword("FULL", false, 0)) {
            r.scan_line(&list.m_full_folder);
        } else if (r.scan_keyword("BETA_INSTALLER_WIN", true, 0)) {
            r.scan_word(&list.m_beta_installer_word);
            r.scan_line(&list.m_beta_installer_text);
        } else if (r.scan_keyword("FINAL_INSTALLER_WIN", true, 0)) {
            r.scan_word(&list.m_final_installer_word);
            r.scan_line(&list.m_final_installer_text);
        } else if (r.scan_keyword("BETA_VERSION", true, 0)) {
            list.m_beta_installer_version = r.scan_int();
            // Drops whatever follows the number, so that the next pass starts on a fresh line.
            r.scan_line(nullptr);
        } else if (r.scan_keyword("FINAL_VERSION", true, 0)) {
            list.m_final_installer_version = r.scan_int();
            r.scan_line(nullptr);
        } else if (r.scan_keyword("ENDOFLIST", true, 0)) {
            // Anything after this keyword is ignored; the servers read so far stay in the list.
            return;
        } else if (r.scan_keyword("SERVER", true, 0)) {
            UTL_server_info server;
            // A record spans three lines: the host after the keyword, then the path prefix, then
            // the display name. All three are read before the host is tested, otherwise the rest
            // of a refused record would be taken for keywords.
            r.scan_line(&server.m_host);
            r.scan_line(&server.m_path_prefix);
            r.scan_line(&server.m_display_name);
            // Without a host every URL of the server would name the path as a host.
            if (server.m_host.empty())
                UTL_log(UTL_LOG_ERROR, "INS", "Refused a server record without a host: \"%s\"",
                        server.m_display_name.c_str());
            else list.m_servers.push_back(std::move(server));
        } else {
            r.scan_line(nullptr);
        }
    }
}

}  // namespace

// For example, "name:8080/files/" gives host "name:8080" and prefix "/files/". When the result is
// false, out is left untouched.
bool UTL_parse_server_value(const std::string& value, UTL_server_info& out)
{
    if (value.empty()) return false;
    const std::size_t slash = value.find('/');
    if (slash == 0) {
        UTL_log(UTL_LOG_ERROR, "INS", "Ignored the server \"%s\": it names no host.", value.c_str());
        return false;
    }
    if (slash == std::string::npos) {
        out.m_host = value;
        out.m_path_prefix.assign(1, '/');  // not = "/": GCC 12 warns falsely (-Wrestrict) on it
    } else {
        out.m_host = value.substr(0, slash);
        out.m_path_prefix = value.substr(slash);
    }
    out.m_display_name = value;
    return true;
}

// The order decides the result: --server a, --add_server b and --server_clone 2 give a, b, a, a,
// because the clones copy whatever server is first by then.
void UTL_apply_server_options(UTL_server_list& list)
{
    if (g_command_line.has_option("--install_name")) {
        const std::string name = g_command_line.get_option("--install_name");
        if (!name.empty()) list.m_final_folder = list.m_beta_folder = list.m_full_folder = name;
    }
    UTL_server_info server;
    if (g_command_line.has_option("--server") &&
        UTL_parse_server_value(g_command_line.get_option("--server"), server)) {
        // The servers from the file are cleared only once the new value has parsed, so a refused
        // value keeps them.
        list.m_servers.clear();
        list.m_servers.push_back(server);
    }
    if (g_command_line.has_option("--add_server") &&
        UTL_parse_server_value(g_command_line.get_option("--add_server"), server))
        list.m_servers.push_back(server);
    if (g_command_line.has_option("--server_clone") && !list.m_servers.empty()) {
        // Text without a leading number reads as 0, and zero or a negative count adds no copies.
        long n = std::strtol(g_command_line.get_option("--server_clone").c_str(), nullptr, 10);
        if (n > INS_max_server_clones) n = INS_max_server_clones;
        // This must be a copy, not a reference: push_back may move the vector's storage while the
        // loop still needs the server.
        const UTL_server_info first = list.m_servers.front();
        for (long i = 0; i < n; ++i) list.m_servers.push_back(first);
    }
}

int UTL_read_server_list(xmap_reader& reader, UTL_server_list& list)
{
    list.m_status = 0;
    list.m_servers.clear();
    if (!reader.is_open()) return 3;
    static const std::int32_t versions[] = {1100, 0};
    list.m_status = reader.check_file(file_type_text, versions, "SERVERS", nullptr);
    // This return and the one for a closed reader come before the options, so the list then has no
    // servers even if --server was given. A result of 0 does not promise any servers either, as
    // every record may have been refused.
    if (list.m_status == 0) return 5;
    read_records(reader, list);
    UTL_apply_server_options(list);
    // Clones count towards the limit: one server with 32 clones makes 33, and the last clone is
    // dropped. The names are logged before the resize that destroys them.
    if (list.m_servers.size() > INS_max_servers) {
        UTL_log(UTL_LOG_WARNING, "INS", "The server list names %zu servers; only the first %zu are used.",
                list.m_servers.size(), INS_max_servers);
        for (std::size_t i = INS_max_servers; i < list.m_servers.size(); ++i)
            UTL_log(UTL_LOG_WARNING, "INS", "  Not used: %s", list.m_servers[i].m_display_name.c_str());
        list.m_servers.resize(INS_max_servers);
    }
    return 0;
}

int UTL_read_server_list(const std::string& path, UTL_server_list& list)
{
    // A failed open is not tested here; the other overload reports it as 3.
    xmap_reader reader(path);
    return UTL_read_server_list(reader, list);
}

std::string UTL_server_url(const UTL_server_info& server, const std::string& folder, const std::string& relative_path)
{
    return "http://" + server.m_host + server.m_path_prefix + folder + "/" + relative_path;
}
