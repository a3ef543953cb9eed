#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

namespace zorvik::assets::download {

// A page-aligned buffer that collects received bytes until it is worth one large write.
struct Piece {
    std::byte* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;

    [[nodiscard]] std::span<const std::byte> Bytes() const { return {data, size}; }
    [[nodiscard]] bool Full() const { return size == capacity; }
};

// A bounded set of pieces shared by every transfer: it caps the memory the downloader holds whatever the file
// sizes, and makes a receiver wait when the writers fall behind. Thread-safe.
class PiecePool {
public:
    PiecePool(std::size_t pieceSize, std::size_t maxPieces);
    ~PiecePool();
    PiecePool(const PiecePool&) = delete;
    PiecePool& operator=(const PiecePool&) = delete;

    // A free piece, allocated on first use; waits while all are taken. Null once `stop` is set (and Wake
    // called).
    Piece* Acquire(const std::atomic<bool>& stop, bool& waited);
    void Release(Piece* piece);
    // Lets a waiting Acquire see a changed stop flag.
    void Wake();

    [[nodiscard]] std::size_t PieceSize() const { return _pieceSize; }

private:
    std::size_t _pieceSize;
    std::size_t _maxPieces;
    std::mutex _mutex;
    std::condition_variable _freed;
    std::vector<Piece*> _free;
    std::vector<Piece> _all;
};

} // namespace zorvik::assets::download
