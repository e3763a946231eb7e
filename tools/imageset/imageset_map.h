#pragma once
// The world map's images: the 21 region masks (white, alpha marks the region's tiles) and the
// coastlines and borders, drawn from the geography file in the tiles' own projection
// (longitude -180..180 over 540 px, latitude -60..90 over 210 px).
#include "tools/imageset/imageset_catalog.h"

#include <string>
#include <vector>

// The geography file (TopoJSON) the map images are drawn from; set before painting.
void imageset_set_map_data(const std::string& path);
const std::vector<imageset_image>& imageset_map_catalog();

// ---- Decoding, shared with the tests of the painter ----
struct map_point {
    double lon, lat;
};
using map_ring = std::vector<map_point>;
struct map_geography {
    std::vector<map_ring> land;     // rings of the land polygons (holes included; even-odd)
    std::vector<map_ring> borders;  // lines between two countries
};
// False, with a message on standard error, when the text is not a topology with "land" and
// "countries" objects.
bool map_decode_topojson(const std::string& text, map_geography& out);
