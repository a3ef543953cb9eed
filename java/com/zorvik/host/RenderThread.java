package com.zorvik.host;

import com.zorvik.engine.ZorvikEngine;

/**
 * The thread that owns the native engine, as an activity's render thread does: it creates the engine, runs
 * its frames at the rate the engine asks for, with the time that really passed, and finishes it.
 */
final class RenderThread extends Thread {
    /** The exit status when the engine could not be created or a frame failed. */
    static final int FAILURE = 1;
    /** The exit status for a bad command line. */
    static final int USAGE = 2;

    // A long stall (a debugger, a suspended process) must not look like a huge step of game time.
    private static final double LONGEST_STEP = 1.0 / 3.0;

    private final String program;
    private final String[] arguments;
    private volatile int status = FAILURE;
    private volatile boolean stopRequested;

    RenderThread(String program, String[] arguments) {
        super("zorvik-render");
        this.program = program;
        this.arguments = arguments;
    }

    /** Ends the frames after the current one, as if the engine had asked to quit. */
    void requestStop() {
        stopRequested = true;
    }

    /** The engine's exit status once the thread has ended. */
    int status() {
        return status;
    }

    @Override
    public void run() {
        try {
            ZorvikEngine.create(program, arguments);
        } catch (IllegalArgumentException error) {
            System.err.println("zorvik: " + error.getMessage());
            status = USAGE;
            return;
        }
        boolean failed = false;
        try {
            runFrames();
        } catch (RuntimeException error) {
            System.err.println("zorvik: a frame failed: " + error.getMessage());
            failed = true;
        } catch (InterruptedException error) {
            failed = true;
        } finally {
            int exit = ZorvikEngine.destroy();
            status = failed ? FAILURE : exit;
        }
    }

    private void runFrames() throws InterruptedException {
        long previous = System.nanoTime();
        while (!stopRequested) {
            long start = System.nanoTime();
            double delta = Math.min((start - previous) / 1e9, LONGEST_STEP);
            previous = start;
            if (!ZorvikEngine.frame(delta))
                return;
            long frame = 1_000_000_000L / Math.max(1, ZorvikEngine.targetFrameRate());
            long left = start + frame - System.nanoTime();
            if (left > 0)
                Thread.sleep(left / 1_000_000, (int) (left % 1_000_000));
        }
    }
}
