/*
 * Asks the X server for a one-pixel image of an SDL window and splits it into red, green and blue
 * bytes; a failure returns false and leaves rgb as it was.
 */
#include "tests/platform/x11_pixels.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

bool read_window_pixel(SDL_Window* window, int x, int y, unsigned char rgb[3])
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    XSync(info.info.x11.display, False);
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    unsigned long pixel = XGetPixel(image, 0, 0);
    // The mask's trailing zeros give the shift: red_mask 0xff0000 shifts by 16, so 0x123456 yields
    // 0x12.
    rgb[0] = static_cast<unsigned char>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
    rgb[1] = static_cast<unsigned char>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
    rgb[2] = static_cast<unsigned char>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
    XDestroyImage(image);
    return true;
}
