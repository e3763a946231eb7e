// The window layer in a real window (under a virtual X server).
// Sections: creation, context, drawing; events to callbacks; main loop; monitors, clipboard, cursors.
#include "platform/QORVIS_identity.h"
#include "platform/QORVIS_keyboard.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_monitors.h"
#include "platform/QORVIS_shell.h"
#include "platform/QORVIS_window.h"

#include "tests/platform/x11_pixels.h"
#include "tests/support/test_support.h"

#include <SDL.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#ifndef GL_CONTEXT_PROFILE_MASK
// Both names sit under one guard, and a GL header that already has them takes precedence.
#define GL_CONTEXT_PROFILE_MASK 0x9126
#define GL_CONTEXT_COMPATIBILITY_PROFILE_BIT 0x00000002
#endif
#ifndef GL_SAMPLES
#define GL_SAMPLES 0x80A9
#endif

namespace {

// Every callback appends one line, so a test compares what its window received.
std::vector<std::string> g_calls;

void record(const std::string& line) { g_calls.push_back(line); }

// The slots are plain function pointers, so the lambdas capture nothing and write to the global
// list. The two unused slots are filled as well, which lets a test show that they are not called.
QORVIS_window_callbacks recording_table()
{
    QORVIS_window_callbacks t{};
    t.context = &g_calls;
    t.mouse_down = [](void*, std::uint16_t x, std::uint16_t y, int r) {
        record("down " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(r));
    };
    t.mouse_up = [](void*, std::uint16_t x, std::uint16_t y, int r) {
        record("up " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(r));
    };
    t.mouse_move = [](void*, std::uint16_t x, std::uint16_t y) {
        record("move " + std::to_string(x) + " " + std::to_string(y));
    };
    t.wheel = [](void*, int x, int y, int axis, int clicks) {
        record("wheel " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(axis) + " " +
               std::to_string(clicks));
    };
    t.paint = [](void*) { record("paint"); };
    t.reshape = [](void*, int x, int y, int w, int h) {
        record("reshape " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
               std::to_string(h));
    };
    t.unused_7 = [](void*) { record("slot7"); };
    t.deactivate = [](void*) { record("deactivate"); };
    t.key_down = [](void*, int c, int k, int f) {
        record("keydown " + std::to_string(c) + " " + std::to_string(k) + " " + std::to_string(f));
    };
    t.key_up = [](void*, int c, int k, int f) {
        record("keyup " + std::to_string(c) + " " + std::to_string(k) + " " + std::to_string(f));
    };
    t.close = [](void*) { record("close"); };
    t.unused_12 = [](void*) { record("slot12"); };
    return t;
}

// Only the calls of one kind ("keydown", "reshape"...), dropping what the X server sent on its own.
std::vector<std::string> calls_of(const std::string& kind)
{
    std::vector<std::string> out;
    // Matches the kind as a whole word: "paint" has no arguments and matches by equality, "down 10
    // 20 1" matches by its prefix "down ", and asking for "key" would not pick up "keydown".
    for (const std::string& c : g_calls)
        if (c.rfind(kind + " ", 0) == 0 || c == kind) out.push_back(c);
    return out;
}

// Gives each test a 640 x 480 window with the recording table installed. Tests push SDL events,
// run QORVIS_dispatch_pending_events() and then compare g_calls; a pushed event reaches no
// callback before that dispatch.
class window_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        QORVIS_suppress_message_boxes(true);
        ASSERT_TRUE(QORVIS_init(0)) << SDL_GetError();
        m_window = QORVIS_create_gl_window(100, 100, 640, 480, 320, 240, 0, 0, 1, nullptr, "Talvor test");
        ASSERT_NE(m_window, nullptr);
        m_table = recording_table();
        QORVIS_window_set_callbacks(m_window, &m_table);
        // Creating the window queues events of its own. They are delivered first and then cleared
        // from the list, so that a test starts empty. The keyboard state and the quit flag outlive
        // a window, so both are reset too.
        QORVIS_dispatch_pending_events();
        g_calls.clear();
        QORVIS_reset_keyboard_state();
        QORVIS_reset_quit_flag();
    }
    void TearDown() override
    {
        // The video layer stays up: closing the display unloads the GL driver, whose
        // allocations would then be reported without names that a suppression can match.
        QORVIS_destroy_window(m_window);
    }

    Uint32 id() const { return SDL_GetWindowID(m_window->window); }

    // Only queues the event; the real window is not resized, moved or closed by it.
    void push_window_event(Uint8 kind, int a = 0, int b = 0)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id();
        e.window.event = kind;
        e.window.data1 = a;
        e.window.data2 = b;
        SDL_PushEvent(&e);
    }
    // Queues a key event and, if there is text, a separate SDL_TEXTINPUT after it, the order in
    // which SDL reports typing. A key without text stands for one that types nothing, such as an
    // arrow or a Ctrl combination.
    void push_key(Uint32 type, SDL_Scancode sc, Uint16 mod, Uint8 repeat = 0, const char* text = nullptr)
    {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = id();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
        if (text) {
            SDL_Event t{};
            t.type = SDL_TEXTINPUT;
            t.text.windowID = id();
            // The event was zeroed and one byte is left over, so the text stays terminated even
            // when it is cut.
            std::strncpy(t.text.text, text, sizeof t.text.text - 1);
            SDL_PushEvent(&t);
        }
    }

    QORVIS_window* m_window = nullptr;
    // The window keeps a pointer to this table and not a copy: a test may change a slot after
    // SetUp and the change takes effect. The table must therefore live until the window is
    // destroyed.
    QORVIS_window_callbacks m_table{};
};

