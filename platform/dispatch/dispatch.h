// The part of libdispatch the system uses: once-only initialisation.
#pragma once

#include <mutex>
#include <utility>

using dispatch_once_t = std::once_flag;

// Runs `block` exactly once per predicate, however many threads call at once; every caller
// returns only after the block has finished.
template <class Block>
void dispatch_once(dispatch_once_t* predicate, Block&& block) {
    std::call_once(*predicate, std::forward<Block>(block));
}
