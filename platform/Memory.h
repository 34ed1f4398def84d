#pragma once

#include <cstddef>

namespace Memory {
struct Region;

// Makes the pages of [data, data + size) present and writable ahead of their first use, where
// the system offers that, so that a thread filling them later does not stop at each new page.
// The contents stay as they are; another thread may write there meanwhile.
void prefaultForWriting(void *data, size_t size);

// A malloc-compatible pair: blocks asked for on a thread inside a RegionScope come from that
// scope's region, all others from malloc; release() takes blocks of either kind, from any thread.
void *allocate(size_t size);
void release(void *block);

// While it lives, the blocks this thread asks for through allocate() are cut one after another
// from a region reserved for about expectedSize bytes, whose pages a second thread makes present
// a little ahead of use (so the allocating thread does not stop at each new page). What does not
// fit goes to malloc. The region's unused end is given back when the scope ends, the rest when
// the last of its blocks is released, whenever that is. On systems without this (or when the
// region cannot be had) everything comes from malloc.
class RegionScope {
public:
    explicit RegionScope(size_t expectedSize);
    ~RegionScope();
    RegionScope(const RegionScope &) = delete;
    RegionScope &operator=(const RegionScope &) = delete;

private:
    Region *m_region = nullptr;
    Region *m_outer = nullptr;
};

// How many regions still hold blocks (or are being filled).
int regionsInUse();
} // namespace Memory
