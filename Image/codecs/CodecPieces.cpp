// Files compressed in independent pieces on every worker thread and written
// in order (PNG's deflate pieces, TIFF's strips).
#include "CodecInternal.h"
#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace codec {

bool CompressPiecesInOrder(const PieceJob& job, const std::string& name, ImageStatus* status,
                           WorkProgress* progress) {
    if (job.count <= 0)
        return true;
    struct Piece {
        std::vector<uint8_t> bytes;
        bool ready = false;
    };
    std::vector<Piece> pieces(size_t(job.count));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock; // guards the pieces' ready flags, nextToWrite, writing, spares and status
    int nextToWrite = 0;
    // Whether a worker is writing pieces now. It writes outside the lock, so
    // the others hand in their pieces and go on compressing meanwhile; the
    // writer looks for the next ready piece under the lock before it stops,
    // and a piece handed in after that finds no writer and writes itself.
    bool writing = false;
    // Buffers of written pieces, handed to the next pieces: memory already
    // mapped, where a fresh one would fault in every page.
    std::vector<std::vector<uint8_t>> spares;
    ImageStatus firstFailure;

    auto fail = [&](const ImageStatus& why) {
        std::lock_guard<std::mutex> hold(lock);
        if (!failed.exchange(true))
            firstFailure = why;
    };

    auto work = [&]() {
        std::vector<uint8_t> out;
        for (;;) {
            if (failed.load() || (progress && progress->cancelled()))
                return;
            const int index = next.fetch_add(1);
            if (index >= job.count)
                return;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (out.capacity() == 0 && !spares.empty()) {
                    out = std::move(spares.back());
                    spares.pop_back();
                }
            }
            out.clear();
            ImageStatus why;
            if (!job.compress(index, out, &why)) {
                fail(why);
                return;
            }
            int64_t rowsWritten = 0;
            {
                std::unique_lock<std::mutex> hold(lock);
                pieces[size_t(index)].bytes = std::move(out);
                pieces[size_t(index)].ready = true;
                if (!writing) {
                    writing = true;
                    while (!failed.load() && nextToWrite < job.count &&
                           pieces[size_t(nextToWrite)].ready) {
                        const int k = nextToWrite;
                        std::vector<uint8_t> bytes = std::move(pieces[size_t(k)].bytes);
                        pieces[size_t(k)].bytes = {};
                        hold.unlock();
                        const bool wrote = job.write(k, bytes, &why);
                        hold.lock();
                        if (!wrote) {
                            if (!failed.exchange(true))
                                firstFailure = why;
                            break;
                        }
                        rowsWritten += job.rowsOf ? job.rowsOf(k) : 0;
                        spares.push_back(std::move(bytes));
                        ++nextToWrite;
                    }
                    writing = false;
                }
            }
            out = {};
            if (progress && rowsWritten > 0)
                progress->advance(rowsWritten);
        }
    };

    const int threads = std::max(1, std::min(WorkerThreads(), job.count));
    ParallelRanges(threads, 1, [&work](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i)
            work();
    });

    if (failed.load()) {
        if (status)
            *status = firstFailure;
        return false;
    }
    if (WasCancelled(progress, name, status))
        return false;
    if (nextToWrite != job.count)
        return Fail(status, ImageError::CannotWrite, name, "cannot write (pieces missing)");
    return true;
}

} // namespace codec
