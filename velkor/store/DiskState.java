package velkor.store;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.Arrays;

/**
 * What a file on disk held when the editor read or wrote it: its size, modification time and a
 * digest of its bytes, so that a change by another program (or its removal) is seen before the
 * file is replaced.
 */
public final class DiskState {
    private final long size;
    private final long modified;
    private final byte[] digest;

    private DiskState(long size, long modified, byte[] digest) {
        this.size = size;
        this.modified = modified;
        this.digest = digest;
    }

    /** The state of a file whose content the editor has just read or written as {@code bytes}. */
    public static DiskState of(Path file, byte[] bytes) {
        long modified = -1;
        try {
            modified = Files.getLastModifiedTime(file).toMillis();
        } catch (IOException | RuntimeException unknown) {
            // Compared by size and digest only then; -1 never equals a real time.
        }
        return new DiskState(bytes.length, modified, digest(bytes));
    }

    /** The file as it is on disk now; null when it is gone or no longer a regular file. */
    public static DiskState now(Path file, long maxBytes) throws IOException {
        BasicFileAttributes a;
        try {
            a = Files.readAttributes(file, BasicFileAttributes.class);
        } catch (NoSuchFileException gone) {
            return null;
        }
        if (!a.isRegularFile()) {
            return null;
        }
        if (a.size() > maxBytes) {
            return new DiskState(a.size(), a.lastModifiedTime().toMillis(), new byte[0]);
        }
        return new DiskState(a.size(), a.lastModifiedTime().toMillis(),
                digest(Files.readAllBytes(file)));
    }

    /** Whether {@code other} (null: the file is gone) is the same file content and time. */
    public boolean matches(DiskState other) {
        return other != null && size == other.size && modified == other.modified
                && Arrays.equals(digest, other.digest);
    }

    private static byte[] digest(byte[] bytes) {
        try {
            return MessageDigest.getInstance("SHA-256").digest(bytes);
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException(e); // every runtime has SHA-256
        }
    }
}
