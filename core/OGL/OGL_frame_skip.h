#pragma once
// Leaves out the drawing of a frame whose picture would equal the one on screen.
//
// A page that shows nothing new still runs its frames (widgets update, timers fire, the test
// shell answers), but drawing the same picture again is most of an idle frame's cost on a
// software renderer. While watching, every GL call of the main thread passes a thunk that adds
// the call and the data it reads (uniforms, client vertex arrays and indices, uploaded buffers)
// to a fingerprint of the frame. A frame runs "dry" when the frame before it showed the same
// picture as the one before that: state calls reach GL as always, but clears, draws and blits
// to a window are left out and no buffers are swapped. A dry frame whose fingerprint differs
// from the picture on screen makes the next frame draw; so do input, exposure and captures, at
// once when the frame has not drawn yet. Anything the fingerprint cannot judge (a texture
// upload, a mapped buffer, indices in a buffer object with client vertices) counts as a change.
// Every 30th frame in a row that would run dry draws anyway.
#include <cstddef>
#include <cstdint>

// Starts or stops watching the GL table (the program starts it once its graphics are up and
// stops it before they go). Starting takes the table as it is then as the one to call.
void OGL_set_skip_unchanged_frames(bool on);
bool OGL_skipping_unchanged_frames();

// True while the current frame leaves out drawing to windows: what they show stays as it is.
bool OGL_frame_is_dry();

// The picture must be drawn: the current frame draws when it has not drawn anything yet, the
// next one otherwise. For input, exposure, a resize and captures that read the picture.
void OGL_draw_next_frame();

// Data that reaches GL without a call (persistently mapped buffers): its content stands for the
// buffer range in the fingerprint.
void OGL_frame_note_buffer_data(std::uint32_t buffer, std::uint64_t offset, const void* data, std::size_t n);

// Ends the frame's fingerprint and chooses the next frame's kind; true when this frame drew and
// its buffers are to be shown. Always true while not watching.
bool OGL_frame_skip_end_frame();

struct OGL_frame_skip_counts {
    long drawn = 0;
    long skipped = 0;
    // The last call that counted as a change the fingerprint cannot judge ("" when none).
    const char* last_change = "";
};
OGL_frame_skip_counts OGL_frame_skip_stats();
