#include "morival/line_to_8_3.hpp"

namespace morival {

namespace {

// Up to, not including, the first blank.
std::string_view before_blank(std::string_view s)
{
    std::size_t k = 0;
    while (k < s.size() && s[k] != ' ')
        ++k;
    return s.substr(0, k);
}

} // namespace

void line_to_8_3(std::string& name_8_3, std::string_view line)
{
    name_8_3.clear();
    if (!line.empty() && line.front() == ' ')
        return;
    std::string_view tmp = line.substr(0, 12);
    name_8_3.assign(before_blank(tmp));
    std::string_view extension = before_blank(tmp.size() < 3 ? tmp : tmp.substr(tmp.size() - 3));
    if (!extension.empty() && extension.front() != '\n') {
        name_8_3 += '.';
        name_8_3.append(extension);
    }
}

} // namespace morival
