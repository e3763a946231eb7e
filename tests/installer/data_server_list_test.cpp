// Server list reader and the server options.
#include "core/installer/UTL_installer.h"
#include "tests/installer/data_test_util.h"

#include <gtest/gtest.h>

using namespace talvor_test;

namespace {

// Checks how a server list text becomes a UTL_server_list, and how command-line options then
// change it. Each text starts with a three-line header; after it come keyword lines and server
// records of three lines: host, path prefix and display name. The tests put the text in a
// temporary file, read it with the options in force and compare the resulting fields. They also
// cover what is refused, what is logged and how many servers are kept.
std::string header(int version) { return "I\n" + std::to_string(version) + " Version\nSERVERS\n"; }

// Reads the text as a server list file with the options given.
int read_list(const std::string& text, UTL_server_list& list, const std::string& options = "")
{
    temp_dir dir;
    write_file(dir.file("server_list_10.txt"), text);
    // The options are process-wide. The guard holds them for this one read and clears them on
    // return, so the options of one case do not reach the next.
    options_guard guard(options);
    return UTL_read_server_list(dir.file("server_list_10.txt"), list);
}

const std::string two_servers = header(1100) + "SERVER alpha.example\n/a/\nAlpha\nSERVER beta.example\n/b/\nBeta\n";

}  // namespace

TEST(server_list, reads_every_keyword_and_three_line_records)
{
    UTL_server_list list;
    // Set beforehand to show that a bare BETA line leaves the field alone instead of emptying it.
    list.m_beta_folder = "kept";
    const std::string text = header(1100) +
                             "BETA\n"                        // no blank after the keyword: not a record
                             "BETA_VERSION 1201 trailing\n"  // never taken for "BETA"
                             "FINAL_VERSION -3\n"
                             "  FINAL\tfinal folder  \n"  // leading blanks skipped, trailing kept
                             "FULL full\n"
                             "BETA_INSTALLER_WIN b.exe Beta text\n"
                             "FINAL_INSTALLER_WIN\n"
                             "random line\n"
                             "SERVER one.example:81\n"
                             "\n\n  /prefix/\n"            // empty lines never count as values
                             "FINAL not a keyword here\n"  // the third line, whatever it reads
                             "SERVER two.example\n/p2/\nTwo\n"
                             "ENDOFLIST\n"
                             "SERVER three.example\n/p3/\nThree\n"
                             "FULL after end\n";
    ASSERT_EQ(read_list(text, list), 0);
    // After a good read the status is the version number from the header's second line.
    EXPECT_EQ(list.m_status, 1100);
    EXPECT_EQ(list.m_beta_folder, "kept");
    EXPECT_EQ(list.m_beta_installer_version, 1201);
    EXPECT_EQ(list.m_final_installer_version, -3);
    EXPECT_EQ(list.m_final_folder, "final folder  ");
    EXPECT_EQ(list.m_full_folder, "full");
    // The value is split at its first blank: the first word goes to one field and the rest, blanks
    // included, to the other.
    EXPECT_EQ(list.m_beta_installer_word, "b.exe");
    EXPECT_EQ(list.m_beta_installer_text, "Beta text");
    EXPECT_EQ(list.m_final_installer_word, "");
    // ENDOFLIST stops the reading, so the third server is not added and the later FULL line does
    // not replace "full".
    ASSERT_EQ(list.m_servers.size(), 2u);
    EXPECT_EQ(list.m_servers[0].m_host, "one.example:81");
    EXPECT_EQ(list.m_servers[0].m_path_prefix, "/prefix/");
    EXPECT_EQ(list.m_servers[0].m_display_name, "FINAL not a keyword here");
    EXPECT_EQ(list.m_servers[1].m_display_name, "Two");
}

TEST(server_list, rejects_other_versions_and_keywords_without_applying_options)
{
    // Result 5 stands for a header that does not fit: a version other than 1100, above or below, a
    // wrong first line, or a third line that is not exactly SERVERS. Result 3 is for empty data
    // and, at the end of the test, for a file that does not exist.
    struct {
        std::string text;
        int result;
    } cases[] = {
        {header(1200) + "SERVER a\n/b/\nc\n", 5},
        {header(1000) + "SERVER a\n/b/\nc\n", 5},
        {"I\n1100 Version\nINSTALLER\nSERVER a\n/b/\nc\n", 5},
        {"I\n1100 Version\nSERVERSX\n", 5},
        {"X\n1100 Version\nSERVERS\n", 5},
        {"", 3},
    };
    for (const auto& c : cases) {
        UTL_server_list list;
        // The list starts out with old contents, so the checks below show that a failed read
        // clears both the servers and the status. The options name two servers, which must not
        // turn up in the list either.
        list.m_servers.push_back({"stale", "/", "stale"});
        list.m_status = 1100;
        EXPECT_EQ(read_list(c.text, list, "--server=h/d/ --add_server=x/y/"), c.result) << c.text;
        EXPECT_EQ(list.m_status, 0);
        EXPECT_TRUE(list.m_servers.empty()) << c.text;
    }
    UTL_server_list list;
    EXPECT_EQ(UTL_read_server_list("/nonexistent/server_list_10.txt", list), 3);
}

TEST(server_list, header_keyword_may_end_the_data)
{
    UTL_server_list list;
    EXPECT_EQ(read_list("I\n1100 Version\nSERVERS", list), 0);
    EXPECT_EQ(list.m_status, 1100);
}

