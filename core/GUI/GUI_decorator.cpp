#include "core/GUI/GUI_decorator.h"

#include <algorithm>

std::int32_t gui_decorator_rounded_solid_bkgnd::drawn_radius(const gui_rect& visible) const
{
    if (m_radius < 0) return 0;
    const std::int32_t limit = std::max(visible.width(), visible.height()) / 2;
    return std::min(m_radius, limit);
}