// ---- Creation, context, drawing ------------------------------------------------------------

TEST_F(window_test, creates_a_compatibility_context_at_the_requested_size)
{
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window->window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    QORVIS_rect r = QORVIS_get_window_rect(m_window);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 480);
    EXPECT_TRUE(SDL_GetWindowFlags(m_window->window) & SDL_WINDOW_RESIZABLE);

    // Nothing is made current here: creating the window has left its context current, and
    // glGetString would give null without one.
    ASSERT_NE(glGetString(GL_VERSION), nullptr);
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(0x821B /* GL_MAJOR_VERSION */, &major);
    glGetIntegerv(0x821C /* GL_MINOR_VERSION */, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Version 4.5 gives 45 and 4.6 gives 46, while 3.3 gives 33 and fails.
    EXPECT_GE(major * 10 + minor, 45) << glGetString(GL_VERSION);
    EXPECT_TRUE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) << "legacy drawing must stay available";
    glBegin(GL_POINTS);  // a compatibility-only entry point works
    glEnd();
    // In a core profile glBegin would leave GL_INVALID_OPERATION here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint depth_bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    EXPECT_GE(depth_bits, 24);

    // An sRGB-capable frame buffer encodes linear 0.5 as 188 once sRGB writes are on.
    glEnable(0x8DB9 /* GL_FRAMEBUFFER_SRGB */);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char px[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // Without the encoding the byte would be about 128 (0.5 * 255), so this tells the two cases
    // apart. The tolerance of 1 allows for rounding.
    EXPECT_NEAR(px[0], 188, 1);
    glDisable(0x8DB9);
}

