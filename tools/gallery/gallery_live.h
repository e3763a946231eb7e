#pragma once
// A widget page run live, as the program runs its screens: through the shell's framework (the
// window, the clock, the test shell, window input routed into the page's tree, focus) with the
// page's tree as the main window's root. Main thread.
#include "tools/gallery/gallery_pages.h"

#include <string>
#include <utility>
#include <vector>


struct gallery_run_options {
    std::string scene = "rects";
    std::string page;                         // a widget page: looked up among the pages only
    std::string shot;                         // written after the first full frame (or at shot_at), then the run ends
    std::string type;                         // typed one character a frame from the second frame on, before the shot
    std::vector<std::pair<int, int>> clicks;  // window pixels from the top left, before the typing
    std::string record;                       // records the session's input as "Output/interactions/<record>_<n>.ixn"
    std::string dump;                         // the page's widget tree, written at the end of the run
    double clock_step = 0;           // > 0: the clock advances this many seconds a frame, whatever the wall clock
    double shot_at = -1;             // >= 0: the shot is taken once the clock reaches these seconds
    int frames = -1;                 // without a shot: frames to run (default until closed)
    bool stats = false;              // with frames: CPU time and draw calls per frame, on stdout
    gallery_window_options windows;  // the floating windows a page opens
    int width = 960, height = 640;
};

// Each widget of the tree on a line, indented by depth: its rectangle, what it shows, and for
// buttons whether they are on and which holds the keyboard focus.
std::string gallery_dump_tree(const gui_widget* root);

// The text of --type split into what arrives as one key each: "\t" (the two characters, or a
// real tab) becomes a tab; a non-ASCII character stays whole as its UTF-8 bytes.
std::vector<std::string> gallery_type_units(const std::string& text);

// CPU milliseconds the calling thread has used (the drawing thread's figure of --stats).
double gallery_thread_cpu_ms();

// Runs the page until the shot, the frame count or the window's close; returns the exit status
// (1 when the start-up, the shot or an expectation of a test-shell script failed).
int gallery_run_live(const gallery_page& page, const gallery_run_options& options, int argc, char** argv);
