#include "platform/Memory.h"

#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Whether this system fills scopes from a region at all; elsewhere everything comes from malloc.
bool regionsOffered()
{
#ifdef Q_OS_LINUX
    return true;
#else
    return false;
#endif
}

struct Block {
    unsigned char *data;
    size_t size;
    unsigned char mark;
};

Block fill(size_t size, unsigned char mark)
{
    auto *data = static_cast<unsigned char *>(Memory::allocate(size));
    std::memset(data, mark, size);
    return { data, size, mark };
}

bool intact(const Block &block)
{
    for (size_t i = 0; i < block.size; ++i)
        if (block.data[i] != block.mark)
            return false;
    return true;
}

} // namespace

class TestMemory : public QObject {
    Q_OBJECT

private slots:
    // Blocks from a region and from malloc live side by side; the region stays while any of its
    // blocks does, however they are released, and then goes.
    void regionOutlivesItsScope_data()
    {
        QTest::addColumn<bool>("releaseOnAnotherThread");
        QTest::addColumn<bool>("reverseOrder");
        QTest::addColumn<bool>("prefault");
        QTest::newRow("same thread, in order") << false << false << false;
        QTest::newRow("same thread, reversed") << false << true << false;
        QTest::newRow("another thread") << true << false << false;
        QTest::newRow("pages made present ahead") << false << false << true;
    }

    void regionOutlivesItsScope()
    {
        QFETCH(bool, releaseOnAnotherThread);
        QFETCH(bool, reverseOrder);
        QFETCH(bool, prefault);
        QCOMPARE(Memory::regionsInUse(), 0);
        std::vector<Block> blocks;
        blocks.push_back(fill(100, 1)); // before the scope: malloc
        {
            // Room for about half of what is asked for: the rest comes from malloc.
            Memory::RegionScope scope(200 * 1024);
            if (prefault)
                scope.prefaultAhead();
            for (int i = 0; i < 12; ++i)
                blocks.push_back(
                    fill(i == 5 ? 1 : 33 * 1024 + i, static_cast<unsigned char>(i + 2)));
            blocks.push_back(fill(0, 0)); // malloc's answer to nothing
        }
        blocks.push_back(fill(40 * 1024, 99)); // after the scope: malloc
        QCOMPARE(Memory::regionsInUse(), regionsOffered() ? 1 : 0);
        for (const Block &block : blocks) {
            QVERIFY(block.data || block.size == 0);
            QVERIFY(reinterpret_cast<uintptr_t>(block.data) % 16 == 0);
            QVERIFY(intact(block));
        }
        if (reverseOrder)
            std::reverse(blocks.begin(), blocks.end());
        auto releaseAll = [&] {
            for (const Block &block : blocks)
                Memory::release(block.data);
        };
        if (releaseOnAnotherThread)
            std::thread(releaseAll).join();
        else
            releaseAll();
        QCOMPARE(Memory::regionsInUse(), 0);
    }

    // A text read into room for the worst case gives the rest back: the next block follows the
    // text closely. Only the last block of the thread's own region can be cut down.
    void lastBlockCutDown()
    {
        if (!regionsOffered())
            QSKIP("this system serves every block from malloc");
        Block outside = fill(1000, 9);
        QVERIFY(!Memory::shrinkLast(outside.data, 10));
        {
            const Memory::RegionScope scope(8 << 20);
            auto *text = static_cast<unsigned char *>(Memory::allocate(4 << 20));
            QVERIFY(!Memory::shrinkLast(outside.data, 10));
            QVERIFY(!Memory::shrinkLast(text, (4 << 20) + 1)); // no growing
            std::memset(text, 3, 1001);
            QVERIFY(Memory::shrinkLast(text, 1001));
            Block next = fill(64, 4);
            QCOMPARE(next.data, text + 1008); // 1001 rounded up to malloc's alignment
            QVERIFY(!Memory::shrinkLast(text, 100)); // no longer the last block
            std::thread([&] { QVERIFY(!Memory::shrinkLast(next.data, 16)); }).join();
            QVERIFY(Memory::shrinkLast(next.data, 0));
            Block after = fill(32, 5);
            QCOMPARE(after.data, next.data + 16);
            QCOMPARE(text[1000], 3);
            Memory::release(text);
            Memory::release(next.data);
            Memory::release(after.data);
        }
        QCOMPARE(Memory::regionsInUse(), 0);
        QVERIFY(intact(outside));
        Memory::release(outside.data);
    }

    // Only the thread inside the scope draws from its region; a scope nobody drew from leaves
    // nothing behind.
    void otherThreadsUseMalloc()
    {
        void *elsewhere = nullptr;
        {
            const Memory::RegionScope scope(1 << 20);
            std::thread([&] { elsewhere = Memory::allocate(64 * 1024); }).join();
        }
        QCOMPARE(Memory::regionsInUse(), 0);
        std::memset(elsewhere, 7, 64 * 1024);
        Memory::release(elsewhere);
        Memory::release(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestMemory)
#include "tst_memory.moc"
