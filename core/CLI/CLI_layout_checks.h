#pragma once
// Layout expectations of the test shell: whether what a page shows stands clear of its neighbours,
// in every language and window size.
#include <cstdint>

struct gui_rect;

// The gap between two rectangles: the largest distance along either axis between their facing
// edges; 0 when they touch, negative when they overlap.
std::int32_t CLI_rect_gap(const gui_rect& a, const gui_rect& b);

// Registers "expect text <string> clear": the widget that shows the text (the one "click" would
// press) keeps a gap of at least 4 units from every other visible widget that draws something of
// its own (a widget without children), unless one holds the other, as a backdrop does.
// Registers "expect text <string> once" as well: exactly one visible widget shows the text, so a
// page never says the same sentence twice; and "expect widget <string> fits": every visible widget
// whose description (a container's debug name) holds the name is drawn no more than 8 units taller
// than its content measures at its width, so a dialog is no tall, mostly empty panel.
// Registers "expect page clear": in each window on screen, no visible text or button overlaps
// another (two action buttons, which draw their frame edge to edge, keep that gap), each lies inside each box that holds it (up to a scroller, whose content
// moves under it), and a wrapped text has the height its lines need and no word wider than its
// line (which would be cut inside the word): nothing is overprinted or
// cut off at a box's edge, whatever the language.
void CLI_install_layout_checks();
