// The world map's images.
//
// Sections: a small JSON reader; the topology decoder; rasterising land and lines; the images.
#include "tools/imageset/imageset_map.h"

#include "app/Installer-f/map/INS_region_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

// --- a small JSON reader -----------------------------------------------------------------------

struct json_value {
    // One struct serves every JSON kind, and only the members that fit kind are filled. A boolean
    // uses number, 1 for true and 0 for false.
    enum kind_t { null_k, boolean_k, number_k, string_k, array_k, object_k } kind = null_k;
    double number = 0;
    std::string text;
    std::vector<json_value> items;
    std::map<std::string, json_value> fields;

    // Returns null for a missing key, and also for a value that isn't an object, since its fields
    // are empty. The pointer refers into this value and lasts only as long as it does.
    const json_value* field(const std::string& name) const
    {
        auto it = fields.find(name);
        return it == fields.end() ? nullptr : &it->second;
    }
};

// Recursive descent over a buffer it doesn't own: the text given to the constructor must outlive
// the reader. Each helper moves m_p past what it accepted, and a false from any of them ends the
// whole read, so nothing backtracks.
class json_reader {
public:
    explicit json_reader(const std::string& text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool read(json_value& out)
    {
        // A document is one value with nothing but whitespace after it; trailing text makes the
        // read fail.
        if (!value(out, 0)) return false;
        skip();
        return m_p == m_end;
    }

private:
    void skip()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
    }
    bool literal(const char* word)
    {
        const std::size_t n = std::char_traits<char>::length(word);
        // The length is checked first so that the comparison never reads past m_end.
        if (static_cast<std::size_t>(m_end - m_p) < n || std::string(m_p, n) != word) return false;
        m_p += n;
        return true;
    }
    // Expects m_p on the opening quote and leaves it just after the closing one. Bytes outside
    // escapes are copied unchanged, so UTF-8 passes through. Text that ends before the closing
    // quote fails.
    bool string(std::string& out)
    {
        if (m_p >= m_end || *m_p != '"') return false;
        for (++m_p; m_p < m_end && *m_p != '"'; ++m_p) {
            if (*m_p != '\\') {
                out += *m_p;
                continue;
            }
            if (++m_p >= m_end) return false;
            switch (*m_p) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u':  // names only: kept as a placeholder, never shown
                // Here m_p is on the u, so five characters must remain: the u and its four digits.
                // Adding 4 stops on the last digit, and the loop's own increment then steps past
                // it.
                if (m_end - m_p < 5) return false;
                m_p += 4;
                out += '?';
                break;
            // Covers the escaped quote, backslash and slash, which stand for themselves; any other
            // escaped character is kept too.
            default: out += *m_p;
            }
        }
        if (m_p >= m_end) return false;
        ++m_p;
        return true;
    }
    bool value(json_value& out, int depth)
    {
        // Bounds the recursion, so deeply nested input fails instead of exhausting the stack. The
        // outermost value has depth 0.
        if (depth > 64) return false;
        skip();
        if (m_p >= m_end) return false;
        switch (*m_p) {
        case '{':
            out.kind = json_value::object_k;
            ++m_p;
            skip();
            // The empty object is handled before the loop, because the loop demands a key first.
            // That also makes a trailing comma an error.
            if (m_p < m_end && *m_p == '}') return ++m_p, true;
            for (;;) {
                skip();
                std::string key;
                if (!string(key)) return false;
                skip();
                if (m_p >= m_end || *m_p++ != ':') return false;
                if (!value(out.fields[key], depth + 1)) return false;
                skip();
                if (m_p >= m_end) return false;
                if (*m_p == '}') return ++m_p, true;
                if (*m_p++ != ',') return false;
            }
        case '[':
            out.kind = json_value::array_k;
            ++m_p;
            skip();
            if (m_p < m_end && *m_p == ']') return ++m_p, true;
            for (;;) {
                out.items.emplace_back();
                // The reference to the new item stays valid during the call, because the recursion
                // adds only to that item's own members and not to this vector.
                if (!value(out.items.back(), depth + 1)) return false;
                skip();
                if (m_p >= m_end) return false;
                if (*m_p == ']') return ++m_p, true;
                if (*m_p++ != ',') return false;
            }
        case '"': out.kind = json_value::string_k; return string(out.text);
        case 't': out.kind = json_value::boolean_k, out.number = 1; return literal("true");
        case 'f': out.kind = json_value::boolean_k; return literal("false");
        case 'n': return literal("null");
        default: {
            char* end = nullptr;
            // strtod needs a terminated string, which the buffer's range doesn't promise, so it
            // works on a copy of at most 64 characters. The distance it advanced in the copy is
            // then applied to m_p.
            const std::string rest(m_p, static_cast<std::size_t>(std::min<std::ptrdiff_t>(m_end - m_p, 64)));
            out.number = std::strtod(rest.c_str(), &end);
            // strtod consumed nothing, so this character can't start a value.
            if (end == rest.c_str()) return false;
            out.kind = json_value::number_k;
            m_p += end - rest.c_str();
            return true;
        }
        }
    }

    const char* m_p;
    const char* m_end;
};

