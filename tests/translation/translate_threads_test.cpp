// Worker threads translate (error texts, untranslated collection) while the main thread reloads.
#include "tests/translation/trn_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The main thread switches between a German file, loaded as row 3 or 2 in turn, and English, while
// four workers look up texts without pause.
TEST(trn_threads, lookup_is_safe_during_reloads)
{
    trn_test::log_capture log;
    const std::string de = log.dir().file("de.txt");
    talvor_test::write_file(
        de, trn_test::translation_file(
                "STRING Yes====Ja\nSTRING %1:n% file====%1:n% Datei\nSTRING %1:n% files====%1:n% Dateien\n"
                "GENITIVE %1:n% files====%1:n% Dateien\n"));
    log.collect_untranslated_here();

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            int i = 0;
            while (!stop.load()) {
                const std::string yes = TRN_translate("Yes");
                // A lookup may fall on either side of a reload, so both languages are right;
                // another text counts as bad.
                if (yes != "Yes" && yes != "Ja") ++bad;
                const std::string files = TRN_format1(TRN_translate_plural(i % 7, "%1:n% file", "%1:n% files"), "3");
                if (files.find('3') == std::string::npos) ++bad;
                // 1000 is a multiple of 50, so all workers ask for the same texts, "missing 0" to
                // "missing 49", and compete to collect them.
                TRN_translate("missing " + std::to_string((w * 1000 + i++) % 50));
            }
        });
    }
    for (int round = 0; round < 200; ++round) {
        TRN_load_language_file(round % 2 ? 2 : 3, de);
        TRN_use_english();
    }
    stop = true;
    // The workers hold references to the locals above and write the file read below, so they must
    // end first.
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(bad.load(), 0);
    // Every line of the collection file is whole.
    const std::string dump = talvor_test::read_file(log.dir().file("Untranslated Strings.txt"));
    for (const std::string& line : STR_split_lines(dump)) EXPECT_EQ(line.rfind("STRING missing ", 0), 0u) << line;
}

}  // namespace
