#pragma once
#include <openssl/crypto.h>

#include <string>

namespace tarvo::engine {

// Overwrites the string's whole buffer (also what a move or a shrink left behind in it)
// and empties it. The allocation itself is released later by the string as usual.
template <class Allocator>
void wipe_secret(std::basic_string<char, std::char_traits<char>, Allocator>& secret) {
    secret.resize(secret.capacity());  // within capacity: no reallocation
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

}  // namespace tarvo::engine
