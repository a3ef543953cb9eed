package com.zorvik.engine;

/**
 * The engine's player on the Java side. The app sets {@link #currentActivity} when its activity comes up; Java
 * code on any thread reaches the engine's scene objects through {@link #postMessage}.
 */
public final class ZorvikPlayer {
    /** The app's current activity, or null before one exists. */
    public static volatile Object currentActivity;

    private ZorvikPlayer() {}

    /**
     * Queues a message for the active scene object named {@code objectName}; the engine delivers it on its
     * main thread at the start of the next frame, to the object's component that has the operation.
     *
     * @throws IllegalStateException when the engine is not running
     */
    public static native void postMessage(String objectName, String operation, String payload);
}
