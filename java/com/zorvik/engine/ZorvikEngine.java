package com.zorvik.engine;

/**
 * The native engine in libzorvik, as the app's activity drives it: created, stepped one frame at a time and
 * finished, all on one thread, which becomes the engine's main thread (on a device, the activity's render
 * thread). The library binds these methods when it loads; there is one engine at a time.
 */
public final class ZorvikEngine {
    private ZorvikEngine() {}

    /**
     * Creates the engine running {@code program}: "launcher" (the patch flow; {@code arguments} are the flags of
     * zorvik-launcher) or "sdk-demo" (the SDK demo screen, headless: every request in turn, each after the
     * answers to the one before; no arguments).
     *
     * @throws IllegalArgumentException for an unknown program or a bad argument
     * @throws IllegalStateException when an engine already exists
     */
    public static native void create(String program, String[] arguments);

    /** Runs one frame of {@code deltaTime} seconds; returns false once the engine has asked to quit. */
    public static native boolean frame(double deltaTime);

    /** The frames per second the engine asks for. */
    public static native int targetFrameRate();

    /** Tells the engine's components that the app quits, destroys the engine and returns its exit status. */
    public static native int destroy();
}
