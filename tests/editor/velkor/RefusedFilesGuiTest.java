package velkor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.List;
import java.util.concurrent.TimeUnit;
import javax.swing.JDialog;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import testsupport.Gui;
import testsupport.GuiFixture;
import testsupport.SaveFixture;
import testsupport.Unprivileged;

/**
 * Files the editor must refuse without losing the work in progress: a refused or failed open
 * leaves the current file, the image, the panels and every edit as they were, so the edit can
 * still be saved to the original file. Also the catalogs: one box at start names the catalog
 * files that failed and the folder searched, and no catalog file can hold the window back.
 */
@ExtendWith(GuiFixture.ShippedCatalogs.class)
class RefusedFilesGuiTest {
    private static final int MONEY = 112;
    private Path dir;
    private Path save;
    private Velkor main;

    @BeforeEach
    void openWindow() throws IOException {
        dir = Files.createTempDirectory(Paths.get("").toAbsolutePath(), "refused");
        save = MainWindowGuiTest.fixture().write(dir.resolve("game.sav"));
        main = Windows.open(save);
    }

    private static void mkfifo(Path p) throws Exception {
        Process pr = new ProcessBuilder("mkfifo", p.toString()).inheritIO().start();
        assertTrue(pr.waitFor(30, TimeUnit.SECONDS) && pr.exitValue() == 0, "mkfifo failed");
    }

    /** Makes the file the case names; returns its path. */
    private Path make(String kind) throws Exception {
        switch (kind) {
            case "empty":
                return Files.createFile(dir.resolve("empty.sav"));
            case "folder":
                return Files.createDirectory(dir.resolve("folder.sav"));
            case "fifo":
                Path fifo = dir.resolve("fifo.sav");
                mkfifo(fifo);
                return fifo;
            case "device":
                return Paths.get("/dev/zero");
            default:
                // 100 MiB, sparse: takes no room, but would make a 400 MiB image.
                Path big = dir.resolve("big.sav");
                try (RandomAccessFile f = new RandomAccessFile(big.toFile(), "rw")) {
                    f.setLength(100L << 20);
                }
                return big;
        }
    }

    /**
     * A refused open, whatever the reason, keeps the edits of the panels and of the image; the
     * next overwrite saves them to the original file and touches nothing else. A FIFO or a
     * device never blocks the editor: the time-out only guards the test against a hang.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource({
        "empty, ファイルが短すぎます(0バイト",
        "folder, フォルダです",
        "fifo, 通常のファイルではありません",
        "device, 通常のファイルではありません",
        "oversize, ファイルが大きすぎます(104857600バイト、上限4194304バイト)"})
    @Timeout(120)
    void aRefusedOpenKeepsTheWorkAndOverwriteSavesItToTheOriginal(String kind, String reason)
            throws Exception {
        Path bad = make(kind);
        // An edit already written into the image (a pilot record not shown), and one still in
        // a panel.
        Gui.onEdt(() -> main.writeData2(3200 + 2 * 52 + 32, 4321));
        Gui.onEdt(() -> main.basicPanel.tf[1].setText("42"));
        int[] image = Gui.get(() -> main.c.data.clone());
        long badSize = Files.isRegularFile(bad) ? Files.size(bad) : -1;

        Gui.later(() -> main.open(bad.toFile()));
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000), UnsavedEditsPrompt.DISCARD_LABEL);
        JDialog d = Gui.awaitDialog("読み込みエラー", 20000);
        assertTrue(Gui.messageOf(d).contains(reason), Gui.messageOf(d));
        assertTrue(Gui.messageOf(d).contains(bad.toString()), Gui.messageOf(d));
        Gui.dismiss(d);

        assertEquals(save.toFile(), Gui.get(() -> main.menubar.getFile()));
        assertArrayEquals(image, Gui.get(() -> main.c.data.clone()));
        assertEquals("42", Gui.get(() -> main.basicPanel.tf[1].getText()));
        assertEquals("Velkor - game.sav *", Gui.get(main::getTitle));

        Gui.later(() -> main.menubar.save_over.doClick(0));
        Gui.idle();
        assertEquals(List.of(), Gui.showingTitles());
        byte[] saved = Files.readAllBytes(save);
        assertEquals(42, SaveFixture.get4(saved, 0, MONEY));
        assertEquals(4321, SaveFixture.get2(saved, 0, 3200 + 2 * 52 + 32));
        if (badSize >= 0) {
            assertEquals(badSize, Files.size(bad), "the refused file is not touched");
        }
    }

    /** As an ordinary user, a file without read permission is refused the same way. */
    @Test
    void anUnreadableFileIsRefusedAndTheWorkStays() throws Exception {
        Path scratch = Unprivileged.scratch();
        Unprivileged.Result r = Unprivileged.run(scratch, new Class<?>[] {Velkor.class},
                UnreadableProbe.class);
        assertEquals(0, r.status, r.output);
        assertTrue(r.output.contains("box: ファイルを読み込めませんでした(" + scratch.resolve("locked.sav")),
                r.output);
        assertTrue(r.output.contains("current: good.sav, money field: 42, saved money: 42"), r.output);
    }

