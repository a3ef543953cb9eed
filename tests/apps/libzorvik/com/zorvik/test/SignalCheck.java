package com.zorvik.test;

import com.zorvik.engine.ZorvikEngine;
import com.zorvik.host.Main;

/**
 * The host's signals stay the host's: with the launcher's engine created, a SIGQUIT makes the VM print its
 * thread dump (as ART writes its ANR traces) and the process goes on; the engine is then destroyed as usual.
 *   SignalCheck launcher [FLAGS...]
 */
public final class SignalCheck {
    public static void main(String[] args) throws Exception {
        Main.loadLibrary();
        ZorvikEngine.create(args[0], java.util.Arrays.copyOfRange(args, 1, args.length));
        long pid = ProcessHandle.current().pid();
        int killed = new ProcessBuilder("kill", "-QUIT", Long.toString(pid)).inheritIO().start().waitFor();
        if (killed != 0) {
            System.out.println("FAIL: kill -QUIT exited with " + killed);
            System.exit(1);
        }
        // The VM's signal dispatcher prints the dump on a thread of its own.
        Thread.sleep(1000);
        System.out.flush();
        int status = ZorvikEngine.destroy();
        System.out.println("ok: still running after SIGQUIT; the engine was destroyed with status " + status);
    }
}
