#include "platform/Memory.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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

} // namespace Memory