    /** Run as an ordinary user: opens a save, edits it, tries an unreadable file, saves. */
    static final class UnreadableProbe {
        public static void main(String[] args) throws Exception {
            Path good = MainWindowGuiTest.fixture().write(Paths.get("good.sav").toAbsolutePath());
            Path locked = MainWindowGuiTest.fixture().write(Paths.get("locked.sav").toAbsolutePath());
            Files.setPosixFilePermissions(locked, PosixFilePermissions.fromString("---------"));
            Velkor v = Windows.open(good);
            Gui.onEdt(() -> v.basicPanel.tf[1].setText("42"));
            Gui.later(() -> v.open(locked.toFile()));
            Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 20000), UnsavedEditsPrompt.DISCARD_LABEL);
            JDialog d = Gui.awaitDialog("読み込みエラー", 20000);
            System.out.println("box: " + Gui.messageOf(d));
            Gui.dismiss(d);
            Gui.later(() -> v.menubar.save_over.doClick(0));
            Gui.idle();
            System.out.println("current: " + Gui.get(() -> v.menubar.getFile().getName())
                    + ", money field: " + Gui.get(() -> v.basicPanel.tf[1].getText())
                    + ", saved money: " + SaveFixture.get4(Files.readAllBytes(good), 0, MONEY));
            System.exit(0);
        }
    }

    /**
     * Started in a folder whose catalogs are missing, a FIFO, a device and an over-size file:
     * the window appears, and one box names each catalog that failed and the folder searched.
     */
    @Test
    @Timeout(180)
    void missingAndUnusableCatalogsAreNamedInOneBoxAtStart() throws Exception {
        Path scratch = Unprivileged.scratch();
        Path items = Files.createDirectory(scratch.resolve("itemData"));
        Files.setPosixFilePermissions(items, PosixFilePermissions.fromString("rwxrwxrwx"));
        mkfifo(items.resolve("Body.txt"));
        Files.createSymbolicLink(items.resolve("Arm.txt"), Paths.get("/dev/zero"));
        try (RandomAccessFile f = new RandomAccessFile(items.resolve("Leg.txt").toFile(), "rw")) {
            f.setLength(2L << 20);
        }
        Files.writeString(items.resolve("item.txt"), "1 Potion\n");
        Unprivileged.Result r = Unprivileged.run(scratch, new Class<?>[] {Velkor.class}, CatalogProbe.class);
        assertEquals(0, r.status, r.output);
        String box = r.output.substring(r.output.indexOf("box: ") + 5).trim();
        assertEquals(String.join("\n",
                "アイテムカタログを読み込めませんでした。アイテム名は表示されません。",
                "  Body.txt (通常のファイルではありません)",
                "  Arm.txt (通常のファイルではありません)",
                "  Leg.txt (ファイルが大きすぎます(2097152バイト、上限1048576バイト))",
                "  Grip.txt (ファイルがありません)",
                "  Shoulder.txt (ファイルがありません)",
                "  Computer.txt (ファイルがありません)",
                "  BackPack.txt (ファイルがありません)",
                "探した場所:",
                "  " + items.toRealPath()), box);
    }

    /** Starts the editor as the launcher does and prints the catalog box it shows. */
    static final class CatalogProbe {
        public static void main(String[] args) throws Exception {
            Velkor.main(new String[0]);
            JDialog d = Gui.awaitDialog(CatalogNotice.TITLE, 60000);
            boolean windowShows = Gui.get(() -> {
                for (java.awt.Window w : java.awt.Window.getWindows()) {
                    if (w instanceof Velkor && w.isShowing()) {
                        return true;
                    }
                }
                return false;
            });
            System.out.println(windowShows ? "window" : "no window");
            System.out.println("box: " + Gui.messageOf(d));
            System.exit(windowShows ? 0 : 1);
        }
    }
}
