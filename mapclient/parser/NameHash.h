#pragma once

#include <cstddef>
#include <string_view>

// A cheap hash for the short element and attribute names of map documents,
// for the tables the scanner and the vocabulary look names up in once per
// element: length and a few characters instead of every byte.
struct NameHash {
    std::size_t operator()(std::u16string_view name) const noexcept {
        std::size_t h = name.size();
        if (!name.empty()) {
            h = h * 131 + name.front();
            h = h * 131 + name.back();
            h = h * 131 + name[name.size() / 2];
        }
        return h * 0x9E3779B97F4A7C15ull;
    }
};