// --- the topology decoder ----------------------------------------------------------------------

struct topology {
    // Decoded points in degrees, in the order of the file, because geometries refer to arcs by
    // position.
    std::vector<std::vector<map_point>> arcs;
};

// Turns the arcs into absolute coordinates. With a transform, each point is stored as a step from
// the one before, in whole grid units; without one, points are already absolute and the default
// scale 1 and offset 0 leave them unchanged.
bool decode_arcs(const json_value& root, topology& topo)
{
    const json_value* arcs = root.field("arcs");
    const json_value* transform = root.field("transform");
    if (!arcs || arcs->kind != json_value::array_k) return false;
    double sx = 1, sy = 1, tx = 0, ty = 0;
    const bool quantised = transform != nullptr;
    if (quantised) {
        const json_value* s = transform->field("scale");
        const json_value* t = transform->field("translate");
        if (!s || !t || s->items.size() != 2 || t->items.size() != 2) return false;
        sx = s->items[0].number, sy = s->items[1].number, tx = t->items[0].number, ty = t->items[1].number;
    }
    for (const json_value& arc : arcs->items) {
        std::vector<map_point> pts;
        // The running sum restarts for each arc, so the first point of an arc is a full grid
        // position and the later ones are steps.
        double x = 0, y = 0;
        for (const json_value& p : arc.items) {
            if (p.items.size() < 2) return false;
            if (quantised) x += p.items[0].number, y += p.items[1].number;
            else x = p.items[0].number, y = p.items[1].number;
            // Scaling is applied to the sum and not to each step, so rounding doesn't build up
            // along an arc. With scale 0.01 and translate -180, x steps of 5 and 3 give sums 5 and
            // 8, and longitudes -179.95 and -179.92.
            pts.push_back({x * sx + tx, y * sy + ty});
        }
        topo.arcs.push_back(std::move(pts));
    }
    return true;
}

// An arc index as TopoJSON writes it: ~i (negative) is arc i reversed.
bool append_arc(const topology& topo, int index, map_ring& ring)
{
    const bool reversed = index < 0;
    // Complement rather than negation, so that arc 0 can be reversed too: -1 means arc 0
    // backwards, and -3 means arc 2 backwards.
    const std::size_t a = static_cast<std::size_t>(reversed ? ~index : index);
    if (a >= topo.arcs.size()) return false;
    // A copy, because reversing must not disturb the arc for other rings that use it in its stored
    // direction.
    std::vector<map_point> pts = topo.arcs[a];
    if (reversed) std::reverse(pts.begin(), pts.end());
    // Consecutive arcs share their joining point.
    ring.insert(ring.end(), pts.begin() + (ring.empty() ? 0 : 1), pts.end());
    return true;
}

