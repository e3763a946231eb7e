#pragma once
// Scroll areas for the gallery: a long list of rows, and a small area of mixed content that other
// pages can drop into any parent.
#include "core/GUI/GUI_types.h"

class gui_scroll_controller;
class gui_widget;

// A vertical scroll area in r whose content is a list of `rows` shaded rows of labels.
gui_scroll_controller* gallery_add_long_list(gui_widget* parent, const gui_rect& r, int rows);
// A scroll area in r that scrolls both ways: text that wraps, a table wider than the area, a
// column of captioned rows.
gui_scroll_controller* gallery_add_demo_scroll_area(gui_widget* parent, const gui_rect& r);
