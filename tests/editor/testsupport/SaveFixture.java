package testsupport;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.Map;
import java.util.stream.Stream;

/**
 * A save file built in memory for tests: 32436 bytes (header, four save areas, suspend area),
 * all zero, so every area holds a save until it is marked empty. Offsets are area offsets.
 */
public final class SaveFixture {
    public static final int LENGTH = 32436;
    public static final int[] BASES = {0, 4080, 8160, 12240, 16320};

    public final byte[] bytes;

    public SaveFixture() {
        this(LENGTH);
    }

    public SaveFixture(int length) {
        bytes = new byte[length];
    }

    /** Area 0..4 (4: suspend area) holds no save: offset 96 reads 65535. */
    public SaveFixture empty(int area) {
        return set2(area, 96, 0xFFFF);
    }

    public SaveFixture set1(int area, int offset, int v) {
        bytes[BASES[area] + offset] = (byte) v;
        return this;
    }

    public SaveFixture set2(int area, int offset, int v) {
        set1(area, offset, v);
        return set1(area, offset + 1, v >> 8);
    }

    public SaveFixture set4(int area, int offset, long v) {
        set2(area, offset, (int) v);
        return set2(area, offset + 2, (int) (v >> 16));
    }

    /** Bytes of a text at an offset (no terminator). */
    public SaveFixture setBytes(int area, int offset, byte[] b) {
        System.arraycopy(b, 0, bytes, BASES[area] + offset, b.length);
        return this;
    }

    public int get1(int area, int offset) {
        return get1(bytes, area, offset);
    }

    public static int get1(byte[] b, int area, int offset) {
        return b[BASES[area] + offset] & 0xFF;
    }

    public static int get2(byte[] b, int area, int offset) {
        return get1(b, area, offset) | get1(b, area, offset + 1) << 8;
    }

    public static long get4(byte[] b, int area, int offset) {
        return (get2(b, area, offset) | (long) get2(b, area, offset + 2) << 16) & 0xFFFFFFFFL;
    }

    /** The checksum the area's content gives (sum of its content bytes). */
    public static long computedChecksum(byte[] b, int area) {
        int base = BASES[area];
        int last = area == 4 ? 32435 : base + 4135;
        long sum = 0;
        for (int i = base + 60; i <= last; i++) {
            sum += b[i] & 0xFF;
        }
        return sum;
    }

    /** The checksum stored at area offsets 56 to 59. */
    public static long storedChecksum(byte[] b, int area) {
        return get4(b, area, 56);
    }

    /** Stores every area's correct checksum. */
    public SaveFixture fixChecksums() {
        return fixChecksumsUpTo(4);
    }

    /** Stores the correct checksums of areas 0 to {@code last} (for files too short for more). */
    public SaveFixture fixChecksumsUpTo(int last) {
        for (int a = 0; a <= last; a++) {
            set4(a, 56, computedChecksum(bytes, a));
        }
        return this;
    }

    /** Removes a folder with everything in it; a missing one is fine. */
    public static void deleteTree(Path dir) throws IOException {
        if (!Files.exists(dir, java.nio.file.LinkOption.NOFOLLOW_LINKS)) {
            return;
        }
        try (Stream<Path> all = Files.walk(dir)) {
            for (Path p : (Iterable<Path>) all.sorted(java.util.Comparator.reverseOrder())::iterator) {
                Files.delete(p);
            }
        }
    }

    public Path write(Path file) throws IOException {
        Files.write(file, bytes);
        return file;
    }

    public static byte[] read(Path file) throws IOException {
        return Files.readAllBytes(file);
    }

    /**
     * Replaces itemData/ of the working directory with the given catalogs: file name (without
     * ".txt") to contents, written as ASCII. Files not named stay missing.
     */
    public static void writeCatalogs(Map<String, String> catalogs) throws IOException {
        Path dir = Paths.get("itemData");
        Files.createDirectories(dir);
        try (Stream<Path> old = Files.list(dir)) {
            for (Path f : (Iterable<Path>) old::iterator) {
                Files.delete(f);
            }
        }
        for (Map.Entry<String, String> e : catalogs.entrySet()) {
            Files.write(dir.resolve(e.getKey() + ".txt"),
                    e.getValue().getBytes(java.nio.charset.StandardCharsets.US_ASCII));
        }
    }

    /**
     * Copies the shipped catalogs (VELKOR_ITEMDATA) into itemData/ of the working directory,
     * where the editor reads them. Safe to call more than once.
     */
    public static void installCatalogs() throws IOException {
        String src = System.getenv("VELKOR_ITEMDATA");
        if (src == null || !Files.isDirectory(Paths.get(src))) {
            return;
        }
        Path dst = Paths.get("itemData");
        Files.createDirectories(dst);
        try (Stream<Path> files = Files.list(Paths.get(src))) {
            for (Path f : (Iterable<Path>) files::iterator) {
                Files.copy(f, dst.resolve(f.getFileName()), StandardCopyOption.REPLACE_EXISTING);
            }
        }
    }

    /** What {@code r} prints on standard output (UTF-8), while it runs. */
    public static String captureOut(Runnable r) {
        return capture(r, false);
    }

    /** What {@code r} prints on standard error (UTF-8), while it runs. */
    public static String captureErr(Runnable r) {
        return capture(r, true);
    }

    private static String capture(Runnable r, boolean err) {
        PrintStream old = err ? System.err : System.out;
        ByteArrayOutputStream buf = new ByteArrayOutputStream();
        PrintStream into = new PrintStream(buf, true, StandardCharsets.UTF_8);
        if (err) {
            System.setErr(into);
        } else {
            System.setOut(into);
        }
        try {
            r.run();
        } finally {
            if (err) {
                System.setErr(old);
            } else {
                System.setOut(old);
            }
        }
        return buf.toString(StandardCharsets.UTF_8);
    }
}