TEST_F(window_test, clear_swap_and_read_back_the_colour)
{
    QORVIS_set_swap_interval(m_window, 1);
    glViewport(0, 0, 640, 480);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char px[4] = {};
    // Read before the swap, because the back buffer's content is undefined afterwards. The
    // expected bytes are 0.25 * 255 = 63.75, 0.5 * 255 = 127.5 and 0.75 * 255 = 191.25, rounded.
    glReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_NEAR(px[0], 64, 1);
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_NEAR(px[2], 191, 1);
    QORVIS_window_swap_buffers(m_window);
    // Waits until the GL commands are complete, so that the X server is not asked for the pixel
    // too early.
    glFinish();

    // What the X server now shows in the window.
    unsigned char rgb[3] = {};
    // GL counts rows from the bottom and X from the top; with one colour over the whole window
    // both reads must agree anyway.
    ASSERT_TRUE(read_window_pixel(m_window->window, 320, 240, rgb));
    EXPECT_NEAR(rgb[0], 64, 1);
    EXPECT_NEAR(rgb[1], 128, 1);
    EXPECT_NEAR(rgb[2], 191, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(window_test, second_window_shares_objects_and_multisampling_falls_back)
{
    QORVIS_make_current(m_window);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    // A generated name becomes a texture only when it is first bound. Without this, glIsTexture
    // would be false even in the first context.
    glBindTexture(GL_TEXTURE_2D, tex);
    ASSERT_TRUE(glIsTexture(tex));

    QORVIS_init(4);  // ask for 16 samples: whatever the driver gives, a lower level is obtained
    QORVIS_window* second = QORVIS_create_gl_window(200, 200, 320, 240, 0, 0, 0, 0, 2, m_window, "");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(SDL_GetWindowTitle(second->window), QORVIS_application_name())
        << "an untitled window: the program's name";
    EXPECT_TRUE(SDL_GetWindowFlags(second->window) & SDL_WINDOW_BORDERLESS);
    EXPECT_EQ(QORVIS_popup_window_count(), 1);
    // Creating a window makes its context current, so the texture check that follows is asked of
    // the second context and proves the sharing.
    EXPECT_EQ(SDL_GL_GetCurrentContext(), second->gl_context);
    EXPECT_TRUE(glIsTexture(tex)) << "objects of the first context are seen by the second";

    int level = QORVIS_get_fsaa_level();
    EXPECT_GE(level, 0);
    EXPECT_LE(level, 4);
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    // Indexed by level: level 2 needs at least 4 samples, level 4 at least 16. The driver may give
    // more than was asked for, hence "at least".
    const int samples_of_level[] = {0, 2, 4, 8, 16};
    EXPECT_GE(samples, samples_of_level[level]) << "the obtained level is one the context really has";

    // Changing the style of a live window also updates the popup count, here from 1 to 0.
    QORVIS_set_window_style(second, 1);
    EXPECT_EQ(QORVIS_popup_window_count(), 0);
    QORVIS_destroy_window(second);
    // Destroying the window whose context is current leaves none current, so the first window must
    // be made current before any more GL calls. The texture survives, as the first context still
    // shares it.
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    ASSERT_TRUE(QORVIS_make_current(m_window));
    EXPECT_TRUE(glIsTexture(tex));
    glDeleteTextures(1, &tex);
}

// ---- Events to callbacks -------------------------------------------------------------------

TEST_F(window_test, mouse_events_reach_their_slots)
{
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id();
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 10;
    e.button.y = 20;
    SDL_PushEvent(&e);
    // SDL_PushEvent copies the event, so the same variable can be changed and pushed again.
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = -5;  // dragged out of the window: clamped, not wrapped to 65531
    // Below the window's last row: with a height of 480 it is clamped to 479.
    e.button.y = 9000;
    SDL_PushEvent(&e);
    e.button.button = SDL_BUTTON_MIDDLE;
    SDL_PushEvent(&e);
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.windowID = id();
    m.motion.x = 30;
    m.motion.y = 40;
    SDL_PushEvent(&m);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.windowID = id();
    w.wheel.y = -2;
    w.wheel.mouseX = 50;
    w.wheel.mouseY = 60;
    SDL_PushEvent(&w);
    // A flipped wheel reports the opposite sign, so the layer negates it: the same -2 arrives as
    // 2. The 0 before the clicks is the axis, here the vertical one.
    w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&w);
    QORVIS_dispatch_pending_events();

    EXPECT_EQ(calls_of("down"), std::vector<std::string>{"down 10 20 1"});
    EXPECT_EQ(calls_of("up"), std::vector<std::string>{"up 0 479 0"}) << "middle button is not passed on";
    EXPECT_EQ(calls_of("move"), std::vector<std::string>{"move 30 40"});
    EXPECT_EQ(calls_of("wheel"), (std::vector<std::string>{"wheel 50 60 0 -2", "wheel 50 60 0 2"}));
}

TEST_F(window_test, keys_arrive_as_key_codes_with_characters_from_text_input)
{
    // Each recorded line holds character, key code and flags. The flags add up: 8 for a press, 16
    // for a release, 1 for Shift and 4 for Ctrl. Shift+A pressed is thus 8 + 1 = 9, its
    // auto-repeat only 1, and Ctrl+A 8 + 4 = 12.
    push_key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT, 0, "A");
    push_key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT, 1, "A");
    // Shift goes up before A, and a release carries no text. The character must be remembered from
    // the press, or the release would not report 65 again.
    push_key(SDL_KEYUP, SDL_SCANCODE_LSHIFT, KMOD_NONE);
    push_key(SDL_KEYUP, SDL_SCANCODE_A, KMOD_NONE);
    // No text comes with a Ctrl combination, so the layer works out the character from the key:
    // 'A' is 65, and 65 - 64 = 1.
    push_key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LCTRL);
    // The character 43 comes from the text "+", while the key code belongs to the key itself and
    // does not change with Shift.
    push_key(SDL_KEYDOWN, SDL_SCANCODE_EQUALS, KMOD_LSHIFT, 0, "+");
    push_key(SDL_KEYDOWN, SDL_SCANCODE_KP_5, KMOD_NUM, 0, "5");
    // An arrow types no text either; its character 28 is supplied by the layer.
    push_key(SDL_KEYDOWN, SDL_SCANCODE_LEFT, KMOD_NONE);
    // Two UTF-8 bytes decode to one character: 0xC3 gives 3 and 0xA9 gives 41, so 3 * 64 + 41 =
    // 233. The key code stays that of E, 69.
    push_key(SDL_KEYDOWN, SDL_SCANCODE_E, KMOD_NONE, 0, "\xC3\xA9");  // é
    QORVIS_dispatch_pending_events();

    EXPECT_EQ(calls_of("keydown"), (std::vector<std::string>{
                                       "keydown 65 65 9",   // Shift+A pressed
                                       "keydown 65 65 1",   // auto-repeat: no press flag
                                       "keydown 1 65 12",   // Ctrl+A types control character 1
                                       "keydown 43 176 9",  // Shift+= is still 176
                                       "keydown 53 101 8",  // keypad 5 with Num Lock
                                       "keydown 28 37 8",   // left arrow
                                       "keydown 233 69 8",  // text beyond ASCII
                                   }));
    EXPECT_EQ(calls_of("keyup"), std::vector<std::string>{"keyup 65 65 16"})
        << "release reports the press's 'A'; Shift alone sends nothing";
}

