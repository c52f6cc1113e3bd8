// Key comparison of the engine's hashes: plain equality.
#pragma once

template <class K>
struct BUEqualsPredicate {
    bool operator()(const K& a, const K& b) const { return a == b; }
};