// A SERVER record whose host line is empty would make every URL of it name its path as the host:
// it is left out, and the records around it are read as usual.
TEST(server_list, a_server_record_without_a_host_is_refused)
{
    // The host is missing in three ways: nothing after the keyword, blanks and a tab alone, and a
    // record cut off by the end of the data. The read as a whole still succeeds with result 0.
    const struct {
        std::string text;
        std::vector<std::string> hosts;
    } cases[] = {
        {header(1100) + "SERVER\n/p/\nNo host\nSERVER ok.example\n/q/\nOk\n", {"ok.example"}},
        {header(1100) + "SERVER \t \n/p/\nBlank host\n", {}},
        {header(1100) + "SERVER ok.example\n/q/\nOk\nSERVER", {"ok.example"}},
    };
    for (const auto& c : cases) {
        log_capture log;
        UTL_server_list list;
        ASSERT_EQ(read_list(c.text, list), 0) << c.text;
        std::vector<std::string> hosts;
        for (const auto& s : list.m_servers) hosts.push_back(s.m_host);
        EXPECT_EQ(hosts, c.hosts) << c.text;
        EXPECT_NE(log.text().find("Refused a server record without a host"), std::string::npos) << c.text;
    }
}

TEST(server_list, command_line_options_replace_and_extend_the_list)
{
    struct {
        const char* options;
        std::vector<std::string> hosts;  // host|prefix|display
    } cases[] = {
        {"", {"alpha.example|/a/|Alpha", "beta.example|/b/|Beta"}},
        {"--server=h/d/", {"h|/d/|h/d/"}},
        {"--server=h/d/ --add_server=127.0.0.1:8/x/y/", {"h|/d/|h/d/", "127.0.0.1:8|/x/y/|127.0.0.1:8/x/y/"}},
        {"--add_server=c/", {"alpha.example|/a/|Alpha", "beta.example|/b/|Beta", "c|/|c/"}},
        {"--server=hostonly", {"hostonly|/|hostonly"}},
        {"--server_clone=3",
         {"alpha.example|/a/|Alpha", "beta.example|/b/|Beta", "alpha.example|/a/|Alpha", "alpha.example|/a/|Alpha",
          "alpha.example|/a/|Alpha"}},
        {"--server_clone=0", {"alpha.example|/a/|Alpha", "beta.example|/b/|Beta"}},
        {"--server_clone=many", {"alpha.example|/a/|Alpha", "beta.example|/b/|Beta"}},
        {"--server= --add_server=", {"alpha.example|/a/|Alpha", "beta.example|/b/|Beta"}},
        // A value without a host names no server: the list stays.
        {"--server=/d/ --add_server=/x/", {"alpha.example|/a/|Alpha", "beta.example|/b/|Beta"}},
    };
    for (const auto& c : cases) {
        UTL_server_list list;
        ASSERT_EQ(read_list(two_servers, list, c.options), 0);
        std::vector<std::string> got;
        for (const auto& s : list.m_servers) got.push_back(s.m_host + "|" + s.m_path_prefix + "|" + s.m_display_name);
        EXPECT_EQ(got, c.hosts) << c.options;
    }
}

TEST(server_list, install_name_sets_every_folder_and_clones_are_capped)
{
    UTL_server_list list;
    // The option wins over the FINAL and BETA lines in the text, and also fills the full folder,
    // which the text does not name.
    ASSERT_EQ(read_list(two_servers + "FINAL f\nBETA b\n", list, "--install_name=custom --server_clone=100000"), 0);
    EXPECT_EQ(list.m_final_folder, "custom");
    EXPECT_EQ(list.m_beta_folder, "custom");
    EXPECT_EQ(list.m_full_folder, "custom");
    EXPECT_EQ(list.m_servers.size(), INS_max_servers) << "clones count against the cap on servers";

    UTL_server_list empty;
    // Cloning copies the first server, so an empty list has to stay empty rather than fail.
    ASSERT_EQ(read_list(header(1100), empty, "--server_clone=3"), 0);
    EXPECT_TRUE(empty.m_servers.empty());
}

TEST(server_list, a_list_of_thousands_of_servers_uses_the_first_few_and_logs_the_rest)
{
    log_capture log;
    std::string text = header(1100);
    for (int i = 0; i < 2000; ++i)
        text += "SERVER h" + std::to_string(i) + ".example\n/p/\nServer " + std::to_string(i) + "\n";
    UTL_server_list list;
    ASSERT_EQ(read_list(text, list), 0);
    ASSERT_EQ(list.m_servers.size(), INS_max_servers);
    EXPECT_EQ(list.m_servers.front().m_host, "h0.example");
    // Hosts are numbered from 0, so the last one kept has the number INS_max_servers - 1. This
    // also shows that the list keeps its order.
    EXPECT_EQ(list.m_servers.back().m_host, "h" + std::to_string(INS_max_servers - 1) + ".example");
    const std::string logged = log.text();
    EXPECT_NE(logged.find("names 2000 servers"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Not used: Server 1999"), std::string::npos);
    // The last server kept must not be logged as unused. The newline ends the number: if the cap
    // were 16, "Server 15" without it would also match the line for Server 150.
    EXPECT_EQ(logged.find("Not used: Server " + std::to_string(INS_max_servers - 1) + "\n"), std::string::npos);
}

TEST(server_list, url_joins_host_prefix_folder_and_path)
{
    // The prefix brings its own slashes at both ends, while the one between folder and path is
    // added. The display name plays no part in the URL.
    EXPECT_EQ(UTL_server_url({"h:8", "/p/", "x"}, "FINAL", "directory.txt.zip"),
              "http://h:8/p/FINAL/directory.txt.zip");
}
