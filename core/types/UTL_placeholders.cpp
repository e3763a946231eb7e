/*
 * Fills numbered placeholders in a text and lists the numbers that a text uses. Both functions
 * walk from one "%" to the next and leave it to a single reader to decide what a placeholder is,
 * so they agree on the grammar. Only filling knows the limit n.
 */
#include "core/types/UTL_placeholders.h"

#include <algorithm>

namespace {

// The number stays 0 when no digit follows the first "%", and both callers reject that; close has
// a meaning only when complete is true.
struct placeholder {
    std::size_t open = 0;   // the first "%"
    std::size_t close = 0;  // the closing "%"
    long long number = 0;
    bool complete = false;
};

// Reads the placeholder that would start at the "%" at position p.
placeholder read_placeholder(const std::string& t, std::size_t p)
{
    placeholder ph;
    ph.open = p;
    std::size_t colon = t.find(':', p + 1);
    if (colon == std::string::npos) return ph;
    std::size_t close = t.find('%', colon + 1);
    if (close == std::string::npos) return ph;
    for (std::size_t i = p + 1; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        ph.number = ph.number * 10 + (t[i] - '0');
        if (ph.number > 1000000) break;  // far beyond any argument count
    }
    ph.close = close;
    ph.complete = true;
    return ph;
}

}  // namespace

std::string UTL_fill_params(const std::string& templ, int n, const std::string* const* args)
{
    std::string out = templ;
    std::size_t pos = 0;
    while (true) {
        std::size_t p = out.find('%', pos);
        if (p == std::string::npos) break;
        placeholder ph = read_placeholder(out, p);
        if (!ph.complete || ph.number < 1 || ph.number > n) {
            // Step over this one "%" only, as a real placeholder may start before the close that
            // was found: in "100% of %1:x%" the first "%" reads as number 0, and the next one is
            // filled.
            pos = p + 1;
            continue;
        }
        const std::string& arg = *args[ph.number - 1];
        out.replace(p, ph.close - p + 1, arg);
        pos = p + arg.size();
    }
    return out;
}

std::vector<int> UTL_placeholder_numbers(const std::string& text)
{
    std::vector<int> numbers;
    std::size_t pos = 0;
    while (true) {
        std::size_t p = text.find('%', pos);
        if (p == std::string::npos) break;
        placeholder ph = read_placeholder(text, p);
        if (!ph.complete || ph.number < 1) {
            pos = p + 1;
            continue;
        }
        numbers.push_back(static_cast<int>(ph.number));
        pos = ph.close + 1;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}
