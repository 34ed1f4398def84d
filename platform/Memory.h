#pragma once

#include <cstddef>

namespace Memory {
struct Region;

// A malloc-compatible pair: blocks asked for on a thread inside a RegionScope come from that
// scope's region, all others from malloc; release() takes blocks of either kind, from any thread.
void *allocate(size_t size);
void release(void *block);

// Cuts the block down to size bytes when it is the last one its region handed out on this thread,
// so that the next blocks follow it closely; returns whether it did. The block keeps its address.
bool shrinkLast(void *block, size_t size);

// While it lives, the blocks this thread asks for through allocate() are cut one after another
// from a region reserved for about expectedSize bytes. The region asks the system for huge pages
// for its first 16 MB where it gives them on request, so that filling a small map's region stops
// once per 2 MB instead of once per 4 KB page. What does not fit goes to malloc. The region's
// unused end is given back when the scope ends, the rest when the last of its blocks is released,
// whenever that is. On systems without this (or when the region cannot be had) everything comes
// from malloc.
class RegionScope {
public:
    explicit RegionScope(size_t expectedSize);
    ~RegionScope();
    RegionScope(const RegionScope &) = delete;
    RegionScope &operator=(const RegionScope &) = delete;

    // From now on a second thread makes the region's pages present a little ahead of the blocks
    // cut from it, so that this thread does not stop at each new page: fresh memory costs the
    // system most the first time it is written. Blocks handed out so far are left alone (a text
    // read into room for its worst case would otherwise take memory it never uses).
    void prefaultAhead();

private:
    Region *m_region = nullptr;
    Region *m_outer = nullptr;
};

// How many regions still hold blocks (or are being filled).
int regionsInUse();
} // namespace Memory
