import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** FileLogStream and UncaughtHandler, each run in a JVM of its own; the folder rule in this one. */
class HooksTest {
    @TempDir
    Path root;

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = ';', value = {
        // exe (under root/up);  folders to create;   expected log (under root)
        "no log folder;              bin/velkor;   ;                 up/bin/velkor.log",
        "log folder inside;          bin/velkor;   up/bin/log;       up/bin/log/velkor.log",
        "log folder beside wins;     bin/velkor;   up/bin/log up/log; up/log/velkor.log",
        "four-character extension;   bin/app.exe;  ;                 up/bin/app.log",
        "upper-case extension;       bin/APP.EXE;  up/log;           up/log/APP.log",
        "dots without extension;     bin/my.tool.x; ;                up/bin/my.tool.x.log"})
    void logFileName(String label, String exe, String folders, String expected) throws Exception {
        if (folders != null) {
            for (String f : folders.split(" ")) {
                Files.createDirectories(root.resolve(f));
            }
        }
        Path exePath = root.resolve("up").resolve(exe);
        Files.createDirectories(exePath.getParent());
        Fixtures.Run run = Fixtures.harness(root, "log", exePath.toString(), "to out", "to err");
        Path log = root.resolve(expected);
        assertEquals("file: " + log + "\ndone\n", run.out(), run::toString);
        assertEquals("to out\nto err\n", Files.readString(log));
    }

    @Test
    void executableInTheRootNeverLooksAbove() throws Exception {
        Fixtures.Run run = Fixtures.harness(root, "log", "/velkor");
        assertEquals("file: /velkor.log\ndone\n", run.out(), run::toString);
    }

    @Test
    void oldLogIsKeptUntilTheFirstWrite() throws Exception {
        Path exe = root.resolve("velkor");
        Path log = root.resolve("velkor.log");
        Files.writeString(log, "earlier run\n");
        FileTime stamp = FileTime.fromMillis(1_000_000_000_000L);
        Files.setLastModifiedTime(log, stamp);

        Fixtures.harness(root, "log", exe.toString());
        assertEquals("earlier run\n", Files.readString(log));
        assertEquals(stamp, Files.getLastModifiedTime(log));

        Fixtures.harness(root, "log", exe.toString(), "new");
        assertEquals("new\n", Files.readString(log));
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = ';', value = {
        // XDG_STATE_HOME ("@" the root); HOME (under root);  expected log (under root)
        "state folder named;          @/state;         home;   state/velkor/velkor.log",
        "relative state folder;       relative/state;  home;   home/.local/state/velkor/velkor.log",
        "empty state folder;          '';              home;   home/.local/state/velkor/velkor.log",
        "no state folder;             ;                home;   home/.local/state/velkor/velkor.log"})
    void unwritablePlaceSendsTheLogToTheStateFolder(String label, String state, String home,
            String expected) throws Exception {
        // A plain file named "log" where a folder was expected: the place cannot be written.
        Files.writeString(root.resolve("log"), "a plain file where a folder was expected");
        Map<String, String> env = new HashMap<>();
        env.put("HOME", root.resolve(home).toString());
        env.put("XDG_STATE_HOME", state == null ? null : state.replace("@", root.toString()));
        Fixtures.Run run = Fixtures.harness(root, env, List.of(), "log", root.resolve("velkor").toString(),
                "to out", "to err");
        assertEquals(0, run.exit(), run::toString);
        assertEquals("", run.err());
        assertEquals("to out\nto err\n", Files.readString(root.resolve(expected)), run::toString);
    }

    @Test
    void aLogThatCannotBeOpenedAnywhereIsNotTriedAgain() throws Exception {
        Files.writeString(root.resolve("log"), "a plain file where a folder was expected");
        Path blocker = root.resolve("state");
        Files.writeString(blocker, "a plain file where the state folder would be");
        Fixtures.Run run = Fixtures.harness(root, Map.of("XDG_STATE_HOME", blocker.toString()), List.of(),
                "log", root.resolve("velkor").toString(), "lost", "@rm:" + blocker, "still lost", "and this");
        assertEquals("file: " + root.resolve("log/velkor.log") + "\ndone\n", run.out(), run::toString);
        assertEquals(0, run.exit());
        assertEquals("", run.err());
        // Once the state folder could be made, a write that tried again would have made the log.
        assertFalse(Files.exists(blocker), run::toString);
    }

    @Test
    void simultaneousFirstWritesShareOneFile() throws Exception {
        int threads = 16;
        for (int attempt = 0; attempt < 5; attempt++) {
            Fixtures.harness(root, "race", root.resolve("velkor").toString(), "" + threads);
            Set<String> lines = new TreeSet<>(Files.readAllLines(root.resolve("velkor.log")));
            Set<String> expected = new TreeSet<>();
            for (int i = 0; i < threads; i++) {
                expected.add("line " + i);
            }
            assertEquals(expected, lines);
        }
    }

    /**
     * The folder rule that the log and the Class-Path jars share, on the paths it walks: each part,
     * links followed part by part (a link of another user's inside what a link names included).
     * The cases of another user's parts need root to make them.
     */
    @Test
    void folderRuleRefusesWhatAnotherUserCouldChange() throws Exception {
        Path at = root.toRealPath();
        Map<String, String> expected = new LinkedHashMap<>(); // path under the root; reason, "@" the root
        folder(at, "own", "rwxr-xr-x");
        expected.put("own", null);
        Files.writeString(at.resolve("own/file"), "x");
        expected.put("own/file", null);
        Files.setPosixFilePermissions(Files.writeString(at.resolve("own/shared"), "x"),
                PosixFilePermissions.fromString("rw-rw-r--"));
        expected.put("own/shared", "@/own/shared is writable by its group");
        folder(at, "group", "rwxrwxr-x");
        expected.put("group", "@/group is writable by its group");
        expected.put("own/../group", "@/group is writable by its group");
        folder(at, "open", "rwxrwxrwx");
        folder(at, "open/inner", "rwxr-xr-x");
        expected.put("open/inner", "@/open is writable by others");
        folder(at, "sticky", "rwxrwxrwx");
        Files.setAttribute(at.resolve("sticky"), "unix:mode", 01777);
        folder(at, "sticky/inner", "rwxr-xr-x");
        // Only root's sticky folders are shared safely.
        expected.put("sticky/inner", isRoot() ? null : "@/sticky is writable by others");
        expected.put("nowhere/log", "@/nowhere does not exist");
        Files.createSymbolicLink(at.resolve("toOwn"), at.resolve("own"));
        expected.put("toOwn/file", null);
        Files.createSymbolicLink(at.resolve("own/toOpen"), Path.of("../open"));
        expected.put("own/toOpen/inner", "@/open is writable by others");
        Files.createSymbolicLink(at.resolve("loop"), Path.of("loop"));
        expected.put("loop", "@/loop: a link that cannot be followed");
        if (isRoot()) {
            int other = 61002; // a uid no account uses
            folder(at, "theirs", "rwxr-xr-x");
            Files.setAttribute(at.resolve("theirs"), "unix:uid", other);
            expected.put("theirs", "@/theirs belongs to user " + other);
            Path theirLink = Files.createSymbolicLink(at.resolve("theirLink"), at.resolve("own"));
            Files.setAttribute(theirLink, "unix:uid", other, LinkOption.NOFOLLOW_LINKS);
            expected.put("theirLink", "@/theirLink belongs to user " + other);
            // A link of the user's own that goes through theirs: they may point it elsewhere.
            Files.createSymbolicLink(at.resolve("viaTheirs"), at.resolve("theirLink"));
            expected.put("viaTheirs/file", "@/theirLink belongs to user " + other);
        }
        Map<String, String> actual = new LinkedHashMap<>();
        for (String path : expected.keySet()) {
            String reason = FileLogStream.untrustedReason(at + "/" + path);
            actual.put(path, reason == null ? null : reason.replace(at.toString(), "@"));
        }
        assertEquals(expected, actual);
    }

    private static void folder(Path at, String name, String mode) throws Exception {
        Files.setPosixFilePermissions(Files.createDirectory(at.resolve(name)), PosixFilePermissions.fromString(mode));
    }

    private static boolean isRoot() throws Exception {
        return ((Integer) Files.getAttribute(Path.of("/proc/self"), "unix:uid")) == 0;
    }

    @Test
    void uncaughtExceptionIsReportedAsTheRuntimeWould() throws Exception {
        Fixtures.Run plain = Fixtures.harness(root, "uncaught", "off");
        Fixtures.Run hooked = Fixtures.harness(root, "uncaught", "on");
        assertTrue(plain.err().startsWith("Exception in thread \"worker-7\" java.lang.IllegalStateException: boom\n\tat "),
                plain::toString);
        // Without the launcher the native half is unbound: the VM notes the UnsatisfiedLinkError
        // after the handler's report, which must be the runtime's own text.
        assertTrue(hooked.err().startsWith(plain.err()), hooked::toString);
        assertTrue(hooked.err().substring(plain.err().length()).contains("UnsatisfiedLinkError"), hooked::toString);
    }
}