// The rings of a Polygon or MultiPolygon geometry.
bool geometry_rings(const topology& topo, const json_value& geometry, std::vector<map_ring>& out,
                    std::vector<int>* arc_uses)
{
    const json_value* type = geometry.field("type");
    const json_value* arcs = geometry.field("arcs");
    // Not an error: such a geometry simply adds no rings.
    if (!type || !arcs) return true;  // an empty geometry
    std::vector<const json_value*> polygons;
    // A Polygon's arcs are a list of rings, while a MultiPolygon's are a list of polygons, one
    // level deeper. Both are brought to a list of polygons here. Holes come out as ordinary rings,
    // and the even-odd fill cuts them out later.
    if (type->text == "Polygon") polygons.push_back(arcs);
    else if (type->text == "MultiPolygon")
        for (const json_value& p : arcs->items) polygons.push_back(&p);
    else return true;
    for (const json_value* polygon : polygons)
        for (const json_value& ring_arcs : polygon->items) {
            map_ring ring;
            for (const json_value& index : ring_arcs.items) {
                const int i = static_cast<int>(index.number);
                if (!append_arc(topo, i, ring)) return false;
                // append_arc has already checked the index, so the count stays in range as long as
                // arc_uses has one entry per arc. A reversed use counts for the same arc as a
                // forward one.
                if (arc_uses) ++(*arc_uses)[static_cast<std::size_t>(i < 0 ? ~i : i)];
            }
            out.push_back(std::move(ring));
        }
    return true;
}

}  // namespace

// Reports the reason on stderr and returns false on failure. The checks before the reset leave out
// untouched, but a bad arc index found later leaves it partly filled, so callers must not use it
// after a false.
bool map_decode_topojson(const std::string& text, map_geography& out)
{
    json_value root;
    json_reader reader(text);
    topology topo;
    const json_value* objects = nullptr;
    // The order matters: root has to be read before objects can point into it, and the arcs must
    // be decoded before any geometry is resolved.
    if (!reader.read(root) || !(objects = root.field("objects")) || !decode_arcs(root, topo)) {
        std::fprintf(stderr, "map data: not a readable topology\n");
        return false;
    }
    const json_value* land = objects->field("land");
    const json_value* countries = objects->field("countries");
    if (!land || !countries) {
        std::fprintf(stderr, "map data: no \"land\" or \"countries\" object\n");
        return false;
    }
    // Accepts either a collection with a geometries list or a single bare geometry, and stops at
    // the first one for which fn fails.
    auto each_geometry = [](const json_value& object, auto&& fn) {
        if (object.field("geometries"))
            for (const json_value& g : object.field("geometries")->items) {
                if (!fn(g)) return false;
            }
        else if (!fn(object)) return false;
        return true;
    };
    out = {};
    if (!each_geometry(*land, [&](const json_value& g) { return geometry_rings(topo, g, out.land, nullptr); })) {
        std::fprintf(stderr, "map data: a land arc index is out of range\n");
        return false;
    }
    // An arc that two countries share is a border; one used once is a coast.
    std::vector<int> uses(topo.arcs.size(), 0);
    // geometry_rings needs somewhere to put its rings, but from the countries only the use counts
    // matter.
    std::vector<map_ring> ignored;
    if (!each_geometry(*countries, [&](const json_value& g) { return geometry_rings(topo, g, ignored, &uses); })) {
        std::fprintf(stderr, "map data: a country arc index is out of range\n");
        return false;
    }
    for (std::size_t a = 0; a < topo.arcs.size(); ++a)
        if (uses[a] >= 2) out.borders.push_back(topo.arcs[a]);
    return true;
}

