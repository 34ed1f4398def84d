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
#include <system_error>
#include <thread>
#include <vector>
#endif

namespace Memory {

void prefaultForWriting(void *data, size_t size)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    // madvise takes whole pages; the partial pages at either end are left to the first write.
    const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(pageSize - 1);
    // Systems before Linux 5.14 refuse the request; the pages then come with the first writes.
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data)
    Q_UNUSED(size)
#endif
}

#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)

struct Region {
    char *base = nullptr;
    size_t reserved = 0; // changed only under registryMutex
    size_t used = 0; // only by the filling thread
    std::atomic<size_t> live{0};
    bool sealed = false; // under registryMutex
    // How far the helper should make pages present; stopPrefault ends it.
    std::atomic<size_t> wanted{0};
    size_t asked = 0; // only by the filling thread
    std::thread helper;
};

namespace {

constexpr size_t blockAlignment = 16; // as malloc's
// How far ahead of the last block the pages are made present, and in what steps: small, as
// whatever is present beyond the last block counts to the peak memory of the load.
constexpr size_t prefaultLead = 256 << 10;
constexpr size_t prefaultStep = 64 << 10;
constexpr size_t stopPrefault = SIZE_MAX;

std::mutex registryMutex;
std::vector<Region *> registry;
std::atomic<int> regionCount{0};
thread_local Region *currentRegion = nullptr;

size_t pageSize()
{
    static const auto size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

size_t roundToPage(size_t size)
{
    return (size + pageSize() - 1) & ~(pageSize() - 1);
}

void prefaultAhead(Region *region)
{
    size_t done = 0;
    for (;;) {
        const size_t wanted = region->wanted.load(std::memory_order_acquire);
        if (wanted == stopPrefault)
            return;
        if (done >= wanted) {
            region->wanted.wait(wanted, std::memory_order_acquire);
            continue;
        }
        const size_t to = std::min(wanted, done + prefaultStep);
        // Refused before Linux 5.14: the filling thread then meets each page itself.
        if (madvise(region->base + done, to - done, MADV_POPULATE_WRITE) != 0)
            return;
        done = to;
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
        const size_t need = (size + blockAlignment - 1) & ~(blockAlignment - 1);
        if (need <= region->reserved - region->used) {
            void *block = region->base + region->used;
            region->used += need;
            region->live.fetch_add(1, std::memory_order_relaxed);
            if (region->used + prefaultLead >= region->asked + prefaultStep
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
    // Without a second core nothing would make the pages present ahead of use.
    const size_t reserve = roundToPage(expectedSize);
    if (reserve == 0 || std::thread::hardware_concurrency() < 2)
        return;
#ifdef __GLIBC__
    // Free pages the heap still holds would no longer be reused by what goes into the region;
    // given back now, they do not add to the peak.
    malloc_trim(0);
#endif
    // Address space only: pages take memory when first written.
    void *base = mmap(nullptr, reserve, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return;
    auto *region = new (std::nothrow) Region;
    if (!region) {
        munmap(base, reserve);
        return;
    }
    region->base = static_cast<char *>(base);
    region->reserved = reserve;
    try {
        const std::lock_guard lock(registryMutex);
        registry.push_back(region);
    } catch (const std::bad_alloc &) {
        munmap(base, reserve);
        delete region;
        return;
    }
    regionCount.fetch_add(1, std::memory_order_release);
    region->asked = std::min(reserve, prefaultLead);
    region->wanted.store(region->asked);
    try {
        region->helper = std::thread(prefaultAhead, region);
    } catch (const std::system_error &) {
        // Without the helper the pages come with the first writes.
    }
    m_region = region;
    m_outer = currentRegion;
    currentRegion = region;
}

RegionScope::~RegionScope()
{
    if (!m_region)
        return;
    currentRegion = m_outer;
    if (m_region->helper.joinable()) {
        m_region->wanted.store(stopPrefault, std::memory_order_release);
        m_region->wanted.notify_one();
        m_region->helper.join();
    }
    const std::lock_guard lock(registryMutex);
    // The end that no block reached goes back now; the rest with the last block.
    const size_t keep = roundToPage(m_region->used);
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

RegionScope::RegionScope(size_t expectedSize)
{
    Q_UNUSED(expectedSize)
}

RegionScope::~RegionScope() = default;

int regionsInUse()
{
    return 0;
}

#endif

} // namespace Memory
