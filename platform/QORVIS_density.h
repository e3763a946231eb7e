#pragma once
// The display's density as a Linux desktop publishes it: its settings daemon writes "Xft.dpi"
// into the X server's resource database; toolkits' own variables (GDK_SCALE, QT_SCALE_FACTOR)
// scale the usual 96 dots per inch; without either, the screen's size in pixels and millimetres
// says it.
#include <string>

struct QORVIS_density_sources {
    std::string x_resources;      // the resource database's text (the root window's RESOURCE_MANAGER)
    std::string gdk_scale;        // GDK_SCALE's value
    std::string qt_scale_factor;  // QT_SCALE_FACTOR's value
    float screen_dpi = 0;         // from the screen's size; 0 when unknown
};

// Dots per inch, from the first source that gives a positive number: Xft.dpi, 96 x GDK_SCALE,
// 96 x QT_SCALE_FACTOR, the screen's; 96 when none does.
float QORVIS_desktop_dpi(const QORVIS_density_sources& sources);

// This desktop's sources: the X server's resources while the window layer is up on X, the
// environment, and the window library's reading of the first display.
QORVIS_density_sources QORVIS_read_density_sources();
