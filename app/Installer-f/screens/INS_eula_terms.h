// The words of the licence agreement page: the product's own three points (translated when the
// page is built) and the navigation-data supplier's additional terms, which stay in English
// because they are the supplier's binding text.
#pragma once

#include <vector>

// The supplier of the navigation data; it names the terms' heading and their column.
extern const char* const INS_navdata_supplier;

// The product's licence in three points, in English; each is shown as "• " + its translation.
const std::vector<const char*>& INS_eula_points();
// The heading above the supplier's terms, in English (translated on the page).
extern const char* const INS_navdata_terms_heading;

struct INS_navdata_terms {
    const char* opening;                   // in capitals
    const char* acknowledgements_heading;  // "1. ACKNOWLEDGEMENTS"
    std::vector<const char*> lettered;     // "a." to "f."
    std::vector<const char*> numbered;     // "2." to "15."
    const char* closing;                   // "Read, understood and agreed to."
};
const INS_navdata_terms& INS_navdata_terms_text();
