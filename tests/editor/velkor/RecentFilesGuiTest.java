package velkor;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Component;
import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.prefs.Preferences;
import java.util.stream.Collectors;
import javax.swing.JMenuItem;
import javax.swing.JPopupMenu;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.io.TempDir;
import testsupport.Gui;
import testsupport.GuiFixture;
import testsupport.SaveFixture;

/** Recent files at the end of the File menu, kept in the user's preferences. */
@ExtendWith(GuiFixture.class)
class RecentFilesGuiTest {
    @TempDir
    Path dir;
    private Velkor main;

    @BeforeEach
    void show() throws Exception {
        Preferences prefs = Preferences.userNodeForPackage(RecentFiles.class);
        prefs.clear();
        prefs.flush();
        main = Windows.show();
    }

    private Path save(String name, int money) throws Exception {
        return new SaveFixture().set4(0, 112, money).fixChecksums().write(dir.resolve(name));
    }

    /**
     * The File menu's entries after its first seven and before its exit item, as shown (the
     * menu is rebuilt).
     */
    private List<JMenuItem> recentItems() {
        return Gui.get(() -> {
            main.recent.rebuild();
            Component[] c = main.menubar.fileMenu.getMenuComponents();
            int end = c.length - 2;
            assertSame(main.menubar.exitSeparator, c[end]);
            assertSame(main.menubar.exit, c[end + 1]);
            List<JMenuItem> l = new ArrayList<>();
            if (end > 7) {
                assertTrue(c[7] instanceof JPopupMenu.Separator);
                for (int i = 8; i < end; i++) {
                    l.add((JMenuItem) c[i]);
                }
            }
            return l;
        });
    }

    private List<String> recent() {
        return recentItems().stream().map(JMenuItem::getText).collect(Collectors.toList());
    }

    /** Starts the editor in a new process on the same preferences; its recent entries. */
    private List<String> start(Path... open) throws Exception {
        String cp = where(RecentFilesStart.class) + File.pathSeparator + where(Velkor.class);
        List<String> cmd = new ArrayList<>(List.of(System.getProperty("java.home") + "/bin/java",
                "-Djava.util.prefs.userRoot=" + prefsRoot(), "-cp", cp, "velkor.RecentFilesStart"));
        for (Path p : open) {
            cmd.add(p.toString());
        }
        Process p = new ProcessBuilder(cmd).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(p.waitFor(60, TimeUnit.SECONDS), "hang guard");
        assertEquals(0, p.exitValue(), out);
        return out.lines().collect(Collectors.toList());
    }

    private static String where(Class<?> c) throws Exception {
        return Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    private static String prefsRoot() {
        return new File(System.getProperty("java.util.prefs.userRoot", "prefs")).getAbsolutePath();
    }

    @Test
    void theListOutlivesTheProcessNewestFirstAndAMissingFileIsShownAsSuch() throws Exception {
        Path a = save("a.sav", 1);
        Path b = save("b.sav", 2);
        Path c = save("c.sav", 3);
        assertEquals(List.of("1 a.sav", "2 c.sav", "3 b.sav"), start(a, b, c, a));
        assertEquals(List.of("1 a.sav", "2 c.sav", "3 b.sav"), start());
        Files.delete(b);
        assertEquals(List.of("1 a.sav", "2 c.sav", "3 b.sav (見つかりません)"), start());
    }

    @Test
    void keepsEightOpensAnEntryAndDropsAMissingOneWhenChosen() throws Exception {
        assertEquals(List.of(), recent(), "no separator or entry before the first open");
        List<Path> files = new ArrayList<>();
        for (int i = 0; i < 10; i++) {
            files.add(save("f" + i + ".sav", 100 + i));
            Path f = files.get(i);
            Gui.onEdt(() -> main.open(f.toFile()));
        }
        // A refused open is not listed.
        Path tooShort = new SaveFixture(100).write(dir.resolve("short.sav"));
        Gui.later(() -> main.open(tooShort.toFile()));
        Gui.dismissDialog("読み込みエラー");
        List<JMenuItem> items = recentItems();
        List<String> expected = new ArrayList<>();
        for (int i = 0; i < 8; i++) {
            expected.add((i + 1) + " f" + (9 - i) + ".sav");
        }
        assertEquals(expected, recent());
        assertEquals('1', (char) items.get(0).getMnemonic());
        assertEquals(files.get(9).toAbsolutePath().toString(), items.get(0).getToolTipText());

        // Choosing an entry opens that file.
        JMenuItem eighth = recentItems().get(7);
        Gui.later(() -> eighth.doClick(0));
        Gui.idle();
        assertEquals("102", Gui.get(() -> main.basicPanel.tf[1].getText()));
        assertEquals(files.get(2).toAbsolutePath().toFile(), Gui.get(() -> main.menubar.getFile()));
        assertEquals("1 f2.sav", recent().get(0));

        // A file that is gone: a box, the entry leaves the list, the current file stays.
        Files.delete(files.get(5));
        assertEquals("6 f5.sav (見つかりません)", recent().get(5));
        JMenuItem sixth = recentItems().get(5);
        Gui.later(() -> sixth.doClick(0));
        String text = Gui.dismissDialog("最近使ったファイル");
        assertEquals("ファイルが見つかりません(" + files.get(5).toAbsolutePath() + ")", text);
        assertEquals(List.of("1 f2.sav", "2 f9.sav", "3 f8.sav", "4 f7.sav", "5 f6.sav",
                "6 f4.sav", "7 f3.sav"), recent());
        assertEquals(files.get(2).toAbsolutePath().toFile(), Gui.get(() -> main.menubar.getFile()));
    }
}
