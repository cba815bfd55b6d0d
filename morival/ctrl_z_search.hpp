#pragma once

#include "morival/workers.hpp"

#include <string_view>

namespace morival {

// The data of a listing ends at its first Ctrl-Z. It is looked for on the threads of
// `workers`, which spreads the first touch of a mapped listing's pages over them too.
std::string_view up_to_ctrl_z(std::string_view bytes, Workers& workers);

} // namespace morival