namespace {

// --- rasterising -------------------------------------------------------------------------------

constexpr int W = INS_MAP_WIDTH, H = INS_MAP_HEIGHT;

// Longitude -180 falls on x = 0, 0 on W / 2 and 90 on three quarters of W. Values outside -180 to
// 180 give positions off the map, which the rasterisers clip.
float map_x(double lon) { return static_cast<float>((lon + 180.0) * W / 360.0); }
// The map spans latitudes -60 to 90, with y growing northwards: -60 is y = 0, 15 is H / 2 and 90
// is H. Anything south of -60 gets a negative y and is clipped.
float map_y(double lat) { return static_cast<float>((lat + 60.0) * H / 150.0); }

// Read once, on the first call of geography(), so it must be set before any map image is painted.
std::string g_map_data_path;

// Loads and decodes the file on first use and keeps it for the rest of the run; a later change of
// path has no effect. A failure ends the program, so callers always get decoded data.
const map_geography& geography()
{
    static const std::unique_ptr<map_geography> geo = [] {
        auto g = std::make_unique<map_geography>();
        std::ifstream in(g_map_data_path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in || !map_decode_topojson(text.str(), *g)) {
            std::fprintf(stderr, "cannot read the map data %s\n", g_map_data_path.c_str());
            std::exit(1);
        }
        return g;
    }();
    return *geo;
}

// The data keeps rings whole across the date line (a step from 179 to -179 degrees). Each ring
// is unwrapped to continuous longitudes and drawn three times, shifted by -360, 0 and 360
// degrees, so both halves land on the map. A closed ring that winds once around a pole is
// closed along that pole's latitude.
std::vector<map_ring> unwrapped_copies(const map_ring& ring, bool closed)
{
    map_ring u;
    for (const map_point& p : ring) {
        // Each point is moved by whole turns until it lies within 180 degrees of its already
        // unwrapped predecessor: 179 followed by -179 becomes 179, 181. The copy shifted by -360
        // then holds -181, -179 and supplies the part at the left edge.
        map_point q = p;
        if (!u.empty()) {
            while (q.lon - u.back().lon > 180) q.lon -= 360;
            while (q.lon - u.back().lon < -180) q.lon += 360;
        }
        u.push_back(q);
    }
    if (closed && u.size() > 2) {
        // The first point's longitude as reached from the last one. An ordinary ring comes back to
        // where it began, but longitudes 0, 90, 180, 270 lead on to 360, a full turn away from the
        // start, which marks a ring around a pole.
        double end = ring.front().lon;
        while (end - u.back().lon > 180) end -= 360;
        while (end - u.back().lon < -180) end += 360;
        if (std::fabs(end - u.front().lon) > 180) {
            double mean = 0;
            // Only the sign of this sum is used, to choose the pole.
            for (const map_point& p : u) mean += p.lat;
            const double pole = mean < 0 ? -90 : 90;
            // Completes the turn at the last latitude, goes to the pole and back along it to the
            // starting longitude; the ring's implied closing edge then joins the start. Without
            // these points the fill would close the ring straight across the map.
            u.push_back({end, u.back().lat});
            u.push_back({end, pole});
            u.push_back({u.front().lon, pole});
        }
    }
    std::vector<map_ring> copies;
    for (double shift : {-360.0, 0.0, 360.0}) {
        map_ring c = u;
        for (map_point& p : c) p.lon += shift;
        copies.push_back(std::move(c));
    }
    return copies;
}

// All land rings ready for filling, built once. Holes get the same three shifts as their outlines,
// so the even-odd count holds in each copy.
const std::vector<map_ring>& land_rings()
{
    static const std::vector<map_ring> rings = [] {
        std::vector<map_ring> out;
        for (const map_ring& r : geography().land)
            for (map_ring& c : unwrapped_copies(r, true)) out.push_back(std::move(c));
        return out;
    }();
    return rings;
}

// Land coverage 0..1 per pixel: even-odd over every ring, 4 sub-rows per pixel, exact horizontal
// coverage of each span.
const std::vector<float>& land_coverage()
{
    static const std::vector<float> cover = [] {
        std::vector<float> c(static_cast<std::size_t>(W) * H, 0.0f);
        constexpr int k_sub = 4;
        std::vector<float> xs;
        for (int y = 0; y < H; ++y)
            for (int s = 0; s < k_sub; ++s) {
                // Samples at the middle of each sub-row: 0.125, 0.375, 0.625 and 0.875 into the
                // pixel.
                const float sy = static_cast<float>(y) + (static_cast<float>(s) + 0.5f) / k_sub;
                xs.clear();
                for (const map_ring& ring : land_rings())
                    for (std::size_t i = 0; i < ring.size(); ++i) {
                        const map_point& a = ring[i];
                        const map_point& b = ring[(i + 1) % ring.size()];
                        const float ay = map_y(a.lat), by = map_y(b.lat);
                        // Keeps only edges whose ends lie on different sides of the sample line.
                        // Treating an end exactly on the line as below makes a vertex shared by
                        // two edges count consistently, and horizontal edges drop out, so the
                        // division below never has a zero divisor.
                        if ((ay <= sy) == (by <= sy)) continue;
                        const float ax = map_x(a.lon), bx = map_x(b.lon);
                        xs.push_back(ax + (sy - ay) / (by - ay) * (bx - ax));
                    }
                std::sort(xs.begin(), xs.end());
                // Sorted crossings pair up as entry and exit, so land lies between each even one
                // and its successor.
                for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
                    const float x0 = std::clamp(xs[k], 0.0f, static_cast<float>(W));
                    const float x1 = std::clamp(xs[k + 1], 0.0f, static_cast<float>(W));
                    for (int px = static_cast<int>(x0); px < W && static_cast<float>(px) < x1; ++px) {
                        // The part of this pixel inside the span. A span from 2.25 to 4.5 gives
                        // pixels 2, 3 and 4 the amounts 0.75, 1 and 0.5, each then divided by the
                        // number of sub-rows.
                        const float covered = std::min(x1, static_cast<float>(px + 1)) -
                                              std::max(x0, static_cast<float>(px));
                        c[static_cast<std::size_t>(y) * W + px] += std::max(0.0f, covered) / k_sub;
                    }
                }
            }
        // Rounding in the sums must not leave a pixel above full coverage.
        for (float& v : c) v = std::min(v, 1.0f);
        return c;
    }();
    return cover;
}

