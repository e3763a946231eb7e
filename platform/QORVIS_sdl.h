#pragma once
// The window layer's library, loaded on its first use. A run that never opens a window (a
// headless update) never loads it, nor the sound, display-server and codec libraries it brings
// along: most of such a run's start-up was the dynamic loader mapping them.
//
// The window layer's files include this in place of <SDL.h> and call the library's functions by
// their usual names; each name used here goes through the table below. A library that cannot be
// loaded, or lacks one of the names, ends the process with a message: no window can work then.
#include <SDL.h>

// The list keeps its lines as written: the formatter would break it at every name.
// clang-format off
#define QORVIS_SDL_FUNCTIONS(X)                                                                                   \
    X(SDL_CreateColorCursor) X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_CreateSystemCursor) X(SDL_CreateWindow) \
    X(SDL_DestroyWindow) X(SDL_FreeCursor) X(SDL_FreeSurface) X(SDL_GL_CreateContext) X(SDL_GL_DeleteContext)    \
    X(SDL_GL_GetCurrentContext) X(SDL_GL_GetCurrentWindow) X(SDL_GL_GetProcAddress) X(SDL_GL_MakeCurrent)        \
    X(SDL_GL_ResetAttributes) X(SDL_GL_SetAttribute) X(SDL_GL_SetSwapInterval) X(SDL_GL_SwapWindow)              \
    X(SDL_GetClipboardText) X(SDL_GetCurrentDisplayMode) X(SDL_GetCurrentVideoDriver) X(SDL_GetDisplayBounds)    \
    X(SDL_GetDisplayDPI) X(SDL_GetDisplayMode) X(SDL_GetDisplayName) X(SDL_GetDisplayUsableBounds)               \
    X(SDL_GetError) X(SDL_GetHint) X(SDL_GetKeyFromScancode) X(SDL_GetModState) X(SDL_GetNumDisplayModes)        \
    X(SDL_GetNumVideoDisplays) X(SDL_GetWindowBordersSize) X(SDL_GetWindowData) X(SDL_GetWindowFlags)            \
    X(SDL_GetWindowFromID) X(SDL_GetWindowPosition) X(SDL_GetWindowSize) X(SDL_HasClipboardText)                 \
    X(SDL_InitSubSystem) X(SDL_PeepEvents) X(SDL_PollEvent) X(SDL_QuitSubSystem) X(SDL_SetClipboardText)         \
    X(SDL_SetCursor) X(SDL_SetHint) X(SDL_SetWindowBordered) X(SDL_SetWindowData) X(SDL_SetWindowIcon)          \
    X(SDL_SetWindowMaximumSize)                                                                                  \
    X(SDL_SetWindowMinimumSize) X(SDL_SetWindowPosition) X(SDL_SetWindowResizable) X(SDL_SetWindowSize)          \
    X(SDL_SetWindowTitle) X(SDL_ShowCursor) X(SDL_ShowSimpleMessageBox) X(SDL_ShowWindow) X(SDL_StartTextInput)  \
    X(SDL_TLSCleanup) X(SDL_WaitEventTimeout) X(SDL_free)
// clang-format on

struct QORVIS_sdl_table {
#define QORVIS_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    QORVIS_SDL_FUNCTIONS(QORVIS_SDL_MEMBER)
#undef QORVIS_SDL_MEMBER
};

// The table, the library loaded on the first call. Any thread; the first call from the main thread.
const QORVIS_sdl_table& QORVIS_sdl();
// Whether this layer has loaded the library. Cheap enough for every frame.
bool QORVIS_sdl_loaded();
// Sets a hint now when the library is loaded, else as soon as it is: a hint that must precede the
// library's start is never lost, and setting it never loads the library.
void QORVIS_sdl_hint(const char* name, const char* value);

