package com.zorvik.test;

import java.lang.reflect.InvocationTargetException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Paths;
import java.util.Arrays;

/**
 * Loads libzorvik in a class loader of its own, runs a program in it, lets the loader go and waits until the VM
 * has unloaded the library (a second loader can load it only then), then checks that the library, loaded
 * again, binds its natives to the new loader's classes and runs the program once more.
 *   UnloadCheck JAR PROGRAM [ARGS...]
 */
public final class UnloadCheck {
    private static final int ATTEMPTS = 500;

    public static void main(String[] args) throws Exception {
        URL jar = Paths.get(args[0]).toUri().toURL();
        int status = runInOwnLoader(jar, args[1], Arrays.copyOfRange(args, 2, args.length));
        if (status != 0)
            fail("the program in the first loader exited with " + status);
        System.out.println("ok: the program ran in the first loader");

        ClassLoader second = loadAgain(jar);
        System.out.println("ok: the library was unloaded and loaded again");

        try {
            second.loadClass("com.zorvik.engine.ZorvikPlayer")
                .getMethod("postMessage", String.class, String.class, String.class)
                .invoke(null, "Boot", "Nothing", "");
            fail("a post without an engine was accepted");
        } catch (InvocationTargetException thrown) {
            if (!(thrown.getCause() instanceof IllegalStateException))
                fail("a post without an engine threw " + thrown.getCause());
        }
        System.out.println("ok: the natives are bound to the second loader's classes");

        int again = (Integer) second.loadClass("com.zorvik.host.Main")
                        .getMethod("runEngine", String.class, String[].class)
                        .invoke(null, args[1], Arrays.copyOfRange(args, 2, args.length));
        if (again != 0)
            fail("the program in the second loader exited with " + again);
        System.out.println("ok: the patch flow ran again in the second loader");
    }

    // Nothing of the loader may stay reachable from here once this returns.
    private static int runInOwnLoader(URL jar, String program, String[] arguments) throws Exception {
        URLClassLoader loader = new URLClassLoader(new URL[] {jar}, ClassLoader.getPlatformClassLoader());
        Class<?> main = loader.loadClass("com.zorvik.host.Main");
        main.getMethod("loadLibrary").invoke(null);
        int status = (Integer) main.getMethod("runEngine", String.class, String[].class).invoke(null, program, arguments);
        loader.close();
        return status;
    }

    private static ClassLoader loadAgain(URL jar) throws Exception {
        for (int attempt = 0; attempt < ATTEMPTS; attempt++) {
            System.gc();
            URLClassLoader loader = new URLClassLoader(new URL[] {jar}, ClassLoader.getPlatformClassLoader());
            try {
                loader.loadClass("com.zorvik.host.Main").getMethod("loadLibrary").invoke(null);
                return loader;
            } catch (InvocationTargetException thrown) {
                Throwable cause = thrown.getCause();
                if (!(cause instanceof UnsatisfiedLinkError) || !cause.getMessage().contains("another classloader"))
                    throw thrown;
                // The VM unloads a library after collecting its loader, on a thread of its own.
                Thread.sleep(20);
            }
        }
        fail("the library was never unloaded: something still holds the first loader's classes");
        return null;
    }

    private static void fail(String why) {
        System.out.println("FAIL: " + why);
        System.exit(1);
    }
}
