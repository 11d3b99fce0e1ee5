package velkor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import javax.swing.JDialog;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import testsupport.Gui;
import testsupport.GuiFixture;
import testsupport.SaveFixture;

/**
 * An editor that ends with unsaved edits (SIGTERM, an uncaught exception) leaves what its user
 * saw in the state folder; the next start offers it, and the save itself is never touched.
 */
@ExtendWith(GuiFixture.class)
class RecoveryGuiTest {
    private static final int MONEY = 112;
    @TempDir
    Path dir;
    private Path save;
    private byte[] original;

    @BeforeEach
    void fixture() throws Exception {
        SaveFixture.deleteTree(recovery());
        save = new SaveFixture().set4(0, MONEY, 1000).fixChecksums().write(dir.resolve("game.sav"));
        original = Files.readAllBytes(save);
    }

    private static Path recovery() {
        return Paths.get(System.getenv("XDG_STATE_HOME"), "velkor", "recovery");
    }

    private static List<Path> records() throws Exception {
        if (!Files.isDirectory(recovery())) {
            return List.of();
        }
        try (Stream<Path> s = Files.list(recovery())) {
            return s.map(p -> p.getFileName()).sorted().collect(Collectors.toList());
        }
    }

    /** Runs the editor in a child process that ends as {@code mode} says, after its edit. */
    private String endEditor(String mode) throws Exception {
        String cp = where(RecoveryStart.class) + File.pathSeparator + where(Velkor.class);
        Process p = new ProcessBuilder(System.getProperty("java.home") + "/bin/java", "-cp", cp,
                "velkor.RecoveryStart", mode, save.toString(), "4321")
                .redirectErrorStream(true).start();
        StringBuilder out = new StringBuilder();
        try (BufferedReader r = new BufferedReader(
                new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line; (line = r.readLine()) != null; ) {
                out.append(line).append('\n');
                if (line.equals("ready") && mode.equals("term")) {
                    // SIGTERM, as a session's end sends it (destroy would close this stream).
                    new ProcessBuilder("kill", "-TERM", Long.toString(p.pid())).start().waitFor();
                }
            }
        }
        assertTrue(p.waitFor(60, TimeUnit.SECONDS), "hang guard");
        assertTrue(out.toString().contains("ready"), out.toString());
        return out.toString();
    }

    private static String where(Class<?> c) throws Exception {
        return Paths.get(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    @ParameterizedTest(name = "{0}, then {1}")
    @CsvSource({"term, 復元する", "throw, 復元する", "term, 破棄する"})
    void anEditorEndedWithUnsavedEditsOffersThemAtTheNextStart(String mode, String answer)
            throws Exception {
        String out = endEditor(mode);
        assertArrayEquals(original, Files.readAllBytes(save), "the save is never touched");
        List<Path> left = records();
        assertEquals(2, left.size(), out + left);
        Path image = recovery().resolve(left.get(0).toString().replace(".txt", ".sav"));
        assertEquals(4321, SaveFixture.get4(Files.readAllBytes(image), 0, MONEY), "the image shown");

        Velkor main = Windows.show();
        Gui.later(() -> Recovery.offer(main));
        JDialog d = Gui.awaitDialog(Recovery.TITLE, 10000);
        assertTrue(Gui.messageOf(d).contains(save.toString()), Gui.messageOf(d));
        Gui.press(d, answer);
        Gui.idle();
        assertEquals(List.of(), records(), "offered once");
        assertArrayEquals(original, Files.readAllBytes(save));
        if (answer.equals(Recovery.RESTORE)) {
            assertEquals(save.toFile(), Gui.get(() -> main.menubar.getFile()));
            assertEquals("4321", Gui.get(() -> main.basicPanel.tf[1].getText()));
            assertEquals("Velkor - game.sav *", Gui.get(main::getTitle), "restored, not saved");
        } else {
            assertEquals(null, Gui.get(() -> main.menubar.getFile()));
        }
    }
}
