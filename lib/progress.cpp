#include "lib/progress.hpp"

#include <string>
#include <utility>

namespace listtools {

namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(100);

} // namespace

Progress::Progress(Console& console, std::string prefix)
    : console_(console), prefix_(std::move(prefix)), live_(console.err_is_terminal()),
      next_draw_(std::chrono::steady_clock::now())
{
    console_.err(prefix_);
}

void Progress::advance(long current)
{
    // The clock is read only every 256 lines: the counter must cost nothing on long lists.
    if (!live_ || (current & 0xFF) != 0)
        return;
    auto now = std::chrono::steady_clock::now();
    if (now < next_draw_)
        return;
    next_draw_ = now + redraw_interval;
    draw(current);
}

void Progress::finish(long current)
{
    if (live_)
        draw(current);
    else
        console_.err(std::to_string(current));
}

// Back to the start of the line and the whole text again: other output may have moved the
// cursor since the last drawing, and the number only grows, so nothing needs clearing.
void Progress::draw(long current)
{
    console_.err("\r" + prefix_ + std::to_string(current));
}

} // namespace listtools