TEST_F(window_test, text_without_a_key_arrives_with_key_code_zero)
{
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = id();
    std::strcpy(t.text.text, "\xE4\xB8\xAD");  // 中 from an input method
    SDL_PushEvent(&t);
    QORVIS_dispatch_pending_events();
    // The three bytes decode to 4 * 4096 + 56 * 64 + 45 = 20013. No key release will ever follow
    // such text, so the layer sends a press (8) and a release (16) together.
    EXPECT_EQ(calls_of("keydown"), std::vector<std::string>{"keydown 20013 0 8"});
    EXPECT_EQ(calls_of("keyup"), std::vector<std::string>{"keyup 20013 0 16"});
}

TEST_F(window_test, window_events_reach_reshape_paint_deactivate_and_close)
{
    // The event says 800 x 600 while the real window stays at 640 x 480. The first reshape must
    // take its size from the event, the one caused by the move from the window.
    push_window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
    push_window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 0);  // minimised: nothing
    push_window_event(SDL_WINDOWEVENT_MOVED, 5, 5);         // a move reports the real size
    push_window_event(SDL_WINDOWEVENT_EXPOSED);
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    QORVIS_dispatch_pending_events();
    QORVIS_rect r = QORVIS_get_window_rect(m_window);
    // The origin comes from the window's real position, not from the 5, 5 in the move event.
    const std::string at = "reshape " + std::to_string(r.left) + " " + std::to_string(r.top);
    EXPECT_EQ(calls_of("reshape"), (std::vector<std::string>{at + " 800 600", at + " 640 480"}));
    // The X server may add exposures and focus changes of its own, so these two are only required
    // to occur, while close is counted exactly.
    EXPECT_FALSE(calls_of("paint").empty());
    EXPECT_FALSE(calls_of("deactivate").empty());
    EXPECT_EQ(calls_of("close").size(), 1u);
    EXPECT_FALSE(QORVIS_quit_requested()) << "closing goes to the owner, not straight to quit";
    EXPECT_TRUE(calls_of("slot7").empty());
    EXPECT_TRUE(calls_of("slot12").empty());
}

