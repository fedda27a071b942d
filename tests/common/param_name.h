#pragma once
// GoogleTest parameter names from a table row's `what` text: letters and digits kept,
// everything else an underscore ("a 450 character description" names the row
// a_450_character_description).

#include <cctype>
#include <string>

namespace ov::test {

struct NameFromWhat {
    template <typename Info>
    std::string operator()(const Info& info) const {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    }
};

}  // namespace ov::test
