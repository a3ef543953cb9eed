package com.zorvik.test;

import com.zorvik.engine.ZorvikEngine;
import com.zorvik.host.Main;

/**
 * The rules of libzorvik's natives, each broken once: one engine at a time, created first, driven only from
 * the thread that created it, an unknown program refused.
 */
public final class NativesCheck {
    private interface Call {
        void run() throws Exception;
    }

    public static void main(String[] args) throws Exception {
        Main.loadLibrary();
        expect(IllegalStateException.class, () -> ZorvikEngine.frame(0.0), "a frame before create");
        expect(IllegalArgumentException.class, () -> ZorvikEngine.create("no-such-program", new String[0]),
               "an unknown program");
        expect(IllegalArgumentException.class, () -> ZorvikEngine.create(null, null), "no program");

        ZorvikEngine.create("launcher", new String[] {"--version"});
        expect(IllegalStateException.class, () -> ZorvikEngine.create("launcher", new String[0]), "a second engine");
        Throwable[] seen = new Throwable[1];
        Thread other = new Thread(() -> {
            try {
                ZorvikEngine.frame(0.0);
            } catch (Throwable thrown) {
                seen[0] = thrown;
            }
        });
        other.start();
        other.join();
        if (!(seen[0] instanceof IllegalStateException))
            fail("a frame from another thread gave " + seen[0]);
        if (ZorvikEngine.frame(0.0))
            fail("an engine that answered --version ran a frame");
        if (ZorvikEngine.destroy() != 0)
            fail("--version did not end with status 0");
        expect(IllegalStateException.class, ZorvikEngine::destroy, "a second destroy");
        System.out.println("ok: every broken rule was refused with its exception");
    }

    private static void expect(Class<? extends Throwable> type, Call call, String what) throws Exception {
        try {
            call.run();
        } catch (Throwable thrown) {
            if (type.isInstance(thrown))
                return;
            fail(what + " threw " + thrown);
        }
        fail(what + " was accepted");
    }

    private static void fail(String why) {
        System.out.println("FAIL: " + why);
        System.exit(1);
    }
}