TEST_F(window_test, reshape_inside_reshape_is_not_delivered_again)
{
    // Static because the callback below cannot capture and still convert to a plain function
    // pointer.
    static QORVIS_window* s_window;
    s_window = m_window;
    m_table.reshape = [](void*, int, int, int w, int h) {
        record("reshape " + std::to_string(w) + " " + std::to_string(h));
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(s_window->window);
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.data1 = 1;
        e.window.data2 = 1;
        // Called directly, since a pushed event would wait in the queue until this callback had
        // returned. If the layer delivered the nested event, the callback would call itself
        // without end.
        QORVIS_window_proc(e);  // what a callback that resizes its window provokes
    };
    push_window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 700, 500);
    QORVIS_dispatch_pending_events();
    EXPECT_EQ(calls_of("reshape"), std::vector<std::string>{"reshape 700 500"});
}

TEST_F(window_test, close_without_a_table_or_a_quit_event_requests_quit)
{
    // With no table there is no owner to ask, so a close becomes a quit request.
    QORVIS_window_set_callbacks(m_window, nullptr);
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    QORVIS_dispatch_pending_events();
    EXPECT_TRUE(QORVIS_quit_requested());

    // The flag stays set until it is reset; left alone, the check after SDL_QUIT would pass on the
    // earlier close.
    QORVIS_reset_quit_flag();
    SDL_Event quit{};
    quit.type = SDL_QUIT;  // SIGTERM, the session ending
    SDL_PushEvent(&quit);
    QORVIS_dispatch_pending_events();
    EXPECT_TRUE(QORVIS_quit_requested());
}

// ---- Main loop ---------------------------------------------------------------------------

std::atomic<int> g_pre{0}, g_per{0};
// What the pre-frame callback returns: how long the loop may wait for input, in steps of 16 ms.
// With 0 the passes follow each other without input; an hour is 3,600,000 / 16 = 225,000. It is
// set before the loop and the second thread start, so it need not be atomic like the counters.
int g_hint = 0;

// A thread of this process as /proc shows it: 'R' running, 'S' asleep in a wait, '?' unreadable.
char thread_state(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The line reads "id (name) state ...", and the name may itself hold spaces or brackets.
    // Searching for the last ") " finds its real end: in "7 (a) b) S 1" the state is the S. An
    // unreadable file leaves the line empty, which gives '?'.
    const std::size_t name_end = line.rfind(") ");
    return name_end != std::string::npos && name_end + 2 < line.size() ? line[name_end + 2] : '?';
}

