// The machine description and the command-line block of the log file's header.
#include "core/ui/MACIBM_log_header.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

namespace {

macibm_system_facts eight_processors()
{
    macibm_system_facts f;
    f.system_name = "Linux";
    f.kernel_release = "6.1.0-13-amd64";
    f.distribution = "Debian GNU/Linux 12 (bookworm)";
    f.system_bits = 64;
    f.processor_type = 8664;
    f.memory_known = true;
    f.physical_bytes = 17179869184ull;
    f.virtual_bytes = 140737488355328ull;
    for (int i = 0; i < 8; ++i) f.processors.push_back({"Acme X9 CPU", 3000});
    return f;
}

}  // namespace

TEST(log_header, machine_description_lines)
{
    macibm_system_facts f = eight_processors();
    std::string text = MACIBM_machine_header_text(f, "", true);
    EXPECT_EQ(text.substr(0, text.find("CPU 0:")),
              "Linux 6.1.0-13-amd64 (Debian GNU/Linux 12 (bookworm))\nThis is a 64-bit version of Linux.\n"
              "CPU type: 8664\n"
              "Physical Memory (total for computer): 17179869184\n"
              "Maximum Virtual Memory (for Talvor only): 140737488355328\n");
    // Each processor by its index, in the order the system lists them.
    std::string processors;
    for (int i = 0; i < 8; ++i) processors += "CPU " + std::to_string(i) + ": Acme X9 CPU  Speed (mhz): 3000\n";
    EXPECT_NE(text.find("Maximum Virtual Memory (for Talvor only): 140737488355328\n" + processors + "\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("\nTalvor folder:'', case sensitive=1\n\n")) << text;

    // A system that names no distribution, a 32-bit one.
    f.distribution.clear();
    f.system_bits = 32;
    f.memory_known = false;
    f.processors = {{"", 3000}, {"Bare", -1}, {}};
    text = MACIBM_machine_header_text(f, "", false);
    EXPECT_EQ(text.rfind("Linux 6.1.0-13-amd64 (unknown distribution)\nThis is a 32-bit version of Linux.\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("CPU type: 8664\nUnable to get memory info.\nCPU 0:  Speed (mhz): 3000\nCPU 1: Bare \nCPU 2: \n"
                        "\nTalvor folder:'', case sensitive=0\n\n"),
              std::string::npos)
        << text;
}

// What users send to support names itself as the file they find, the maker and the product, never
// an internal name.
TEST(log_header, the_first_lines_name_the_maker_and_the_product)
{
    const std::string text = MACIBM_log_intro_text("Talvor Installer 4.12r1", "Dec 14 2026", "11:20:05",
                                                   "Mon Dec 14 11:21:00 2026\n");
    EXPECT_EQ(text,
              "Talvor Installer Log.txt for Talvor Installer 4.12r1 compiled on Dec 14 2026 11:20:05\n"
              "Installer started on Mon Dec 14 11:21:00 2026\n\n"
              "This log file is generated automatically by Brindel applications and contains diagnostics about your "
              "graphics hardware, installation, and any error conditions.\n"
              "If you need to contact tech support or file a bug, please send us this file. NOTE: this file is "
              "rewritten every time you start ANY of your Brindel applications.\n\n");
    const std::string machine = MACIBM_machine_header_text(eight_processors(), "", true);
    for (const std::string& part : {text, machine}) EXPECT_EQ(part.find("Qorvis"), std::string::npos) << part;
}

TEST(log_header, reads_one_entry_per_processor_block)
{
    talvor_test::temp_dir dir;
    talvor_test::write_file(dir.file("cpuinfo"),
                            "processor\t: 0\nmodel name\t: Acme X9 CPU @ 3.40GHz\ncpu MHz\t\t: 3408.123\n\n"
                            "processor\t: 1\ncpu MHz\t\t: 800.000\n\n");
    const macibm_system_facts f = MACIBM_read_system_facts(dir.file("cpuinfo"));
    ASSERT_EQ(f.processors.size(), 2u);
    EXPECT_EQ(f.processors[0].name, "Acme X9 CPU @ 3.40GHz");
    EXPECT_EQ(f.processors[0].mhz, 3408);
    EXPECT_EQ(f.processors[1].name, "");
    EXPECT_EQ(f.processors[1].mhz, 800);
    EXPECT_TRUE(f.memory_known);
    EXPECT_GT(f.physical_bytes, 0u);
}

TEST(log_header, describes_the_running_system)
{
    talvor_test::temp_dir dir;
    const struct {
        const char* file;
        const char* name;
    } cases[] = {{"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
                  "Debian GNU/Linux 12 (bookworm)"},
                 {"PRETTY_NAME='Arch Linux'\n", "Arch Linux"},
                 {"PRETTY_NAME=Plain\n", "Plain"},
                 {"PRETTY_NAME=\"Say \\\"hi\\\" \\$x\"\n", "Say \"hi\" $x"},
                 {"NAME=Nameless\n# PRETTY_NAME=\"commented\"\n", ""}};
    for (const auto& c : cases) {
        talvor_test::write_file(dir.file("os-release"), c.file);
        EXPECT_EQ(MACIBM_read_distribution_name(dir.file("os-release")), c.name) << c.file;
    }
    EXPECT_EQ(MACIBM_read_distribution_name(dir.file("missing")), "");

    // The header names this machine's kernel and the distribution's own name, never Windows.
    talvor_test::write_file(dir.file("os-release"), "PRETTY_NAME=\"Test Distro 7\"\n");
    const macibm_system_facts f = MACIBM_read_system_facts("/proc/cpuinfo", dir.file("os-release"));
    struct utsname u {};
    ASSERT_EQ(uname(&u), 0);
    const std::string text = MACIBM_machine_header_text(f, "", true);
    const std::string machine = u.machine;
    const int bits = machine == "x86_64" || machine == "aarch64" ? 64 : f.system_bits;
    EXPECT_EQ(text.rfind(std::string(u.sysname) + " " + u.release + " (Test Distro 7)\nThis is a " +
                             std::to_string(bits) + "-bit version of " + u.sysname + ".\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find("Windows"), std::string::npos) << text;
}

TEST(log_header, command_line_block)
{
    EXPECT_EQ(MACIBM_command_line_dump({}), "");
    EXPECT_EQ(MACIBM_command_line_dump({{"/home/u/inst/", ""}}), "");
    const std::string rule(67, '-');
    EXPECT_EQ(MACIBM_command_line_dump({{"--b", "2"}, {"--a", ""}, {"/folder/", ""}}),
              rule + "\nApplication was launched with the following command line options...\n\t'--a'\n\t'--b'='2'\n" +
                  rule + "\n\n");
    // What the log must not carry to support.
    const struct {
        const char* key;
        const char* value;
        const char* shown;
    } cases[] = {{"--pref:_proxy_host", "http://joe:s3cret@proxy:8080", "http://joe:***@proxy:8080"},
                 {"--pref:_proxy_host", "joe:s3cret@proxy", "joe:***@proxy"},
                 {"--pref:_proxy_host", "proxy.lan:3128", "proxy.lan:3128"},
                 {"--api_token", "abc", "***"},
                 {"--pref:Password", "abc", "***"}};
    for (const auto& c : cases) {
        const std::string dump = MACIBM_command_line_dump({{c.key, c.value}});
        EXPECT_NE(dump.find(std::string("\t'") + c.key + "'='" + c.shown + "'\n"), std::string::npos) << dump;
    }
}
