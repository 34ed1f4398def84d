#pragma once

#include <cstddef>

namespace Memory {
// Makes the pages of [data, data + size) present and writable ahead of their first use, where
// the system offers that, so that a thread filling them later does not stop at each new page.
// The contents stay as they are; another thread may write there meanwhile.
void prefaultForWriting(void *data, size_t size);
} // namespace Memory
