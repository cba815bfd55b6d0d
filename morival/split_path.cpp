/*
 * Walks the line from separator to separator, dropping everything up to each one and copying the
 * component that follows into the next slot.
 */
#include "morival/split_path.hpp"

namespace morival {

void split_path(std::string_view list_line, Slots& slots, int& last_slot)
{
    constexpr auto npos = std::string_view::npos;
    std::string_view work = list_line;
    if (std::size_t colon = work.find(':'); colon != npos)
        work.remove_prefix(colon);
    std::size_t i = 0;
    while (i < slot_count && !work.empty()) {
        // A colon separates only in a drive-relative path such as C:A\B.TXT.
        char separator = (work.find(":\\") == npos && work.find(':') != npos) ? ':' : '\\';
        std::size_t at = work.find(separator);
        // Without a further separator the step still fills a slot, with an empty string:
        // C:\A\B.TXT gives A, B.TXT and an empty slot 2, so last_slot is 2.
        work = at == npos ? std::string_view{} : work.substr(at + 1);
        std::string_view slot = work.substr(0, slot_width);
        slot = slot.substr(0, slot.find('\\'));
        if (!slot.empty() && slot.back() == '\n')
            slot.remove_suffix(1);
        if (!slot.empty() && slot.back() == '"')
            slot.remove_suffix(1);
        slots[i].assign(slot);
        ++i;
    }
    if (i > 0)
        last_slot = static_cast<int>(i) - 1;
}

} // namespace morival
