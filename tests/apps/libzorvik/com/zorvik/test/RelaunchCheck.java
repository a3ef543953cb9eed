package com.zorvik.test;

import com.zorvik.host.Main;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.HashSet;
import java.util.Set;

/**
 * An activity finished and relaunched in a cached process: the launcher's engine is created, runs the patch
 * flow to the home screen and is destroyed, RUNS times in one process, each run as a fresh activity would
 * start it. Prints how many copies of each code module the process has mapped afterwards.
 *   RelaunchCheck RUNS MODULE_NAME launcher [FLAGS...]
 */
public final class RelaunchCheck {
    public static void main(String[] args) throws Exception {
        int runs = Integer.parseInt(args[0]);
        String module = args[1];
        String[] program = java.util.Arrays.copyOfRange(args, 2, args.length);
        for (int run = 1; run <= runs; run++) {
            int status = Main.run(program);
            if (status != 0) {
                System.out.println("FAIL: run " + run + " exited with " + status);
                System.exit(1);
            }
            System.out.println("ok: run " + run + " reached the home screen and was destroyed");
        }
        System.out.println("mapped copies of " + module + ": " + mappedCopies(module));
    }

    // Distinct files (device and inode) mapped into this process whose path names the module.
    static int mappedCopies(String module) throws IOException {
        Set<String> files = new HashSet<>();
        for (String line : Files.readAllLines(Paths.get("/proc/self/maps"))) {
            String[] fields = line.trim().split("\\s+", 6);
            if (fields.length == 6 && fields[5].contains(module))
                files.add(fields[3] + " " + fields[4]);
        }
        return files.size();
    }
}
