/*
 * Hands out page-aligned buffers, allocated on demand up to a fixed count and then recycled
 * through a free list, with takers blocking while none is left.
 */
#include "runtime/assets/download/PiecePool.h"

#include <cstdlib>
#include <new>

namespace zorvik::assets::download {

namespace {
constexpr std::size_t kPageSize = 4096;
}

// Rounds up to whole pages, so the size is a multiple of the alignment for aligned_alloc: 5000
// becomes 8192, 4096 stays.
PiecePool::PiecePool(std::size_t pieceSize, std::size_t maxPieces)
    : _pieceSize((pieceSize + kPageSize - 1) / kPageSize * kPageSize), _maxPieces(maxPieces) {
    // Reserved up front so that the pointers handed out stay valid while more pieces are added.
    _all.reserve(maxPieces);
}

PiecePool::~PiecePool() {
    for (Piece& piece : _all)
        std::free(piece.data);
}

Piece* PiecePool::Acquire(const std::atomic<bool>& stop, bool& waited) {
    std::unique_lock lock(_mutex);
    while (_free.empty() && _all.size() == _maxPieces && !stop.load()) {
        waited = true;
        _freed.wait(lock);
    }
    if (stop.load())
        return nullptr;
    if (_free.empty()) {
        void* memory = std::aligned_alloc(kPageSize, _pieceSize);
        if (!memory)
            throw std::bad_alloc();
        _all.push_back({static_cast<std::byte*>(memory), 0, _pieceSize});
        return &_all.back();
    }
    Piece* piece = _free.back();
    _free.pop_back();
    piece->size = 0;
    return piece;
}

void PiecePool::Release(Piece* piece) {
    {
        std::lock_guard lock(_mutex);
        _free.push_back(piece);
    }
    _freed.notify_one();
}

// The empty lock waits out an Acquire that has read the flag as false but is not yet asleep;
// otherwise it could miss the notification.
void PiecePool::Wake() {
    { std::lock_guard lock(_mutex); }
    _freed.notify_all();
}

} // namespace zorvik::assets::download
