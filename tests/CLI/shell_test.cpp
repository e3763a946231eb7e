// The grammar of every command: tokenizer, typed argument words, matcher over the real
// registration order, and the per-frame walk.
#include "tests/CLI/cli_fixture.h"

#include <algorithm>
#include <memory>

using namespace cli_test;

namespace {

// Collects the tokenizer's words into a fresh vector. The complete flag is passed through, and
// stays null for callers that only want the words.
std::vector<std::string> words_of(const std::string& text, bool* complete = nullptr)
{
    std::vector<std::string> w;
    CLI_tokenize(text, w, complete);
    return w;
}

}  // namespace

TEST(cli_tokenizer, splits_quotes_and_escapes)
{
    // Quotes join with the text around them, so ab"c d"e is one word, and "" is an empty word. A
    // backslash followed by n becomes a line break outside quotes but stays two characters inside
    // them. An unclosed quote ends with the text, and a lone backslash at the end is dropped.
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"ab\"c d\"e", {"abc de"}},   {"\"\"", {""}},
        {"a\\ b", {"a b"}},           {"x\\n", {"x\n"}},
        {"\"a\\nb\"", {"a\\nb"}},     {"  echo   \"hello world\" ", {"echo", "hello world"}},
        {"\\t\\r\\\"", {"\t\r\""}},   {"unterminated \"quo", {"unterminated", "quo"}},
        {"trailing\\", {"trailing"}}, {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(words_of(c.text), c.words) << c.text;

    // Complete means that a space or tab has ended the last word. "abc" could still grow, and
    // blanks alone have no word to end.
    const struct {
        const char* text;
        bool complete;
    } ends[] = {{"abc ", true}, {"abc", false}, {"", false}, {"   ", false}, {"abc\t", true}, {"\"a b\" ", true}};
    for (const auto& e : ends) {
        // Starts as the opposite of the expected value, so a tokenizer that leaves the flag
        // untouched fails the test.
        bool complete = !e.complete;
        words_of(e.text, &complete);
        EXPECT_EQ(complete, e.complete) << "'" << e.text << "'";
    }
}

