#pragma once
// A search in an ascending list of positions that starts where the previous
// one ended.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zelk {

// The index of the first element of v (ascending) not less than x, or
// v.size(). The search goes outward from `hint`, where the previous search
// ended, and leaves the answer in it. The evaluator looks at the parts of a
// line mostly from left to right, or each inside the last, so a search
// usually takes a step or two, and never much more than twice a binary
// search.
//   v = {2, 4, 6, 9}:  x = 5 → 2;  x = 9 → 3;  x = 10 → 4;  x = 0 → 0
inline std::size_t Seek(const std::vector<std::size_t>& v, std::size_t x, std::size_t& hint)
{
    const std::size_t n = v.size();
    std::size_t lo = 0;  // v[i] < x for every i < lo
    std::size_t hi = 0;  // hi == n or v[hi] >= x
    std::size_t step = 1;
    const std::size_t h = std::min(hint, n);
    if (h < n && v[h] < x) {
        lo = h + 1;
        while (lo + step - 1 < n && v[lo + step - 1] < x) {
            lo += step;
            step *= 2;
        }
        hi = std::min(lo + step - 1, n);
    } else {
        hi = h;
        while (hi >= step && v[hi - step] >= x) {
            hi -= step;
            step *= 2;
        }
        lo = hi >= step ? hi - step + 1 : 0;
    }
    const auto first = v.begin() + static_cast<std::ptrdiff_t>(lo);
    const auto last = v.begin() + static_cast<std::ptrdiff_t>(hi);
    hint = static_cast<std::size_t>(std::lower_bound(first, last, x) - v.begin());
    return hint;
}

}  // namespace zelk
