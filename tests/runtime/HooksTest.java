import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.FileTime;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** FileLogStream and UncaughtHandler, each run in a JVM of its own. */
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
