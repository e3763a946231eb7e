#pragma once
// The server list: the download servers and the release folders of the network release.
// Downloaded from the lookup host by the directory fetch and read here; the command-line options
// --install_name, --server, --add_server and --server_clone then replace or extend it.
#include <cstddef>
#include <string>
#include <vector>

class xmap_reader;

struct UTL_server_info {
    std::string m_host;          // no scheme: "name" or "name:port"
    std::string m_path_prefix;   // between host and folder, normally "/.../"
    std::string m_display_name;  // shown to the user
};

struct UTL_server_list {
    int m_status = 0;  // 1100 after a successful read, else 0
    std::string m_beta_folder;
    std::string m_final_folder;
    std::string m_full_folder;
    int m_beta_installer_version = 0;
    int m_final_installer_version = 0;
    std::string m_beta_installer_word;
    std::string m_beta_installer_text;
    std::string m_final_installer_word;
    std::string m_final_installer_text;
    std::vector<UTL_server_info> m_servers;
};

// A flow's list is INS_engine_state::m_server_list (core/installer/INS_engine_state.h).

// Where the server list is fetched from, as the installer names it.
inline constexpr const char* INS_server_list_url_path = "/_lookup_11_/server_list_11.txt";
inline constexpr const char* INS_server_list_file_name = "server_list_10.txt";

// --server_clone copies the first server at most this many times: each copy is a reader thread.
inline constexpr int INS_max_server_clones = 32;
// Each server gets a reader thread: the list (after the options) keeps at most this many; the
// rest are logged and left out.
inline constexpr std::size_t INS_max_servers = 32;

// 0 read; 3 the file cannot be opened or mapped; 5 the header was not accepted (text, version
// 1100, "SERVERS"). Empties the servers and sets the status first; the other fields keep their
// values unless the file sets them. A SERVER record without a host is left out (logged). The
// options are applied only after an accepted header; then servers beyond INS_max_servers are left
// out.
int UTL_read_server_list(const std::string& path, UTL_server_list& list);
// The same on a reader that is already open (the cursor at its first byte).
int UTL_read_server_list(xmap_reader& reader, UTL_server_list& list);

// Applies the four command-line options to the list, in their order.
void UTL_apply_server_options(UTL_server_list& list);

// Splits a --server value: host up to the first '/', path prefix from it on, display name the
// whole value. A value without '/' is a host with the path prefix "/". False for an empty value
// or an empty host (logged).
bool UTL_parse_server_value(const std::string& value, UTL_server_info& out);

// "http://" + host + path prefix + folder + "/" + relative path.
std::string UTL_server_url(const UTL_server_info& server, const std::string& folder, const std::string& relative_path);
