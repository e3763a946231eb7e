#pragma once
// The installer window's header images: the product's mark beside the window's title, and the
// small check that marks the steps already done.
#include "tools/imageset/imageset_catalog.h"

#include <vector>

const std::vector<imageset_image>& imageset_brand_catalog();
