#pragma once
// Window events pushed into the platform's queue, as the window system would send them (pixels
// from the top left of the window's client area).
#include <SDL.h>

namespace window_events {

inline void push_button(Uint32 window_id, Uint32 type, int x, int y, Uint8 button)
{
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window_id;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

inline void push_motion(Uint32 window_id, int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

}  // namespace window_events
