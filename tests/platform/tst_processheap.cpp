#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/processheap.h"
#include "tests/support/processmemory.h"
#include "tests/support/testsupport.h"

// The heap as the program sets it up: pictures decoded and freed on many
// threads go back to the system.
class TestProcessHeap : public QObject
{
    Q_OBJECT

private slots:
    // A decoder's threads each hold a few 4K pictures (12 MB) and leave a
    // small block behind each (a packet, a queue entry) that outlives them;
    // an RGB picture (33 MB) was freed before. Left to itself glibc carves
    // the pictures from the threads' arenas and keeps their pages: 120 MB
    // after one round of eight threads, 360 MB after three.
    void freedPicturesLeaveTheProcess()
    {
#ifdef __SANITIZE_ADDRESS__
        QSKIP("the sanitizer's allocator keeps freed blocks on purpose");
#endif
        constexpr size_t kPicture = size_t(12) << 20;
        const long before = residentKb();
        QVERIFY(before > 0);
        void *rgb = std::malloc(size_t(33) << 20);
        QVERIFY(rgb);
        std::memset(rgb, 1, size_t(33) << 20);
        std::free(rgb);

        std::mutex mutex;
        std::vector<void *> kept;
        for (int round = 0; round < 3; ++round) {
            std::vector<std::thread> threads;
            for (int t = 0; t < 8; ++t) {
                threads.emplace_back([&] {
                    std::vector<void *> pictures;
                    for (int i = 0; i < 4; ++i) {
                        void *picture = std::malloc(kPicture);
                        if (!picture)
                            break;
                        std::memset(picture, 1, kPicture);
                        pictures.push_back(picture);
                        std::lock_guard<std::mutex> lock(mutex);
                        kept.push_back(std::malloc(64));
                    }
                    for (void *picture : pictures)
                        std::free(picture);
                });
            }
            for (std::thread &thread : threads)
                thread.join();
            const long grown = residentKb() - before;
            QVERIFY2(grown < 32 * 1024,
                     qPrintable(QStringLiteral("round %1: %2 MB kept").arg(round).arg(grown / 1024)));
        }
        for (void *block : kept)
            std::free(block);
    }
};

int main(int argc, char *argv[])
{
    // As the program's main does, before any thread starts.
    ProcessHeap::bound();
    CAPLUME_TEST_RUN(TestProcessHeap)
}

#include "tst_processheap.moc"