// Raises the coverage under a line segment of the given half width (max, not summed, so joins
// stay even).
void stroke_segment(std::vector<float>& c, float ax, float ay, float bx, float by, float half)
{
    // The box reaches a pixel beyond the line's half width to take in its soft edge, and is cut to
    // the map. A segment wholly off the map leaves an empty range, so shifted copies cost little.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(ax, bx) - half - 1)));
    const int x1 = std::min(W - 1, static_cast<int>(std::ceil(std::max(ax, bx) + half + 1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(ay, by) - half - 1)));
    const int y1 = std::min(H - 1, static_cast<int>(std::ceil(std::max(ay, by) + half + 1)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = paint_sd_segment(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, ax, ay, bx,
                                             by);
            float& v = c[static_cast<std::size_t>(y) * W + x];
            // A one-pixel ramp centred on the line's edge. With half = 0.5, a distance of 0 gives
            // 1, 0.5 gives 0.5, and 1 or more gives 0. With half = 0.3 the peak is only 0.8, so
            // thinner lines also come out fainter.
            v = std::max(v, std::clamp(half + 0.5f - d, 0.0f, 1.0f));
        }
}

// Coverage 0..1 of lines of the given width along the rings.
std::vector<float> line_coverage(const std::vector<map_ring>& rings, bool closed, float width)
{
    std::vector<float> c(static_cast<std::size_t>(W) * H, 0.0f);
    // Rings are unwrapped as open even when closed is true, so the extra edges that close a polar
    // ring along the pole serve the fill only and are not drawn as coast.
    for (const map_ring& whole : rings)
        for (const map_ring& ring : unwrapped_copies(whole, false)) {
            const std::size_t n = ring.size();
            // A closed ring has n edges, the last leading back to the first point; an open line
            // has n - 1. Adding to i instead of subtracting from n keeps an empty ring from
            // wrapping the unsigned count.
            for (std::size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
                const map_point& a = ring[i];
                const map_point& b = ring[(i + 1) % n];
                // An unwrapped ring's closing edge may step across the whole map; the neighbouring
                // copy draws that stretch.
                if (std::fabs(b.lon - a.lon) > 180) continue;
                stroke_segment(c, map_x(a.lon), map_y(a.lat), map_x(b.lon), map_y(b.lat), width * 0.5f);
            }
        }
    return c;
}

// --- the images --------------------------------------------------------------------------------

// Layers are laid bottom first, each over what the pixel holds.
void lay(paint_canvas& canvas, int x, int y, const paint_color& c, float coverage)
{
    if (coverage > 0) canvas.blend(x, y, c, coverage);
}

// Coastlines, borders, the land's shading and the 10-degree tile grid, drawn over the sea's
// backdrop and the region tints, so it lets them through everywhere but on its lines.
void paint_political_bounds(paint_canvas& canvas, const imageset_image&)
{
    const map_geography& geo = geography();
    const std::vector<float>& land = land_coverage();
    // Land rings are stroked closed, but borders are single arcs with two loose ends, so joining
    // those would draw a false line.
    const std::vector<float> coast = line_coverage(geo.land, true, 1.0f);
    const std::vector<float> borders = line_coverage(geo.borders, false, 0.6f);
    // The interface blends in linear light, where a little alpha goes a long way on a dark sea.
    const paint_color land_tone = paint_rgb(222, 210, 178, 0.11f);
    const paint_color grid = paint_rgb(255, 255, 255, 0.025f);
    const paint_color border = paint_rgb(244, 246, 248, 0.30f);
    const paint_color coast_line = paint_rgb(244, 246, 248, 0.85f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * W + x;
            // Tile edges: the units the user picks regions in.
            if (x % INS_MAP_TILE_WIDTH == 0 || y % INS_MAP_TILE_HEIGHT == 0) lay(canvas, x, y, grid, 1.0f);
            // Order decides what shows: the land tone covers the grid, borders go over the land,
            // and the coast comes last to stay the clearest line.
            lay(canvas, x, y, land_tone, land[i]);
            lay(canvas, x, y, border, borders[i]);
            lay(canvas, x, y, coast_line, coast[i]);
        }
}

// Finds the table row from the image's name, as the paint callback receives only the image.
// make_catalog takes those names from the same table. Returns -1 if none matches.
int region_of_image(const char* name)
{
    for (int r = 0; r < INS_REGION_COUNT; ++r)
        if (std::string(name) == INS_region_defs[static_cast<std::size_t>(r)].overlay_image) return r;
    return -1;
}

bool region_holds_pixel(int region, int x, int y)
{
    // Pixels beyond the map belong to no region, so a region touching the map's border is outlined
    // there too. The test must come before the division, which rounds -1 towards zero and would
    // put it in the first tile.
    if (x < 0 || x >= W || y < 0 || y >= H) return false;
    return INS_region_def_holds(region, x / INS_MAP_TILE_WIDTH, y / INS_MAP_TILE_HEIGHT + INS_REGION_FIRST_ROW);
}

// White, tinted when drawn. Alpha is nonzero on exactly the region's tiles (the hit test counts
// those pixels): strongest on its outline, strong on land, lighter on sea, so a selected
// region's coasts still read through its tint.
void paint_region_mask(paint_canvas& canvas, const imageset_image& image)
{
    const int region = region_of_image(image.name);
    const std::vector<float>& land = land_coverage();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            paint_color c = paint_rgb(255, 255, 255, 0.0f);
            if (region_holds_pixel(region, x, y)) {
                // A pixel is on the outline if one of its four direct neighbours is outside the
                // region. Seams between two tiles of the same region therefore get no line.
                const bool edge = !region_holds_pixel(region, x - 1, y) || !region_holds_pixel(region, x + 1, y) ||
                                  !region_holds_pixel(region, x, y - 1) || !region_holds_pixel(region, x, y + 1);
                const float l = land[static_cast<std::size_t>(y) * W + x];
                // Sea gets 0.40, full land 0.85 and a half-covered coast pixel 0.625, all below
                // the outline's 1.
                c.a = edge ? 1.0f : 0.40f + 0.45f * l;
            }
            // Stored directly instead of blended, so the alpha in the image is exactly the value
            // chosen above.
            canvas.pixels()[static_cast<std::size_t>(y) * W + x] = c;
        }
}

// One mask per region in table order, then the political layer. None is opaque, so all are written
// with their alpha channel.
std::vector<imageset_image> make_catalog()
{
    std::vector<imageset_image> out;
    for (const INS_region_def& d : INS_region_defs)
        out.push_back({d.overlay_image, W, H, 1, 1, false, paint_region_mask});
    out.push_back({"ins_map_political_bounds.png", W, H, 1, 1, false, paint_political_bounds});
    return out;
}

}  // namespace

// Only stores the path; a wrong one shows up when the first image that needs the geography is
// painted.
void imageset_set_map_data(const std::string& path) { g_map_data_path = path; }

const std::vector<imageset_image>& imageset_map_catalog()
{
    // Built once, so the begin() and end() that main takes from separate calls belong to the same
    // vector.
    static const std::vector<imageset_image> catalog = make_catalog();
    return catalog;
}
