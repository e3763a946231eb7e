#pragma once
// The frame limit shared by the framework's frame and the tests.

// Seconds to sleep after a frame that took `frame_seconds`, so that frames come no faster than
// about 30 per second.
double INS_frame_sleep_seconds(double frame_seconds);
