#pragma once

namespace zorvik::engine {

// Ends the frame loop's wait between frames, so that the next frame starts now instead of at its time: work
// that completed (a finished transfer, a download that ended, an operation that was started) then resumes
// its continuation in that frame's update phase rather than a frame period later. Frame time still counts
// what passed: the next frame's delta is the wall time since the last one.
//
// Process-wide, so that a thread may signal while engines come and go; any thread may call Signal.
class FrameWake {
public:
    static void Signal();
    // Readable while a signal is pending; for the waits between frames to include among theirs.
    [[nodiscard]] static int Fd();
    // Clears a pending signal; true when there was one. Main thread.
    static bool Consume();
};

} // namespace zorvik::engine
