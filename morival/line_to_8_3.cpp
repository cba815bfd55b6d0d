#include "morival/line_to_8_3.hpp"

namespace morival {

void line_to_8_3(std::string& name_8_3, std::string_view line) {
    name_8_3.clear();
    if (!line.empty() && line.front() == ' ')
        return;
    std::string_view tmp = line.substr(0, 12);
    name_8_3.assign(tmp.substr(0, tmp.find(' ')));
    std::string_view extension = tmp.size() < 3 ? tmp : tmp.substr(tmp.size() - 3);
    extension = extension.substr(0, extension.find(' '));
    if (!extension.empty() && extension.front() != '\n') {
        name_8_3 += '.';
        name_8_3.append(extension);
    }
}

} // namespace morival
