// Wrapping by the line-breaking rules, measured with one unit per character (two for the wide
// ideographs, kana and CJK punctuation), so each case reads as the lines a reader sees.
#include "core/OGL/OGL_line_break.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

float units(std::uint32_t code) { return code >= 0x2E80 && code < 0xFF61 ? 2.0f : 1.0f; }

// buffers: shared with other texts (null: the breaks' own).
std::vector<std::string> wrap(const std::string& text, float limit, OGL_line_break_buffers* buffers = nullptr)
{
    const char* const end = text.data() + text.size();
    OGL_line_breaks breaks(text.data(), end, buffers);
    std::vector<std::string> lines;
    for (const char* p = text.data(); p < end;) {
        const OGL_wrapped_line line = OGL_wrap_line(p, end, limit, true, units, breaks);
        EXPECT_GT(line.next, p) << "no progress";
        if (line.next <= p) break;
        lines.emplace_back(p, line.end);
        p = line.next;
    }
    return lines;
}

TEST(ogl_line_break, wraps_where_each_script_allows)
{
    const struct {
        const char* what;
        std::string text;
        float limit;
        std::vector<std::string> lines;
    } cases[] = {
        {"English at spaces", "Install the simulator now", 12, {"Install the", "simulator", "now"}},
        {"spaces hang at a line's end", "one   two", 3, {"one", "two"}},
        {"German compound after its hyphen",
         "Flugsimulator-Installationsprogramm",
         22,
         {"Flugsimulator-", "Installationsprogramm"}},
        {"a word wider than the line", "Donaudampfschifffahrt", 8, {"Donaudam", "pfschiff", "fahrt"}},
        {"Japanese keeps 。 and 」 on their line, 「 with its word",
         "「設定」を開いてください。インストールが始まります。",
         12,
         {"「設定」を開", "いてくださ", "い。インスト", "ールが始まり", "ます。"}},
        {"Chinese keeps ，and ） on their line",
         "安装程序（版本二）已完成，请重新启动。",
         10,
         {"安装程序", "（版本二）", "已完成，请", "重新启动。"}},
        {"a path after its separators",
         "/home/pilot/Talvor Simulator/Custom Scenery",
         16,
         {"/home/pilot/", "Talvor", "Simulator/Custom", "Scenery"}},
        {"an address after its slashes",
         "https://example.com/downloads/full",
         21,
         {"https://example.com/", "downloads/full"}},
        {"line breaks end lines", "a\n\nb c", 100, {"a", "", "b c"}},
        {"the narrowest limit still shows a character a line", "ab", 0.5f, {"a", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap(c.text, c.limit), c.lines) << c.what;
    // One working space for every text, longer ones before shorter: nothing of a text before.
    OGL_line_break_buffers shared;
    for (const auto& c : cases) EXPECT_EQ(wrap(c.text, c.limit, &shared), c.lines) << c.what << ", shared";
}

// At every width, no line of these texts opens with closing punctuation or ends with an opening
// bracket, and the lines hold the whole text.
TEST(ogl_line_break, cjk_punctuation_never_opens_a_line_at_any_width)
{
    const std::string closing[] = {"」", "。", "，", "、", "）", "』", "！", "？"};
    const std::string opening[] = {"「", "（", "『"};
    const std::string texts[] = {
        "ダウンロードが完了しました。「続ける」を押すと、インストールが始まります（約十分）。",
        "请选择安装位置，然后点击「继续」。所需空间：十二吉字节（含场景）！",
        "『フライト』の設定を保存しますか？",
    };
    for (const std::string& text : texts) {
        // From three characters a line: narrower, a bracket and its neighbours cannot stay together.
        for (float limit = 6; limit <= 40; limit += 2) {
            SCOPED_TRACE(text + " at " + std::to_string(limit));
            const std::vector<std::string> lines = wrap(text, limit);
            std::string joined;
            for (std::size_t n = 0; n < lines.size(); ++n) {
                joined += lines[n];
                if (lines[n].empty()) continue;
                if (n > 0) {
                    for (const std::string& c : closing)
                        EXPECT_NE(lines[n].rfind(c, 0), 0u) << "line " << n << " opens with " << c;
                }
                if (n + 1 < lines.size()) {
                    for (const std::string& o : opening)
                        EXPECT_FALSE(lines[n].ends_with(o)) << "line " << n << " ends with " << o;
                }
            }
            EXPECT_EQ(joined, text) << "nothing lost or doubled";
        }
    }
}

// Editors wrap run by run: each run ends where the next break is allowed.
TEST(ogl_line_break, runs_end_at_the_next_break)
{
    const struct {
        std::string text;
        std::string run;  // from the start, spaces there included
    } cases[] = {
        {"word rest", "word"},
        {"  word rest", "  word"},
        {"Flugsimulator-Installation", "Flugsimulator-"},
        {"設定を開く", "設"},
        {"「設定」を", "「設"},
        {"定」。を", "定」。"},
        {"Games\\Talvor\\Scenery", "Games\\"},
        {"", ""},
        {"   ", "   "},
        // U+FFFF and bytes that decode to no character: the line-breaking library took U+FFFF for
        // the end of the text and aborted on what followed it.
        {std::string("ab\xEF\xBF\xBF"
                     "cd ef"),
         std::string("ab\xEF\xBF\xBF"
                     "cd")},
        {std::string("\x01\x00\x00\xFF\xFF\xFF\x04"
                     "0 x",
                     10),
         std::string("\x01\x00\x00\xFF\xFF\xFF\x04"
                     "0",
                     8)},
        // Flags (pairs of regional indicators) and a lone half of one: the library asserted on
        // them beside letters. A flag stays whole.
        {"a\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
         "b cd",
         "a\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
         "b"},
        {" \xF0\x9F\x87\xA9"
         "x y",
         " \xF0\x9F\x87\xA9"
         "x"},
    };
    OGL_line_break_buffers shared;
    for (const auto& c : cases) {
        const char* b = c.text.data();
        EXPECT_EQ(std::string(b, OGL_next_unbreakable_end(b, b + c.text.size())), c.run) << c.text;
        EXPECT_EQ(std::string(b, OGL_next_unbreakable_end(b, b + c.text.size(), &shared)), c.run)
            << c.text << ", shared";
    }
    // A run with no break at all ends within a bounded stretch, on a character's start.
    std::string long_run;
    for (int k = 0; k < 400; ++k) long_run += "\xC3\xBC";
    const char* b = long_run.data();
    const char* e = OGL_next_unbreakable_end(b, b + long_run.size());
    EXPECT_GT(e, b);
    EXPECT_LT(e, b + long_run.size());
    EXPECT_EQ((e - b) % 2, 0);
}

}  // namespace
