package velkor.save;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.DosFileAttributeView;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFilePermission;

/** The owner's read-only mark on a save, which the window asks about and the save tool honours. */
public final class ReadOnlyMark {
    private ReadOnlyMark() {
    }

    /**
     * Whether the file (or the file a link names) is marked read-only: without its owner's write
     * permission where files have owners, with the read-only attribute on Windows.
     */
    public static boolean isSet(File file) {
        Path p = file.toPath();
        try {
            if (!Files.isRegularFile(p)) {
                return false;
            }
            PosixFileAttributeView posix = Files.getFileAttributeView(p, PosixFileAttributeView.class);
            if (posix != null) {
                return !posix.readAttributes().permissions().contains(PosixFilePermission.OWNER_WRITE);
            }
            DosFileAttributeView dos = Files.getFileAttributeView(p, DosFileAttributeView.class);
            if (dos != null) {
                return dos.readAttributes().isReadOnly();
            }
            return !Files.isWritable(p);
        } catch (IOException | RuntimeException unknown) {
            return false; // the write itself then tells what is wrong
        }
    }
}