TEST_F(window_test, loop_runs_callbacks_and_stops_on_quit_in_the_per_frame)
{
    // The counters are shared by the tests of this process, so each loop test starts them again
    // from 0.
    g_pre = 0;
    g_per = 0;
    g_hint = 0;
    QORVIS_run_loop(
        [](void*) {
            ++g_pre;
            return g_hint;
        },
        [](void*) {
            // The quit comes in the middle of the fifth pass, after its pre-frame has run, so both
            // counters must end at 5.
            if (++g_per == 5) QORVIS_request_quit();
            return 0;
        });
    EXPECT_EQ(g_pre.load(), 5) << "no pre-frame after the quit";
    EXPECT_EQ(g_per.load(), 5);
    // A modal step runs one pass and hands back the per-frame's result.
    EXPECT_EQ(QORVIS_run_modal_step([](void*) { return 0; }, [](void*) { return 42; }), 42);
}

TEST_F(window_test, loop_sleeps_for_input_and_wakes_on_it)
{
    g_pre = 0;
    g_per = 0;
    // A pass without input may sleep for an hour: only the pushed event can end it in time, on a
    // loaded machine too.
    g_hint = static_cast<int>(std::chrono::milliseconds(talvor_test::k_never).count() / 16);
    QORVIS_window_set_callbacks(m_window, nullptr);  // a close then requests quit
    Uint32 window_id = id();
    // Taken here because the loop runs on the test's own thread; inside the lambda, gettid() would
    // name the pusher.
    const pid_t loop_thread = gettid();
    std::thread pusher([window_id, loop_thread] {
        // Pushed once the loop sleeps in its wait for input: a pass begun (its pre-frame ran, its
        // per-frame not yet), the thread asleep, and no pass between the looks.
        const auto until = std::chrono::steady_clock::now() + talvor_test::k_prompt_limit;
        while (std::chrono::steady_clock::now() < until) {
            const int passes = g_pre.load();
            // For example pre-frame 1 and per-frame 0: the first pass has begun and not finished.
            // The second look at g_pre rejects a loop that moved on while the state was being
            // read. An event pushed before the wait began would not show that the loop can be
            // woken.
            if (passes > 0 && g_per.load() == passes - 1 && thread_state(loop_thread) == 'S' && g_pre.load() == passes)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Pushed even when the time limit ran out, so that the loop still ends and the join below
        // returns.
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window_id;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
    });
    auto start = std::chrono::steady_clock::now();
    QORVIS_run_loop(
        [](void*) {
            ++g_pre;
            return g_hint;
        },
        [](void*) {
            ++g_per;
            return 0;
        });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pusher.join();
    EXPECT_LT(seconds, static_cast<double>(talvor_test::k_prompt_limit.count())) << "the pushed event ended the wait";
    // Events from the X server may wake a few extra passes, so the limit is loose; a spinning loop
    // would go far beyond it.
    EXPECT_LE(g_per.load(), 10) << "the loop slept instead of spinning";
}

// ---- Monitors, clipboard, cursors ----------------------------------------------------------

TEST_F(window_test, monitors_report_32_bits_and_a_refresh_rate)
{
    ASSERT_GE(QORVIS_count_monitors(), 1);
    int x = -1, y = -1, w = 0, h = 0, bits = 0, rate = 0;
    ASSERT_TRUE(QORVIS_get_monitor_mode(0, &x, &y, &w, &h, &bits, &rate));
    EXPECT_EQ(bits, 32);
    EXPECT_GT(rate, 0);
    EXPECT_GT(w, 0);
    // An index equal to the count is one past the last monitor and must be refused.
    EXPECT_FALSE(QORVIS_get_monitor_mode(QORVIS_count_monitors(), &x, nullptr, nullptr, nullptr, nullptr, nullptr));

    // Carries the current mode into the callback through its user pointer, as the lambda cannot
    // capture. The braces fill the first four fields; current and count keep their defaults.
    struct found_t {
        int w, h, bits, rate;
        bool current = false;
        int count = 0;
    } found{w, h, bits, rate};
    QORVIS_enum_display_modes(
        0,
        [](int mw, int mh, int mb, int mr, void* u) {
            auto* f = static_cast<found_t*>(u);
            ++f->count;
            EXPECT_EQ(mb, 32);
            EXPECT_GT(mr, 0);
            if (mw == f->w && mh == f->h && mr == f->rate) f->current = true;
        },
        &found);
    EXPECT_TRUE(found.current) << "the current mode is among the listed ones";
    // Asks for the mode already in use, which must be accepted. A width 7 larger stands for a mode
    // that the monitor does not list and must be refused.
    EXPECT_TRUE(QORVIS_set_display_mode(0, w, h, bits, rate));
    EXPECT_FALSE(QORVIS_set_display_mode(0, w + 7, h, bits, rate));

    QORVIS_monitor_record rec;
    ASSERT_NE(QORVIS_get_monitor_device(0, &rec), nullptr);
    EXPECT_EQ(rec.flags & 1u, 1u) << "index 0 is the primary";
    EXPECT_EQ(QORVIS_get_monitor_device(QORVIS_count_monitors(), &rec), nullptr);
}

TEST_F(window_test, clipboard_round_trips_utf8_and_skips_empty_text)
{
    std::string got;
    // Copies the text while the callback runs, so the test does not rely on the pointer
    // afterwards.
    auto collect = [](const char* t, void* u) { *static_cast<std::string*>(u) = t; };
    QORVIS_set_clipboard("Zürich ✓/ü");
    EXPECT_EQ(QORVIS_get_clipboard(collect, &got), 1);
    EXPECT_EQ(got, "Zürich ✓/ü");

    // A callback made with empty text would overwrite this, so the unchanged value shows that none
    // was made.
    got = "untouched";
    QORVIS_set_clipboard("");
    QORVIS_get_clipboard(collect, &got);
    EXPECT_EQ(got, "untouched");
}

TEST_F(window_test, cursor_hide_count_and_colour_cursors)
{
    QORVIS_hide_cursor();
    QORVIS_hide_cursor();
    // Hides are counted: two hides make 2, this show leaves 1 and the cursor stays hidden, and the
    // next reaches 0 and shows it.
    EXPECT_EQ(QORVIS_show_cursor(), 1);
    EXPECT_FALSE(QORVIS_cursor_visible());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(QORVIS_show_cursor(), 0);
    EXPECT_EQ(QORVIS_show_cursor(), 0) << "a show at 0 stays at 0";
    EXPECT_TRUE(QORVIS_cursor_visible());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    // If the extra show had taken the count to -1, this hide would only bring it back to 0 and
    // leave the cursor visible.
    QORVIS_hide_cursor();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "the next hide hides at once";
    // Brings the count back to 0; the video layer stays up between tests, so a hidden cursor could
    // carry over.
    QORVIS_show_cursor();

    // 2x2, bottom row first, 4 padding bytes per row.
    const unsigned char px[] = {255, 0, 0,   255, 0,   255, 0,   255, 9, 9, 9, 9,
                                0,   0, 255, 255, 255, 255, 255, 255, 9, 9, 9, 9};
    // A row is 2 * 4 bytes of pixels plus 4 of padding, 12 in all, so the second row starts at
    // px[12] and the 9s are not pixels.
    SDL_Cursor* cursor = QORVIS_icon_from_rgba(2, 2, 4, px, 1, 1);
    ASSERT_NE(cursor, nullptr);
    QORVIS_set_cursor(cursor);
    EXPECT_EQ(SDL_GetCursor(), cursor);
    // Null brings back another cursor. This comes before the destroy, so that the cursor being
    // freed is no longer the one in use.
    QORVIS_set_cursor(nullptr);
    EXPECT_NE(SDL_GetCursor(), cursor);
    QORVIS_destroy_icon(cursor);
    // A width of 0 gives null and no cursor, so there is nothing to destroy.
    EXPECT_EQ(QORVIS_icon_from_rgba(0, 2, 0, px, 0, 0), nullptr);
}

}  // namespace
