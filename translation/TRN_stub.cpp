// Temporary: English only, placeholders filled in order. Replaced by the translation loader.
#include "TRN_translate.h"

#include <initializer_list>

namespace {
// Puts the k-th argument in place of the first "%k:label%" span. With "a.txt" as first argument,
// "Copy %1:file% now" has b = 5 and e = 12, so 8 characters are replaced, giving "Copy a.txt now".
std::string fill(std::string t, std::initializer_list<const std::string*> args)
{
    int n = 1;
    for (const std::string* a : args) {
        // The number advances even when the placeholder is missing, so later arguments keep their
        // own numbers.
        std::string key = "%" + std::to_string(n++) + ":";
        auto b = t.find(key);
        if (b == std::string::npos) continue;
        // The search starts after the colon, so it finds the closing "%" and not the opening one.
        auto e = t.find('%', b + key.size());
        if (e == std::string::npos) continue;
        t.replace(b, e - b + 1, *a);
    }
    return t;
}
}  // namespace

std::string TRN_translate(const std::string& english, int) { return english; }
// Pointers are enough, since fill returns before the caller's strings can go away.
std::string TRN_format1(const std::string& t, const std::string& a) { return fill(t, {&a}); }
std::string TRN_format2(const std::string& t, const std::string& a, const std::string& b) { return fill(t, {&a, &b}); }
std::string TRN_format3(const std::string& t, const std::string& a, const std::string& b, const std::string& c)
{
    return fill(t, {&a, &b, &c});
}
std::string TRN_format4(const std::string& t, const std::string& a, const std::string& b, const std::string& c,
                        const std::string& d)
{
    return fill(t, {&a, &b, &c, &d});
}
std::string TRN_format6(const std::string& t, const std::string& a, const std::string& b, const std::string& c,
                        const std::string& d, const std::string& e, const std::string& f)
{
    return fill(t, {&a, &b, &c, &d, &e, &f});
}