TEST(cli_token_handlers, accept_only_whole_values_that_fit)
{
    // Handlers are registered globally: start from none, and clear them again at the end for the
    // tests that follow.
    CLI_reset();
    CLI_register_token_handlers();
    // A leading 0 means octal as in C, so "010" is valid and "08" is not. 4294967297 is 2^32 + 1
    // and would turn into 1 in 32 bits. "1e999" is too large for a double. An unknown or empty
    // type accepts nothing.
    const struct {
        const char* type;
        const char* word;
        bool valid;
    } cases[] = {
        {"<int>", "0x10", true},
        {"<int>", "-12", true},
        {"<int>", "010", true},
        {"<int>", "08", false},
        {"<int>", "", false},
        {"<int>", "5x", false},
        {"<int>", "2147483647", true},
        // Would wrap when stored in an int.
        {"<int>", "4294967297", false},
        {"<int>", "-2147483649", false},
        {"<int>", "99999999999999999999", false},
        {"<float>", "1e3", true},
        {"<float>", "-0.5", true},
        {"<float>", "5", true},
        {"<float>", "inf", false},
        {"<float>", "-inf", false},
        {"<float>", "1e999", false},
        // A NaN would make a wait that never ends.
        {"<float>", "nan", false},
        {"<float>", "", false},
        {"<float>", "5x", false},
        {"<string>", "", true},
        {"<string>", "anything at all", true},
        {"<nosuch>", "5", false},
        {"", "x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CLI_word_matches(c.type, c.word), c.valid) << c.type << " '" << c.word << "'";
    CLI_reset();
}

class cli_matcher : public shell_fixture {
protected:
    // The syntax the line runs (its words joined), "" when it runs nothing.
    std::string runs(const std::string& line, std::vector<std::string>* candidates = nullptr)
    {
        // Takes the candidates when the caller does not ask for them.
        std::vector<std::string> c;
        CLI_command_factory* f = CLI_find_command(line, candidates ? *candidates : c);
        if (!f) return "";
        // The matcher returns only a factory, so the syntax is found by looking for the entry that
        // holds the same pointer.
        for (const CLI_command_entry& e : CLI_list_commands()) {
            if (e.factory != f) continue;
            std::string s;
            for (const std::string& w : e.syntax) s += (s.empty() ? "" : " ") + w;
            return s;
        }
        // A factory that is in no entry; "?" equals no expected syntax, so the comparison fails
        // visibly.
        return "?";
    }
};

TEST_F(cli_matcher, runs_a_line_only_when_it_completes_exactly_one_syntax)
{
    // A word may be cut short as long as just one syntax is complete. "e" also begins echo and
    // expect, but those need more words, so "end" runs. "c x" fits several commands and runs none.
    const struct {
        const char* line;
        const char* runs;     // "" = nothing
        bool any_candidates;  // when it runs nothing: incomplete/ambiguous (true) or unknown (false)
    } cases[] = {
        {"e", "end", true},
        {"en", "end", true},
        {"ech x", "echo <string>", true},
        {"echo \"hello world\"", "echo <string>", true},
        {"echo hello world", "", false},
        {"wait 5", "wait <float>", true},
        {"wait inf", "", false},
        {"wait 5x", "", false},
        {"wait u", "", true},
        {"c x", "", true},  // check, click, command
        {"#", "", true},
        {"#note", "", false},
        {"# a b c", "# <string> <string> <string>", true},
        {"q", "quit", true},
        {"he", "help", true},
        {"su x", "subtest <string>", true},
        {"mon fps", "monitor fps", true},
        {"monitor fps \"my test\"", "monitor fps <string>", true},
        {"press tab 3", "press tab <int>", true},
        {"press ta", "press tab", true},
        {"click at 1 2 for 0.5", "click at <int> <int> for <float>", true},
        {"hover at 10 20", "hover at <int> <int>", true},
        {"ho at 10 20", "hover at <int> <int>", true},
        {"expect text x", "expect text <string>", true},
        {"expect text x vis", "expect text <string> visible", true},
        {"zzz", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> candidates;
        EXPECT_EQ(runs(c.line, &candidates), c.runs) << "'" << c.line << "'";
        // Candidates matter only for a line that runs nothing: they tell an incomplete line from
        // an unknown one.
        if (!*c.runs) {
            EXPECT_EQ(!candidates.empty(), c.any_candidates) << "'" << c.line << "'";
        }
    }

    std::vector<std::string> candidates;
    // One candidate per syntax that offers it.
    runs("wait u", &candidates);
    EXPECT_EQ(candidates, std::vector<std::string>(2, "wait ui "));
    // The same vector is passed again, and the exact comparison below shows that the candidates of
    // "wait u" do not remain in it.
    runs("#", &candidates);
    EXPECT_EQ(candidates, std::vector<std::string>(15, "# "));

    // Fifteen words after "#" are a comment; sixteen match nothing.
    std::string comment = "#";
    for (int i = 0; i < 15; ++i) comment += " w";
    EXPECT_NE(runs(comment), "");
    // The sixteenth word goes past the longest "#" syntax.
    EXPECT_EQ(runs(comment + " w"), "");
}

TEST_F(cli_matcher, writes_abbreviated_literals_out_in_full)
{
    // Literal words come back in full while arguments keep their own text, without the quotes.
    // "end m" must become "end monitor", not the shorter command "end".
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"su x", {"subtest", "x"}},
        {"te \"a b\"", {"test", "a b"}},
        {"mon fps", {"monitor", "fps"}},
        {"end m", {"end", "monitor"}},
        {"expect text \"Next\" vis", {"expect", "text", "Next", "visible"}},
        {"press ret 2", {"press", "return", "2"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> candidates, canonical;
        // Stops at a line that matches nothing, since its words would mean nothing.
        ASSERT_NE(CLI_find_command(c.line, candidates, &canonical), nullptr) << c.line;
        EXPECT_EQ(canonical, c.words) << c.line;
    }
}

TEST_F(cli_matcher, a_syntax_registered_twice_is_ambiguous)
{
    // Shows that the line runs before the second registration, so the empty result afterwards
    // comes from the duplicate alone: neither entry is preferred.
    EXPECT_EQ(runs("quit"), "quit");
    CLI_register_simple_command("quit", nullptr, "");
    EXPECT_EQ(runs("quit"), "");
}

namespace {

// Records the order of polls and deletes what it is told to.
struct walker : CLI_object {
    std::vector<int>* log;
    int id;
    walker** kill = nullptr;   // deletes *kill (itself or another) when polled
    walker** spawn = nullptr;  // creates a new walker into *spawn
    walker(std::vector<int>* l, int i) : log(l), id(i) {}
    void poll() override
    {
        log->push_back(id);
        // Creates one walker only: once *spawn is set, later polls leave it alone.
        if (spawn && !*spawn) *spawn = new walker(log, 100 + id);
        if (kill && *kill) {
            // The pointer is copied and cleared first, because kill itself is gone if the victim
            // is this object. Clearing it also prevents a second delete on the next poll.
            walker* victim = *kill;
            *kill = nullptr;
            // Must stay the last step, as no member may be touched after an object deletes itself.
            delete victim;
        }
    }
};

}  // namespace

TEST_F(cli_matcher, objects_delete_themselves_and_others_during_the_walk)
{
    CLI_shutdown();  // only the walkers take part
    std::vector<int> log;
    std::vector<walker*> w;
    for (int i = 0; i < 4; ++i) w.push_back(new walker(&log, 0));
    // The walk goes by address.
    std::sort(w.begin(), w.end());
    // Ids are given after sorting, so that 0 to 3 is the order in which the walk should reach the
    // walkers.
    for (int i = 0; i < 4; ++i) w[i]->id = i;
    // Copies of the pointers, so clearing them leaves w alone. After the first frame w[1] and w[3]
    // point to deleted objects and must not be used.
    walker* self = w[1];
    walker* successor = w[3];
    w[1]->kill = &self;       // deletes itself
    w[2]->kill = &successor;  // deletes the one after it
    walker* spawned = nullptr;
    w[0]->spawn = &spawned;
    run_frame();
    // Guards the range of three entries read next.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<int>(log.begin(), log.begin() + 3), (std::vector<int>{0, 1, 2}));
    // Walker 2 deletes walker 3 before its turn, so the walk must not go on to a neighbour it
    // noted earlier.
    EXPECT_EQ(std::count(log.begin(), log.end(), 3), 0);
    // A new object is polled in the same walk when it sorts after the cursor.
    EXPECT_EQ(std::count(log.begin(), log.end(), 100) == 1, spawned > w[0]);
    log.clear();
    run_frame();
    // Where the spawned walker lies in memory is not known, so only who was polled is compared,
    // not the order.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<int>{0, 2, 100}));
    // Only the survivors are left to delete; 1 and 3 went during the first frame.
    delete w[0];
    delete w[2];
    delete spawned;
}

TEST(cli_file_names, names_from_commands_stay_inside_the_output_folder)
{
    // A name must be relative and made of non-empty parts divided by "/". Two dots are refused
    // only as a whole part, so "a.b/c..d" passes and "a/../../b" does not. A backslash or a drive
    // such as "c:" is refused too.
    const struct {
        const char* name;
        bool ok;
    } cases[] = {{"shot", true},         {"tests/first", true}, {"a.b/c..d", true},   {"", false},
                 {"/etc/passwd", false}, {"../up", false},      {"a/../../b", false}, {"a\\b", false},
                 {"a//b", false},        {"a/", false},         {"..", false},        {"c:/x", false}};
    for (const auto& c : cases) EXPECT_EQ(CLI_confined_name(c.name), c.ok) << c.name;
}
