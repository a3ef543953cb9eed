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

    private static final java.util.List<Thread> posters = new java.util.ArrayList<>();
    private static final java.util.concurrent.atomic.AtomicBoolean posting = new java.util.concurrent.atomic.AtomicBoolean();
    private static final java.util.concurrent.atomic.AtomicLong posted = new java.util.concurrent.atomic.AtomicLong();
    private static final java.util.concurrent.atomic.AtomicLong refused = new java.util.concurrent.atomic.AtomicLong();

    /** Starts `count` threads that post to the named object as fast as they can until stopPosting; returns
     *  once all of them run. */
    public static void startPosting(int count, String objectName) throws InterruptedException {
        java.util.concurrent.CountDownLatch running = new java.util.concurrent.CountDownLatch(count);
        posting.set(true);
        posted.set(0);
        refused.set(0);
        for (int i = 0; i < count; ++i) {
            Thread poster = new Thread(() -> {
                running.countDown();
                while (posting.get()) {
                    try {
                        ZorvikPlayer.postMessage(objectName, "onLoginSuccess", "{\"userName\":\"racer\"}");
                        posted.incrementAndGet();
                    } catch (IllegalStateException engineGone) {
                        refused.incrementAndGet();
                    }
                }
            }, "probe-racer-" + i);
            poster.start();
            posters.add(poster);
        }
        running.await();
    }

    /** Stops the posting threads and returns "posted refused" once all of them have ended. */
    public static String stopPosting() throws InterruptedException {
        posting.set(false);
        for (Thread poster : posters)
            poster.join();
        posters.clear();
        return posted.get() + " " + refused.get();
    }
}
