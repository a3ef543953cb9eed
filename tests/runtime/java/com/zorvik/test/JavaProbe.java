package com.zorvik.test;

import com.zorvik.engine.ZorvikPlayer;

/** What the JNI tests call: records arguments, echoes texts, throws on request, posts from its own thread. */
public final class JavaProbe {
    public static Object holder;
    public static String lastCall;

    private JavaProbe() {}

    public static Object make() {
        return new Object();
    }

    public static void take(boolean flag, int number, String text, Object object) {
        lastCall = flag + " " + number + " " + (text == null ? "null" : "\"" + text + "\"") + " " + (object != null);
    }

    public static String echo(String text) {
        return text;
    }

    /** The text's code points in hex, so a test sees what Java received, surrogate pairs joined. */
    public static String codePoints(String text) {
        StringBuilder points = new StringBuilder();
        text.codePoints().forEach(point -> points.append(points.length() == 0 ? "" : " ").append(Integer.toHexString(point)));
        return points.toString();
    }

    public static int length(String text) {
        return text.length();
    }

    public static boolean isNull(String text) {
        return text == null;
    }

    public static boolean currentThreadIsDaemon() {
        return Thread.currentThread().isDaemon();
    }

    public static void fail(String message) {
        throw new IllegalArgumentException(message);
    }

    /** Posts one message from a new Java thread and returns once that thread has posted it. */
    public static void postFromThread(String objectName, String operation, String payload) throws Exception {
        Thread poster = new Thread(() -> ZorvikPlayer.postMessage(objectName, operation, payload), "probe-poster");
        poster.start();
        poster.join();
    }

    /** Posts from this (the caller's) thread and reports what the engine's entry threw, or "ok". */
    public static String tryPost(String objectName, String operation, String payload) {
        try {
            ZorvikPlayer.postMessage(objectName, operation, payload);
            return "ok";
        } catch (RuntimeException error) {
            return error.getClass().getSimpleName() + ": " + error.getMessage();
        }
    }
}
