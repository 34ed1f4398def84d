#include "platform/Memory.h"

#include <QtGlobal>

#include <cstdlib>

#ifdef Q_OS_LINUX
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>
#endif

namespace Memory {

#ifdef Q_OS_LINUX

struct Region {
    char *base = nullptr;
    size_t reserved = 0; // changed only under registryMutex
    size_t used = 0; // only by the filling thread
    size_t lastBlock = 0; // where the last block begins; only by the filling thread
    std::atomic<size_t> live { 0 };
    bool sealed = false; // under registryMutex
    // How far the helper should make pages present; stopPrefault ends it. asked is changed only
    // by the filling thread, and only once the helper runs.
    std::atomic<size_t> wanted { 0 };
    size_t asked = 0;
    std::thread helper;
};

namespace {

constexpr size_t blockAlignment = 16; // as malloc's
// The size of a huge page on the systems we know; a region of at least this much starts on such
// a boundary so that the system can back it with huge pages.
constexpr size_t hugePage = 2 << 20;
// Huge pages are asked for the first this many bytes of a region only. A few of them spare a small
// map's read thousands of page faults; a long run of them is what costs most where the system has
// to find and clear whole 2 MB blocks (after another program gave back a lot of memory, or on a
// host that takes freed memory back): on the 100 MB map, huge pages throughout made the median
// format twice as slow there as small pages beyond this span, and no round faster.
constexpr size_t hugePageSpan = 16 << 20;

// How far ahead of the last block the helper makes pages present, in steps of a huge page: small,
// as whatever is present beyond the last block counts to the peak memory of the read.
constexpr size_t prefaultLead = 2 << 20;
constexpr size_t prefaultStep = 2 << 20;
constexpr size_t stopPrefault = SIZE_MAX;

std::mutex registryMutex;
std::vector<Region *> registry;
std::atomic<int> regionCount { 0 };
thread_local Region *currentRegion = nullptr;

size_t pageSize()
{
    static const auto size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

size_t roundUp(size_t size, size_t unit)
{
    return (size + unit - 1) & ~(unit - 1);
}

size_t aligned(size_t size)
{
    return roundUp(size, blockAlignment);
}

// Address space for size bytes (a multiple of the page size) that takes memory only when first
// written, starting on a huge-page boundary when it is that large.
char *reserve(size_t size)
{
    const size_t slack = size >= hugePage ? hugePage : 0;
    void *mapped = mmap(nullptr, size + slack, PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto *start = static_cast<char *>(mapped);
    if (slack == 0)
        return start;
    char *base = reinterpret_cast<char *>(roundUp(reinterpret_cast<uintptr_t>(start), hugePage));
    if (base > start)
        munmap(start, static_cast<size_t>(base - start));
    if (const size_t after = static_cast<size_t>(start + size + slack - (base + size)))
        munmap(base + size, after);
#ifdef MADV_HUGEPAGE
    // A request, not a must: where the system keeps huge pages for those who ask (or gives them
    // to everyone, or to no one), this changes nothing or fails harmlessly.
    madvise(base, std::min(size, hugePageSpan), MADV_HUGEPAGE);
#endif
    return base;
}

void prefaultLoop(Region *region, size_t from)
{
#ifdef MADV_POPULATE_WRITE
    size_t done = from;
    for (;;) {
        const size_t wanted = region->wanted.load(std::memory_order_acquire);
        if (wanted == stopPrefault)
            return;
        if (done >= wanted) {
            region->wanted.wait(wanted, std::memory_order_acquire);
            continue;
        }
        const size_t from = done & ~(pageSize() - 1);
        const size_t to = std::min(wanted, done + prefaultStep);
        // Refused before Linux 5.14: the filling thread then meets each page itself.
        if (madvise(region->base + from, to - from, MADV_POPULATE_WRITE) != 0)
            return;
        done = to;
    }
#else
    Q_UNUSED(region)
    Q_UNUSED(from)
#endif
}

void stopHelper(Region *region)
{
    if (region->helper.joinable()) {
        region->wanted.store(stopPrefault, std::memory_order_release);
        region->wanted.notify_one();
        region->helper.join();
    }
}

// Under registryMutex.
void destroyLocked(Region *region)
{
    registry.erase(std::find(registry.begin(), registry.end(), region));
    if (region->reserved > 0)
        munmap(region->base, region->reserved);
    delete region;
    regionCount.fetch_sub(1, std::memory_order_release);
}

} // namespace

void *allocate(size_t size)
{
    Region *region = currentRegion;
    if (region && size > 0) {
        const size_t need = aligned(size);
        if (need >= size && need <= region->reserved - region->used) {
            void *block = region->base + region->used;
            region->lastBlock = region->used;
            region->used += need;
            region->live.fetch_add(1, std::memory_order_relaxed);
            if (region->asked != 0 && region->used + prefaultLead >= region->asked + prefaultStep
                && region->asked < region->reserved) {
                region->asked = std::min(region->reserved, region->used + prefaultLead);
                region->wanted.store(region->asked, std::memory_order_release);
                region->wanted.notify_one();
            }
            return block;
        }
    }
    return std::malloc(size);
}

bool shrinkLast(void *block, size_t size)
{
    Region *region = currentRegion;
    if (!region || static_cast<char *>(block) != region->base + region->lastBlock
        || region->lastBlock == region->used)
        return false;
    const size_t need = std::max(aligned(size), blockAlignment);
    if (need < size || region->lastBlock + need > region->used)
        return false;
    region->used = region->lastBlock + need;
    return true;
}

void release(void *block)
{
    if (!block)
        return;
    if (regionCount.load(std::memory_order_acquire) > 0) {
        const std::lock_guard lock(registryMutex);
        for (Region *region : registry) {
            if (static_cast<char *>(block) >= region->base
                && static_cast<char *>(block) < region->base + region->reserved) {
                if (region->live.fetch_sub(1, std::memory_order_acq_rel) == 1 && region->sealed)
                    destroyLocked(region);
                return;
            }
        }
    }
    std::free(block);
}

RegionScope::RegionScope(size_t expectedSize)
{
    const size_t size = roundUp(expectedSize, pageSize());
    if (size == 0 || size < expectedSize)
        return;
#ifdef __GLIBC__
    // Free pages the heap still holds would no longer be reused by what goes into the region;
    // given back now, they do not add to the peak.
    malloc_trim(0);
#endif
    char *base = reserve(size);
    if (!base)
        return;
    auto *region = new (std::nothrow) Region;
    if (!region) {
        munmap(base, size);
        return;
    }
    region->base = base;
    region->reserved = size;
    try {
        const std::lock_guard lock(registryMutex);
        registry.push_back(region);
    } catch (const std::bad_alloc &) {
        munmap(base, size);
        delete region;
        return;
    }
    regionCount.fetch_add(1, std::memory_order_release);
    m_region = region;
    m_outer = currentRegion;
    currentRegion = region;
}

void RegionScope::prefaultAhead()
{
    Region *region = m_region;
    if (!region || region->helper.joinable() || std::thread::hardware_concurrency() < 2)
        return;
    region->asked = std::min(region->reserved, region->used + prefaultLead);
    region->wanted.store(region->asked);
    try {
        region->helper = std::thread(prefaultLoop, region, region->used);
    } catch (const std::system_error &) {
        region->asked = 0; // without the helper the pages come with the first writes
    }
}

RegionScope::~RegionScope()
{
    if (!m_region)
        return;
    stopHelper(m_region);
    currentRegion = m_outer;
    const std::lock_guard lock(registryMutex);
    // The end that no block reached goes back now; the rest with the last block.
    const size_t keep = roundUp(m_region->used, pageSize());
    if (keep < m_region->reserved) {
        munmap(m_region->base + keep, m_region->reserved - keep);
        m_region->reserved = keep;
    }
    m_region->sealed = true;
    if (m_region->live.load(std::memory_order_acquire) == 0)
        destroyLocked(m_region);
}

int regionsInUse()
{
    return regionCount.load(std::memory_order_acquire);
}

#else

void *allocate(size_t size)
{
    return std::malloc(size);
}

void release(void *block)
{
    std::free(block);
}

bool shrinkLast(void *block, size_t size)
{
    Q_UNUSED(block)
    Q_UNUSED(size)
    return false;
}

RegionScope::RegionScope(size_t expectedSize)
{
    Q_UNUSED(expectedSize)
}

void RegionScope::prefaultAhead() { }

RegionScope::~RegionScope() = default;

int regionsInUse()
{
    return 0;
}

#endif

} // namespace Memory
