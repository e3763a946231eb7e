#pragma once
// A translation file written to a temporary folder, and the log stream captured in a file.
#include "core/files/FILE_ofstream.h"
#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_string.h"
#include "tests/support/test_support.h"

#include <string>

namespace trn_test {

inline std::string translation_file(const std::string& body) { return "I\n900 Version\nTRANSLATION\n" + body; }

// Captures what the translations write to the log stream; puts English back afterwards.
class log_capture : public talvor_test::log_capture {
public:
    ~log_capture()
    {
        g_command_line.clear();
        sim_product_info::get().m_root_folder.clear();
        TRN_set_debug_hard_coded_strings(0);
        TRN_set_collect_untranslated(false);
        TRN_use_english();
    }
    // Loads the body as the translation of a row.
    void load(int index, const std::string& body)
    {
        const std::string path = dir().file("lang.txt");
        talvor_test::write_file(path, translation_file(body));
        TRN_load_language_file(index, path);
    }
    // Untranslated texts are written to this test's folder.
    void collect_untranslated_here()
    {
        sim_product_info::get().m_root_folder = dir().str();
        g_command_line.parse_text("--missing_strings");
    }
};

}  // namespace trn_test
