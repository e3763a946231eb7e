// Every image, font and shader that the code of the toolkit, the shell, the graphics layer and
// the test shell names is embedded in the executable. The walk reads the sources, so a name
// added to code without its resource fails here rather than on a user's screen.
#include "core/files/UTL_resource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

// Named on purpose without a resource: the style table names three images nothing ever reads.
const std::set<std::string> k_absent_on_purpose = {"disclose.png", "splitter_v.png", "splitter_h.png"};

std::set<std::string> names_in_code()
{
    const std::regex literal(R"re("(?:RESOURCE:)?([A-Za-z0-9_@.\-]+\.(png|dds|bmp|ttf|otf|glsl))")re");
    std::set<std::string> names;
    for (const char* folder : {"core/GUI", "core/ui", "core/OGL", "core/TEX", "core/CLI"}) {
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(std::string(TALVOR_SOURCE_DIR) + "/" + folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                // Comments show made-up names ("name.png" becomes "name2x.png").
                const auto comment = line.find("//");
                if (comment != std::string::npos) line.erase(comment);
                for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m)
                    names.insert((*m)[1].str());
            }
        }
    }
    return names;
}

TEST(gui_resource_names, every_name_the_code_asks_for_is_embedded)
{
    const std::set<std::string> names = names_in_code();
    ASSERT_GT(names.size(), 10u) << "the walk found too few names; are the sources where it looks?";
    for (const std::string& name : names) {
        if (k_absent_on_purpose.count(name)) {
            EXPECT_FALSE(FILE_resource_exists(name)) << name << " is embedded now; drop it from the absent list";
            continue;
        }
        EXPECT_TRUE(FILE_resource_exists(name)) << name;
    }
}

}  // namespace
