package testsupport;

import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/**
 * Runs a class's main in a child JVM as an ordinary user, so that mode bits count: CI runs as
 * root, which reads unreadable files and writes into read-only folders. As root the child runs
 * as nobody through setpriv (the test is skipped, visibly, where setpriv is missing); as any
 * other user it runs as that user. The child shares the display of the test.
 */
public final class Unprivileged {
    private Unprivileged() {
    }

    /** The result of a child run: its exit status and everything it printed. */
    public static final class Result {
        public final int status;
        public final String output;

        Result(int status, String output) {
            this.status = status;
            this.output = output;
        }
    }

    public static boolean isRoot() {
        return "root".equals(System.getProperty("user.name"));
    }

    /**
     * A fresh folder that the child user may write: under the system's temporary folder, open
     * to everyone (the scratch folders of the build may not be reachable by nobody).
     */
    public static Path scratch() throws IOException {
        Path d = Files.createTempDirectory("velkor-unpriv");
        Files.setPosixFilePermissions(d, PosixFilePermissions.fromString("rwxrwxrwx"));
        return d;
    }

    /**
     * Runs main of {@code main} with the arguments in {@code cwd}, the classes found where those
     * of {@code codeOf} (and main's) come from; waits at most two minutes.
     */
    public static Result run(Path cwd, Class<?>[] codeOf, Class<?> main, String... args) throws Exception {
        List<String> cmd = new ArrayList<>();
        Path xauth = null;
        Path xdg = null;
        if (isRoot()) {
            Path setpriv = Paths.get("/usr/bin/setpriv");
            assumeTrue(Files.isExecutable(setpriv), "setpriv is missing: cannot drop root's rights here");
            cmd.add(setpriv.toString());
            cmd.add("--reuid=65534");
            cmd.add("--regid=65534");
            cmd.add("--clear-groups");
            xauth = shareDisplayCookie();
        }
        cmd.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        cmd.add("-Dfile.encoding=UTF-8");
        cmd.add("-Duser.home=" + cwd);
        // The build tree may lie in a folder the child user cannot enter (a private temporary
        // folder): as root, the child gets its classes from a copy it can read.
        Path copies = isRoot() ? readableFolder() : null;
        List<String> entries = new ArrayList<>();
        entries.add(classPathOf(main));
        for (Class<?> c : codeOf) {
            entries.add(classPathOf(c));
        }
        StringBuilder cp = new StringBuilder();
        for (int i = 0; i < entries.size(); i++) {
            String entry = copies == null ? entries.get(i) : readableCopy(Paths.get(entries.get(i)), copies.resolve("" + i));
            cp.append(i == 0 ? "" : File.pathSeparator).append(entry);
        }
        cmd.add("-cp");
        cmd.add(cp.toString());
        cmd.add(main.getName());
        for (String a : args) {
            cmd.add(a);
        }
        ProcessBuilder pb = new ProcessBuilder(cmd).directory(cwd.toFile()).redirectErrorStream(true);
        pb.environment().put("LC_ALL", "C.UTF-8");
        pb.environment().put("HOME", cwd.toString());
        if (xauth != null) {
            pb.environment().put("XAUTHORITY", xauth.toString());
        }
        if (isRoot()) {
            // The child's own configuration and state folders: the test's belong to root, and
            // the editor takes no folder below the scratch folder, which everyone may write.
            Path own = Files.createTempDirectory("velkor-unpriv-xdg");
            Files.setAttribute(own, "unix:uid", 65534);
            Files.setAttribute(own, "unix:gid", 65534);
            pb.environment().put("XDG_CONFIG_HOME", own.resolve("config").toString());
            pb.environment().put("XDG_STATE_HOME", own.resolve("state").toString());
            xdg = own;
        }
        try {
            Process p = pb.start();
            p.getOutputStream().close();
            byte[] out = p.getInputStream().readAllBytes();
            if (!p.waitFor(120, TimeUnit.SECONDS)) {
                p.destroyForcibly();
                throw new AssertionError("the child did not end: " + new String(out, StandardCharsets.UTF_8));
            }
            return new Result(p.exitValue(), new String(out, StandardCharsets.UTF_8));
        } finally {
            if (xauth != null) {
                Files.deleteIfExists(xauth);
            }
            if (copies != null) {
                deleteTree(copies);
            }
            if (xdg != null) {
                deleteTree(xdg);
            }
        }
    }

    /** A fresh temporary folder that everyone may read and enter. */
    private static Path readableFolder() throws IOException {
        Path d = Files.createTempDirectory("velkor-unpriv-cp");
        Files.setPosixFilePermissions(d, PosixFilePermissions.fromString("rwxr-xr-x"));
        return d;
    }

    /** Copies a class-path entry (a folder or an archive) to {@code to}, readable by everyone. */
    private static String readableCopy(Path from, Path to) throws IOException {
        List<Path> paths;
        try (Stream<Path> walk = Files.walk(from)) {
            paths = walk.collect(Collectors.toList());
        }
        for (Path p : paths) {
            Path target = to.resolve(from.relativize(p).toString());
            if (Files.isDirectory(p)) {
                Files.createDirectories(target);
                Files.setPosixFilePermissions(target, PosixFilePermissions.fromString("rwxr-xr-x"));
            } else {
                Files.copy(p, target, StandardCopyOption.REPLACE_EXISTING);
                Files.setPosixFilePermissions(target, PosixFilePermissions.fromString("rw-r--r--"));
            }
        }
        return to.toString();
    }

    private static void deleteTree(Path root) throws IOException {
        List<Path> paths;
        try (Stream<Path> walk = Files.walk(root)) {
            paths = walk.sorted(Comparator.reverseOrder()).collect(Collectors.toList());
        }
        for (Path p : paths) {
            Files.deleteIfExists(p);
        }
    }

    /** A copy of the display's access cookie that the child user can read, or null. */
    private static Path shareDisplayCookie() throws IOException {
        String from = System.getenv("XAUTHORITY");
        if (from == null || !Files.isReadable(Paths.get(from))) {
            return null;
        }
        Path copy = Files.createTempFile("velkor-xauth", "");
        Files.copy(Paths.get(from), copy, StandardCopyOption.REPLACE_EXISTING);
        Files.setPosixFilePermissions(copy, PosixFilePermissions.fromString("rw-r--r--"));
        return copy;
    }

    private static String classPathOf(Class<?> c) throws Exception {
        return Paths.get(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }
}
