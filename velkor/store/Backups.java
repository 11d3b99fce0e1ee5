package velkor.store;

import java.io.IOException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.text.SimpleDateFormat;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Date;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Copies of saves in the state folder's {@code backups/}: {@code <name>-<date>-<time>.sav}
 * (name: the file's name without its extension), at most {@link #KEEP} per name, the oldest
 * removed. Each copy is written whole under a temporary name and renamed into place.
 */
public final class Backups {
    public static final int KEEP = 20;
    static final String FOLDER = "backups";

    private Backups() {
    }

    /** Copies {@code bytes} (the file {@code of} as it is on disk) and returns the copy's path. */
    public static Path copy(Path of, byte[] bytes) throws IOException {
        return copy(SafeFolder.state().sub(FOLDER), of, bytes, new Date());
    }

    static Path copy(SafeFolder folder, Path of, byte[] bytes, Date when) throws IOException {
        String base = baseName(of);
        String stamp = new SimpleDateFormat("yyyyMMdd-HHmmss").format(when);
        String name = base + "-" + stamp + ".sav";
        for (int n = 1; Files.exists(folder.path().resolve(name), LinkOption.NOFOLLOW_LINKS); n++) {
            name = String.format("%s-%s-%02d.sav", base, stamp, n);
        }
        folder.write(name, bytes);
        prune(folder.path(), base);
        return folder.path().resolve(name);
    }

    /** The copies of files called like {@code of}, oldest first. */
    static List<Path> of(Path folder, Path file) throws IOException {
        return list(folder, baseName(file));
    }

    static String baseName(Path file) {
        String n = file.getFileName().toString();
        int dot = n.lastIndexOf('.');
        return dot > 0 ? n.substring(0, dot) : n;
    }

    private static List<Path> list(Path folder, String base) throws IOException {
        Pattern p = Pattern.compile(Pattern.quote(base) + "-(\\d{8}-\\d{6})(?:-(\\d{2,}))?\\.sav");
        List<String[]> found = new ArrayList<String[]>();
        try (DirectoryStream<Path> s = Files.newDirectoryStream(folder)) {
            for (Path f : s) {
                Matcher m = p.matcher(f.getFileName().toString());
                if (m.matches() && Files.isRegularFile(f, LinkOption.NOFOLLOW_LINKS)) {
                    String n = m.group(2) == null ? "" : m.group(2);
                    // Sorted by time, then by the number a second copy of the same second got.
                    String key = m.group(1) + String.format("%10s", n);
                    found.add(new String[] {key, f.toString()});
                }
            }
        }
        Collections.sort(found, (a, b) -> a[0].compareTo(b[0]));
        List<Path> l = new ArrayList<Path>();
        for (String[] f : found) {
            l.add(folder.resolve(f[1]));
        }
        return l;
    }

    private static void prune(Path folder, String base) throws IOException {
        List<Path> l = list(folder, base);
        for (int i = 0; i < l.size() - KEEP; i++) {
            Files.deleteIfExists(l.get(i));
        }
    }
}