#ifndef QORVIS_SDL_LOADER
#define QORVIS_SDL_REDIRECT(name) QORVIS_sdl().name
#define SDL_CreateColorCursor QORVIS_SDL_REDIRECT(SDL_CreateColorCursor)
#define SDL_CreateRGBSurfaceWithFormatFrom QORVIS_SDL_REDIRECT(SDL_CreateRGBSurfaceWithFormatFrom)
#define SDL_CreateSystemCursor QORVIS_SDL_REDIRECT(SDL_CreateSystemCursor)
#define SDL_CreateWindow QORVIS_SDL_REDIRECT(SDL_CreateWindow)
#define SDL_DestroyWindow QORVIS_SDL_REDIRECT(SDL_DestroyWindow)
#define SDL_FreeCursor QORVIS_SDL_REDIRECT(SDL_FreeCursor)
#define SDL_FreeSurface QORVIS_SDL_REDIRECT(SDL_FreeSurface)
#define SDL_GL_CreateContext QORVIS_SDL_REDIRECT(SDL_GL_CreateContext)
#define SDL_GL_DeleteContext QORVIS_SDL_REDIRECT(SDL_GL_DeleteContext)
#define SDL_GL_GetCurrentContext QORVIS_SDL_REDIRECT(SDL_GL_GetCurrentContext)
#define SDL_GL_GetCurrentWindow QORVIS_SDL_REDIRECT(SDL_GL_GetCurrentWindow)
#define SDL_GL_GetProcAddress QORVIS_SDL_REDIRECT(SDL_GL_GetProcAddress)
#define SDL_GL_MakeCurrent QORVIS_SDL_REDIRECT(SDL_GL_MakeCurrent)
#define SDL_GL_ResetAttributes QORVIS_SDL_REDIRECT(SDL_GL_ResetAttributes)
#define SDL_GL_SetAttribute QORVIS_SDL_REDIRECT(SDL_GL_SetAttribute)
#define SDL_GL_SetSwapInterval QORVIS_SDL_REDIRECT(SDL_GL_SetSwapInterval)
#define SDL_GL_SwapWindow QORVIS_SDL_REDIRECT(SDL_GL_SwapWindow)
#define SDL_GetClipboardText QORVIS_SDL_REDIRECT(SDL_GetClipboardText)
#define SDL_GetCurrentDisplayMode QORVIS_SDL_REDIRECT(SDL_GetCurrentDisplayMode)
#define SDL_GetCurrentVideoDriver QORVIS_SDL_REDIRECT(SDL_GetCurrentVideoDriver)
#define SDL_GetDisplayBounds QORVIS_SDL_REDIRECT(SDL_GetDisplayBounds)
#define SDL_GetDisplayDPI QORVIS_SDL_REDIRECT(SDL_GetDisplayDPI)
#define SDL_GetDisplayMode QORVIS_SDL_REDIRECT(SDL_GetDisplayMode)
#define SDL_GetDisplayName QORVIS_SDL_REDIRECT(SDL_GetDisplayName)
#define SDL_GetDisplayUsableBounds QORVIS_SDL_REDIRECT(SDL_GetDisplayUsableBounds)
#define SDL_GetError QORVIS_SDL_REDIRECT(SDL_GetError)
#define SDL_GetHint QORVIS_SDL_REDIRECT(SDL_GetHint)
#define SDL_GetKeyFromScancode QORVIS_SDL_REDIRECT(SDL_GetKeyFromScancode)
#define SDL_GetModState QORVIS_SDL_REDIRECT(SDL_GetModState)
#define SDL_GetNumDisplayModes QORVIS_SDL_REDIRECT(SDL_GetNumDisplayModes)
#define SDL_GetNumVideoDisplays QORVIS_SDL_REDIRECT(SDL_GetNumVideoDisplays)
#define SDL_GetWindowBordersSize QORVIS_SDL_REDIRECT(SDL_GetWindowBordersSize)
#define SDL_GetWindowData QORVIS_SDL_REDIRECT(SDL_GetWindowData)
#define SDL_GetWindowFlags QORVIS_SDL_REDIRECT(SDL_GetWindowFlags)
#define SDL_GetWindowFromID QORVIS_SDL_REDIRECT(SDL_GetWindowFromID)
#define SDL_GetWindowPosition QORVIS_SDL_REDIRECT(SDL_GetWindowPosition)
#define SDL_GetWindowSize QORVIS_SDL_REDIRECT(SDL_GetWindowSize)
#define SDL_HasClipboardText QORVIS_SDL_REDIRECT(SDL_HasClipboardText)
#define SDL_InitSubSystem QORVIS_SDL_REDIRECT(SDL_InitSubSystem)
#define SDL_PeepEvents QORVIS_SDL_REDIRECT(SDL_PeepEvents)
#define SDL_PollEvent QORVIS_SDL_REDIRECT(SDL_PollEvent)
#define SDL_QuitSubSystem QORVIS_SDL_REDIRECT(SDL_QuitSubSystem)
#define SDL_SetClipboardText QORVIS_SDL_REDIRECT(SDL_SetClipboardText)
#define SDL_SetCursor QORVIS_SDL_REDIRECT(SDL_SetCursor)
#define SDL_SetHint QORVIS_SDL_REDIRECT(SDL_SetHint)
#define SDL_SetWindowBordered QORVIS_SDL_REDIRECT(SDL_SetWindowBordered)
#define SDL_SetWindowData QORVIS_SDL_REDIRECT(SDL_SetWindowData)
#define SDL_SetWindowMaximumSize QORVIS_SDL_REDIRECT(SDL_SetWindowMaximumSize)
#define SDL_SetWindowIcon QORVIS_SDL_REDIRECT(SDL_SetWindowIcon)
#define SDL_SetWindowMinimumSize QORVIS_SDL_REDIRECT(SDL_SetWindowMinimumSize)
#define SDL_SetWindowPosition QORVIS_SDL_REDIRECT(SDL_SetWindowPosition)
#define SDL_SetWindowResizable QORVIS_SDL_REDIRECT(SDL_SetWindowResizable)
#define SDL_SetWindowSize QORVIS_SDL_REDIRECT(SDL_SetWindowSize)
#define SDL_SetWindowTitle QORVIS_SDL_REDIRECT(SDL_SetWindowTitle)
#define SDL_ShowCursor QORVIS_SDL_REDIRECT(SDL_ShowCursor)
#define SDL_ShowSimpleMessageBox QORVIS_SDL_REDIRECT(SDL_ShowSimpleMessageBox)
#define SDL_ShowWindow QORVIS_SDL_REDIRECT(SDL_ShowWindow)
#define SDL_StartTextInput QORVIS_SDL_REDIRECT(SDL_StartTextInput)
#define SDL_TLSCleanup QORVIS_SDL_REDIRECT(SDL_TLSCleanup)
#define SDL_WaitEventTimeout QORVIS_SDL_REDIRECT(SDL_WaitEventTimeout)
#define SDL_free QORVIS_SDL_REDIRECT(SDL_free)
#endif
