package com.zorvik.test;

import com.zorvik.engine.ZorvikPlayer;

import java.util.Set;

/** An app activity with the launcher's asset query, knowing two built-in assets. */
public final class AssetActivity {
    private static final Set<String> ASSETS = Set.of("VERSION.txt", "资源/包.bundle");

    public static void install() {
        ZorvikPlayer.currentActivity = new AssetActivity();
    }

    public static void uninstall() {
        ZorvikPlayer.currentActivity = null;
    }

    public boolean CheckAssetExist(String path) {
        if (path.isEmpty())
            throw new IllegalArgumentException("empty asset path");
        return ASSETS.contains(path);
    }
}
