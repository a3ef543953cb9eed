package com.zorvik.host;

import java.io.File;

/**
 * The app's own activity as far as the launcher calls it, for a desktop Java host: a device answers
 * CheckAssetExist from the files packed into the app, this stand-in from a folder of built-in files.
 */
public final class BuiltinFolderActivity {
    private final File folder;

    public BuiltinFolderActivity(File folder) {
        this.folder = folder;
    }

    /** Whether {@code path}, relative to the built-in files, is one of them. */
    public boolean CheckAssetExist(String path) {
        File file = new File(folder, path);
        try {
            // A path that climbs out of the folder names no built-in file.
            return file.getCanonicalPath().startsWith(folder.getCanonicalPath() + File.separator) && file.isFile();
        } catch (java.io.IOException error) {
            return false;
        }
    }
}
