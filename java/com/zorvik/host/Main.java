package com.zorvik.host;

import com.zorvik.engine.ZorvikPlayer;
import com.zorvik.sdk.desktop.DesktopSdkActivity;

import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Runs the engine of libzorvik inside this Java VM the way an Android app does: the library is loaded with
 * System.loadLibrary (its load hook binds the natives), the app's activity is set on the engine's player, and a
 * render thread of Java drives the frames while other Java threads deliver the SDK's answers.
 */
public final class Main {
    private static final String USAGE = String.join("\n",
        "usage: java -Djava.library.path=DIR -cp zorvik-java.jar com.zorvik.host.Main PROGRAM [ARGS...]",
        "",
        "Loads libzorvik from DIR and runs PROGRAM in it, its frames driven from a Java thread:",
        "  launcher [FLAGS]   the patch flow; FLAGS are those of zorvik-launcher (--host, --cache, --builtin,",
        "                     --headless, --yes). The activity answers CheckAssetExist from the built-in",
        "                     folder (--builtin, by default the folder \"builtin\" beside the library).",
        "  sdk-demo [--fail]  the SDK demo, headless: every request in turn to the desktop stand-in of the SDK's",
        "                     activity, whose answers arrive on a Java thread of its own; --fail makes it answer",
        "                     failure. It ends when onExitGame arrives.",
        "",
        "Exit status: the program's own (zorvik-launcher --help lists the launcher's); 1 when the library or",
        "the engine fails, 2 on a bad command line.",
        "");

    private Main() {}

    public static void main(String[] args) throws InterruptedException {
        System.exit(run(args));
    }

    /** Runs one program and returns its exit status; for a caller that loaded this class itself. */
    public static int run(String[] args) throws InterruptedException {
        if (args.length == 0) {
            System.err.print(USAGE);
            return RenderThread.USAGE;
        }
        if (Arrays.asList(args).contains("--help") || args[0].equals("-h")) {
            System.out.print(USAGE);
            return 0;
        }
        List<String> rest = new ArrayList<>(Arrays.asList(args).subList(1, args.length));
        if (!args[0].equals("launcher") && !args[0].equals("sdk-demo")) {
            System.err.print("zorvik: unknown program " + args[0] + "\n" + USAGE);
            return RenderThread.USAGE;
        }
        try {
            loadLibrary();
        } catch (UnsatisfiedLinkError error) {
            System.err.println("zorvik: cannot load libzorvik (-Djava.library.path names its folder): "
                               + error.getMessage());
            return RenderThread.FAILURE;
        }
        if (args[0].equals("launcher")) {
            ZorvikPlayer.currentActivity = new BuiltinFolderActivity(builtinFolder(rest));
        } else {
            boolean fail = rest.remove("--fail");
            DesktopSdkActivity activity = (DesktopSdkActivity) DesktopSdkActivity.install();
            activity.setAnswerFailure(fail);
        }
        int status = runEngine(args[0], rest.toArray(new String[0]));
        ZorvikPlayer.currentActivity = null;
        return status;
    }

    /**
     * Runs {@code program} of the loaded library on a render thread, with whatever activity the player holds,
     * and returns its exit status once the engine is finished.
     */
    public static int runEngine(String program, String[] arguments) throws InterruptedException {
        RenderThread render = new RenderThread(program, arguments);
        // Ctrl-C or a kill ends the VM: the engine first finishes its frame and is destroyed, rather than
        // being torn down under the render thread.
        Thread stop = new Thread(() -> {
            render.requestStop();
            try {
                render.join();
            } catch (InterruptedException ignored) {
                Thread.currentThread().interrupt();
            }
        }, "zorvik-stop");
        Runtime.getRuntime().addShutdownHook(stop);
        render.start();
        render.join();
        try {
            Runtime.getRuntime().removeShutdownHook(stop);
        } catch (IllegalStateException shuttingDown) {
            // The hook is running already.
        }
        return render.status();
    }

    /** Loads libzorvik for the calling class's loader, from java.library.path. */
    public static void loadLibrary() {
        System.loadLibrary("zorvik");
    }

    // The launcher's --builtin folder; without one, "builtin" beside the library, passed on to the launcher
    // so that the activity and the engine read the same files.
    private static File builtinFolder(List<String> flags) {
        for (int i = 0; i < flags.size(); i++) {
            if (flags.get(i).equals("--builtin") && i + 1 < flags.size())
                return new File(flags.get(i + 1));
            if (flags.get(i).startsWith("--builtin="))
                return new File(flags.get(i).substring("--builtin=".length()));
        }
        File folder = new File(libraryFolder(), "builtin");
        flags.add("--builtin");
        flags.add(folder.getPath());
        return folder;
    }

    private static File libraryFolder() {
        String name = System.mapLibraryName("zorvik");
        for (String entry : System.getProperty("java.library.path", "").split(File.pathSeparator)) {
            if (new File(entry, name).isFile())
                return new File(entry);
        }
        return new File(".");
    }
}
