#pragma once

#include <string_view>

namespace self_update {

// Removes Unicode white space from both ends.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace self_update
