package velkor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.awt.Color;
import java.awt.Component;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.Window;
import java.awt.datatransfer.StringSelection;
import java.awt.datatransfer.Transferable;
import java.awt.dnd.DropTargetDropEvent;
import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.awt.event.WindowEvent;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.TimeUnit;
import javax.swing.JDialog;
import javax.swing.JLabel;
import javax.swing.JMenu;
import javax.swing.JMenuItem;
import javax.swing.JOptionPane;
import javax.swing.JPanel;
import javax.swing.JPopupMenu;
import javax.swing.JRadioButtonMenuItem;
import javax.swing.JScrollPane;
import javax.swing.KeyStroke;
import javax.swing.border.LineBorder;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import testsupport.Gui;
import testsupport.GuiFixture;
import testsupport.SaveFixture;

/**
 * The main window on a real screen: geometry and menus, opening, choosing areas, saving,
 * reloading, drops, refused files and failed writes, backups, the inventory button and the
 * end of the process. Files are generated; the bytes on disk are checked after every save.
 */
@ExtendWith(GuiFixture.ShippedCatalogs.class)
class MainWindowGuiTest {
    private static final String NO_SAVE = "データがありません";
    private static final int TIME = 108;
    private static final int MONEY = 112;
    private static final int LOCATION = 101;

    private Path dir;
    private Path save;
    private Velkor main;

    /**
     * Area 1: time 7654321 (35:26:12), money 123456, mission 4, location 7; area 2 holds no
     * save; area 3: time 216000, money -1; area 4 holds a save with money 44.
     */
    static SaveFixture fixture() {
        return new SaveFixture()
                .set4(0, TIME, 7654321).set4(0, MONEY, 123456).set1(0, 122, 4).set1(0, LOCATION, 7)
                .empty(1)
                .set4(2, TIME, 216000).set4(2, MONEY, -1L)
                .set4(3, MONEY, 44)
                .fixChecksums();
    }

    @BeforeEach
    void openWindow() throws IOException {
        dir = Files.createTempDirectory(Paths.get("").toAbsolutePath(), "main");
        save = fixture().write(dir.resolve("game.sav"));
        main = Windows.show();
    }

    // ---- helpers ----

    private void openDirect(Path file) {
        Gui.onEdt(() -> main.open(file.toFile()));
    }

    /** Runs a menu item as a click does; a box it opens does not block the caller. */
    private static void click(JMenuItem item) {
        Gui.later(() -> item.doClick(0));
        Gui.idle();
    }

    private String text(int field) {
        return Gui.get(() -> main.basicPanel.tf[field].getText());
    }

    private void type(int field, String text) {
        Gui.onEdt(() -> main.basicPanel.tf[field].setText(text));
    }

    private int[] image() {
        return Gui.get(() -> main.c.data.clone());
    }

    private int marked() {
        return Gui.get(() -> {
            for (int p = 0; p < 5; p++) {
                if (main.menubar.save[p].isSelected()) {
                    return p;
                }
            }
            return -1;
        });
    }

    /** Waits for an error box, checks its title and text, and closes it. */
    private static void expectError(String title, String text) {
        JDialog d = Gui.awaitDialog(title, 10000);
        assertEquals(text, Gui.messageOf(d));
        assertEquals(JOptionPane.ERROR_MESSAGE, Gui.messageTypeOf(d));
        assertFalse(d.getOwner() instanceof Velkor, "a message box has no parent window");
        Gui.dismiss(d);
        Gui.idle();
    }

    /** Waits for an error box with this title whose text contains part, and closes it. */
    private static String expectErrorContaining(String title, String part) {
        JDialog d = Gui.awaitDialog(title, 10000);
        String m = Gui.messageOf(d);
        assertTrue(m.contains(part), m);
        assertEquals(JOptionPane.ERROR_MESSAGE, Gui.messageTypeOf(d));
        Gui.dismiss(d);
        Gui.idle();
        return m;
    }

    private static void assertNoDialog() {
        Gui.idle();
        assertEquals(List.of(), Gui.showingTitles());
    }

    private DropTargetDropEvent dropOf(Transferable t) {
        return Windows.dropOf(main, t);
    }

    private static Transferable files(File... files) {
        return Windows.files(files);
    }

    /** "別名で保存(A)": the File menu's item, hidden in VKMenuBar by the save-area items. */
    private JMenuItem saveAs() {
        return ((velkor.kaizou.IOMenuBar) main.menubar).save;
    }

    // ---- tests ----

    @Test
    void windowGeometryLayoutAndMenus() {
        Gui.onEdt(() -> {
            assertEquals("Velkor", main.getTitle());
            assertEquals(new Rectangle(162, 129, 700, 510), main.getBounds());
            assertFalse(main.isResizable());

            Component[] parts = main.getContentPane().getComponents();
            assertNull(main.getContentPane().getLayout());
            Rectangle[] bounds = {new Rectangle(10, 10, 200, 20), new Rectangle(215, 10, 230, 220),
                new Rectangle(10, 30, 100, 330), new Rectangle(110, 30, 100, 330),
                new Rectangle(215, 230, 230, 220), new Rectangle(450, 10, 230, 440),
                new Rectangle(40, 400, 150, 20)};
            assertEquals(bounds.length, parts.length);
            for (int i = 0; i < bounds.length; i++) {
                assertEquals(bounds[i], parts[i].getBounds(), "component " + (i + 1));
            }
            assertSame(main.basicPanel, parts[1]);
            assertSame(main.pilotList, ((JScrollPane) parts[2]).getViewport().getView());
            assertSame(main.machineList, ((JScrollPane) parts[3]).getViewport().getView());
            assertSame(main.pilotPanel, parts[4]);
            assertSame(main.machinePanel, parts[5]);
            assertSame(main.itemButton, parts[6]);
            assertEquals("所持品一覧", main.itemButton.getText());
            assertEquals("test", main.itemButton.getActionCommand());

            JPanel strip = (JPanel) parts[0];
            assertEquals(new Color(192, 192, 192), strip.getBackground());
            String[] heads = {"PilotList", "MachineList"};
            for (int i = 0; i < 2; i++) {
                JLabel l = (JLabel) strip.getComponent(i);
                assertEquals(heads[i], l.getText());
                assertEquals(JLabel.CENTER, l.getHorizontalAlignment());
                LineBorder b = (LineBorder) l.getBorder();
                assertEquals(Color.BLACK, b.getLineColor());
                assertEquals(1, b.getThickness());
            }

            assertSame(main.menubar, main.getJMenuBar());
            // The two menus come first; menus of the editor's own features may follow.
            assertTrue(main.menubar.getMenuCount() >= 2);
            JMenu file = main.menubar.getMenu(0);
            assertEquals("ファイル(F)", file.getText());
            assertEquals(KeyEvent.VK_F, file.getMnemonic());
            Object[][] fileItems = {{"開く(O)", KeyEvent.VK_O}, {"再読み込み(R)", KeyEvent.VK_R}, null,
                {"上書き保存(S)", KeyEvent.VK_S}, {"別名で保存(A)", KeyEvent.VK_A}, null,
                {"バックアップ作成(B)", KeyEvent.VK_B}};
            checkItems(file.getPopupMenu(), fileItems);

            JMenu areas = main.menubar.getMenu(1);
            assertEquals("セーブ設定(P)", areas.getText());
            assertEquals(KeyEvent.VK_P, areas.getMnemonic());
            Object[][] areaItems = {{"セーブ1", KeyEvent.VK_1}, {"セーブ2", KeyEvent.VK_2},
                {"セーブ3", KeyEvent.VK_3}, {"セーブ4", KeyEvent.VK_4}, {"中断データ", KeyEvent.VK_5}};
            checkItems(areas.getPopupMenu(), areaItems);
            for (int p = 0; p < 5; p++) {
                assertSame(main.menubar.save[p], areas.getMenuComponent(p));
                assertEquals(p == 0, main.menubar.save[p].isSelected());
                assertEquals(p != 4, main.menubar.save[p].isEnabled());
            }
        });
    }

    /** The items come first, in order; anything after them begins with a separator. */
    private static void checkItems(JPopupMenu menu, Object[][] expected) {
        assertTrue(menu.getComponentCount() == expected.length
                || menu.getComponent(expected.length) instanceof JPopupMenu.Separator);
        for (int i = 0; i < expected.length; i++) {
            Component c = menu.getComponent(i);
            if (expected[i] == null) {
                assertTrue(c instanceof JPopupMenu.Separator, "separator at " + i);
                continue;
            }
            JMenuItem item = (JMenuItem) c;
            int key = (Integer) expected[i][1];
            assertEquals(expected[i][0], item.getText());
            assertEquals(key, item.getMnemonic());
            assertEquals(KeyStroke.getKeyStroke(key, InputEvent.ALT_DOWN_MASK), item.getAccelerator());
        }
    }

    private static void assertSame(Object expected, Object actual) {
        org.junit.jupiter.api.Assertions.assertSame(expected, actual);
    }

    @Test
    void openFromTheMenuShowsAreaOne() {
        click(main.menubar.open);
        Gui.onEdt(Gui.awaitFileChooser(10000)::cancelSelection);
        assertNoDialog();
        assertNull(Gui.get(() -> main.menubar.getFile()), "a cancelled dialog opens nothing");
        click(main.menubar.open);
        Gui.choose(Gui.awaitFileChooser(10000), save.toFile());
        Gui.idle();
        assertEquals(save.toFile(), Gui.get(() -> main.menubar.getFile()));
        assertEquals("35:26:12", text(0));
        assertEquals("123456", text(1));
        assertEquals("5", text(2));
        assertEquals("7", text(3));
        assertEquals(0, Gui.get(() -> main.c.getSa()).intValue());
        assertNoDialog();
    }

    @Test
    void commandsWithoutAFileDoNothing() {
        click(main.menubar.reload);
        click(main.menubar.save_over);
        click(saveAs());
        click(main.menubar.backup);
        Gui.onEdt(() -> main.itemButton.doClick(0));
        assertNoDialog();
        // Choosing an area only moves the mark.
        click(main.menubar.save[2]);
        assertNoDialog();
        assertEquals(2, marked());
        assertEquals("", text(1));
        assertEquals(List.of(), inventories());
    }

    @Test
    void choosingAreasRenewsTheChecksumLeftAndRefusesAnEmptyArea() {
        // Area 1's stored checksum is wrong: leaving the area renews it in the image.
        Gui.onEdt(() -> {
            main.open(save.toFile());
            main.c.writeData4(56, 1);
        });
        type(1, "999");
        click(main.menubar.save[1]);
        expectError("alert", NO_SAVE);
        assertEquals(0, marked());
        assertEquals(0, Gui.get(() -> main.c.getSa()).intValue());
        assertEquals("123456", text(1), "the panel is filled again and the edit dropped");
        int[] img = image();
        assertEquals(SaveFixture.computedChecksum(toBytes(img), 0), SaveFixture.storedChecksum(toBytes(img), 0));

        click(main.menubar.save[2]);
        assertNoDialog();
        assertEquals(2, marked());
        assertEquals(8160, Gui.get(() -> main.c.getSa()).intValue());
        assertEquals("01:00:00", text(0));
        assertEquals("-1", text(1));

        // Alt+5 reaches nothing: the suspend area's item is disabled.
        Gui.onEdt(() -> main.menubar.save[4].doClick(0));
        assertEquals(8160, Gui.get(() -> main.c.getSa()).intValue());
    }

    private static byte[] toBytes(int[] img) {
        byte[] b = new byte[img.length];
        for (int i = 0; i < img.length; i++) {
            b[i] = (byte) img[i];
        }
        return b;
    }

    @Test
    void saveWritesTheFieldsAndTheChecksumAndKeepsAnUntouchedTime() throws IOException {
        openDirect(save);
        byte[] before = Files.readAllBytes(save);
        type(1, "1000");
        type(3, "255");
        click(main.menubar.save_over);
        assertNoDialog();
        byte[] after = Files.readAllBytes(save);
        assertEquals(1000, SaveFixture.get4(after, 0, MONEY));
        assertEquals(255, SaveFixture.get1(after, 0, LOCATION));
        assertEquals(7654321, SaveFixture.get4(after, 0, TIME), "untouched time is not rewritten");
        assertEquals(4, SaveFixture.get1(after, 0, 122));
        assertEquals(SaveFixture.computedChecksum(after, 0), SaveFixture.storedChecksum(after, 0));
        // Nothing else moved: the other areas and the file header are as they were.
        for (int i = 0; i < before.length; i++) {
            if (i != MONEY && (i < 56 || i > 59) && i != MONEY + 1 && i != MONEY + 2 && i != MONEY + 3
                    && i != LOCATION) {
                assertEquals(before[i], after[i], "byte " + i);
            }
        }

        type(0, "35:26:13");
        click(main.menubar.save_over);
        after = Files.readAllBytes(save);
        assertEquals(7654380, SaveFixture.get4(after, 0, TIME));
        assertEquals(SaveFixture.computedChecksum(after, 0), SaveFixture.storedChecksum(after, 0));
    }

    @Test
    void reloadDropsEditsAndReturnsToAreaOne() {
        openDirect(save);
        click(main.menubar.save[2]);
        type(1, "5");
        click(main.menubar.reload);
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000), UnsavedEditsPrompt.DISCARD_LABEL);
        assertNoDialog();
        assertEquals(0, Gui.get(() -> main.c.getSa()).intValue());
        assertEquals(0, marked());
        assertEquals("123456", text(1));
        assertEquals(123456, Gui.get(() -> main.readData4(MONEY)).intValue());
    }

    @Test
    void saveAsWritesTheNewFileAndOverwriteStillTheOpenedOne() throws IOException {
        openDirect(save);
        Path other = dir.resolve("other.sav");
        type(1, "111");
        click(saveAs());
        Gui.choose(Gui.awaitFileChooser(10000), other.toFile());
        Gui.idle();
        assertEquals(111, SaveFixture.get4(Files.readAllBytes(other), 0, MONEY));
        assertEquals(123456, SaveFixture.get4(Files.readAllBytes(save), 0, MONEY));
        assertEquals(save.toFile(), Gui.get(() -> main.menubar.getFile()));

        type(1, "222");
        click(main.menubar.save_over);
        assertEquals(222, SaveFixture.get4(Files.readAllBytes(save), 0, MONEY));
        assertEquals(111, SaveFixture.get4(Files.readAllBytes(other), 0, MONEY));
    }

    @Test
    void dropOpensExactlyOneFile() throws IOException {
        Path second = new SaveFixture().set4(0, MONEY, 77).fixChecksums().write(dir.resolve("second.sav"));
        openDirect(save);
        int[] img = image();

        Gui.later(() -> main.drop(dropOf(files(save.toFile(), second.toFile()))));
        expectError("ファイル入力エラー", "入力ファイルは一つにしてください.");
        Gui.later(() -> main.drop(dropOf(files())));
        expectError("ファイル入力エラー", "入力ファイルは一つにしてください.");
        Gui.onEdt(() -> main.drop(dropOf(new StringSelection("/some/text"))));
        assertNoDialog();
        assertArrayEquals(img, image());
        assertEquals(save.toFile(), Gui.get(() -> main.menubar.getFile()));
        assertEquals("123456", text(1));

        Gui.onEdt(() -> main.drop(dropOf(files(second.toFile()))));
        assertNoDialog();
        assertEquals(second.toFile(), Gui.get(() -> main.saveFile));
        assertEquals(second.toFile(), Gui.get(() -> main.menubar.getFile()));
        assertEquals("77", text(1));
    }

    @Test
    void filesTooShortForAreaOneAreRefused() throws IOException {
        openDirect(save);
        type(1, "42");
        for (int length : new int[] {0, 97, 4135}) {
            Path shortFile = new SaveFixture(length).write(dir.resolve("short" + length + ".sav"));
            Gui.later(() -> main.open(shortFile.toFile()));
            // Even with the edit given up, a refused file changes nothing.
            Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000), UnsavedEditsPrompt.DISCARD_LABEL);
            expectErrorContaining("読み込みエラー", "短すぎます");
            assertEquals(save.toFile(), Gui.get(() -> main.menubar.getFile()),
                    "a refused file does not become current");
            assertEquals("42", text(1), "the edit stays");
        }
        // Overwrite writes the edit to the file that stayed current, never to a refused one.
        click(main.menubar.save_over);
        assertNoDialog();
        assertEquals(42, SaveFixture.get4(Files.readAllBytes(save), 0, MONEY));
        for (int length : new int[] {0, 97, 4135}) {
            assertEquals(length, Files.size(dir.resolve("short" + length + ".sav")));
        }
    }

    @Test
    void anAreaBeyondTheEndOfTheFileIsRefused() throws IOException {
        // Long enough for area 1 (4136 bytes) but not for area 2 (8216).
        byte[] b = Arrays.copyOf(fixture().bytes, 5000);
        Path file = dir.resolve("partial.sav");
        Files.write(file, b);
        openDirect(file);
        assertNoDialog();
        assertEquals("35:26:12", text(0));
        click(main.menubar.save[3]);
        expectErrorContaining("alert", "範囲外");
        assertEquals(0, marked());
        assertEquals(0, Gui.get(() -> main.c.getSa()).intValue());
        type(1, "9");
        click(main.menubar.save_over);
        assertNoDialog();
        byte[] after = Files.readAllBytes(file);
        assertEquals(5000, after.length);
        assertEquals(9, SaveFixture.get4(after, 0, MONEY));
    }

    @Test
    void aFileThatCannotBeReadIsReported() throws IOException {
        openDirect(save);
        type(1, "43");
        Files.delete(save);
        click(main.menubar.reload);
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000), UnsavedEditsPrompt.DISCARD_LABEL);
        expectError("読み込みエラー", "ファイルを読み込めませんでした(" + save + "): ファイルかフォルダがありません");
        // The failed read changed nothing: the file is still current and the edit still there.
        assertEquals(save.toFile(), Gui.get(() -> main.menubar.getFile()));
        assertEquals("43", text(1));
        click(main.menubar.save_over);
        assertEquals(43, SaveFixture.get4(Files.readAllBytes(save), 0, MONEY), "the work is saved again");
    }

    @Test
    void aFailedSaveIsReportedAndLeavesTheFileAsItWas() throws Exception {
        Path locked = Files.createDirectory(dir.resolve("locked"));
        Path file = fixture().write(locked.resolve("game.sav"));
        byte[] before = Files.readAllBytes(file);
        openDirect(file);
        type(1, "1");
        lock(locked, file, true);
        try {
            boolean writable;
            try {
                Files.delete(Files.createFile(locked.resolve("probe")));
                writable = true;
            } catch (IOException e) {
                writable = false;
            }
            assumeTrue(!writable, "the folder could not be made read-only here");
            click(main.menubar.save_over);
            expectError("書き込みエラー", "ファイルに書き込めませんでした(" + file
                    + "): アクセスが拒否されました(読み取り専用か、権限がありません)");
        } finally {
            lock(locked, file, false);
        }
        assertArrayEquals(before, Files.readAllBytes(file));
        try (var s = Files.list(locked)) {
            assertEquals(List.of(file), s.toList(), "no temporary file is left behind");
        }
    }

    /** Makes a folder and a file read-only, for root too (immutable), or writable again. */
    private static void lock(Path folder, Path file, boolean on) throws Exception {
        for (Path p : new Path[] {file, folder}) {
            boolean done = false;
            if (isRoot()) {
                Process pr = new ProcessBuilder("chattr", on ? "+i" : "-i", p.toString())
                        .redirectErrorStream(true).start();
                pr.getInputStream().readAllBytes();
                done = pr.waitFor() == 0;
            }
            if (!done) {
                p.toFile().setWritable(!on, false);
            }
        }
    }

    private static boolean isRoot() {
        return "root".equals(System.getProperty("user.name"));
    }

    @Test
    void savingWhileTheAreaHoldsNoSaveWritesNoPanelContents() throws IOException {
        Path empty = new SaveFixture().set4(0, MONEY, 555).empty(0).fixChecksums().write(dir.resolve("empty.sav"));
        byte[] before = Files.readAllBytes(empty);
        openDirect(save);
        type(1, "777");
        Gui.later(() -> main.open(empty.toFile()));
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000), UnsavedEditsPrompt.DISCARD_LABEL);
        expectError("alert", NO_SAVE);
        assertEquals(empty.toFile(), Gui.get(() -> main.menubar.getFile()), "the file stays current");
        assertEquals("", text(1), "the panels show nothing of the previous file");
        assertEquals(Windows.entries(main.pilotList), Collections.nCopies(18, "なし"));
        assertEquals(Windows.entries(main.machineList), Collections.nCopies(18, "なし"));
        type(0, "1:00:00");
        click(main.menubar.save_over);
        assertNoDialog();
        assertArrayEquals(before, Files.readAllBytes(empty));
        // The panel on its own refuses too: its fields were not filled from this image.
        Gui.onEdt(() -> main.basicPanel.writeData());
        assertEquals(555, Gui.get(() -> main.readData4(MONEY)).intValue());
    }

    @Test
    void backupCopiesTheFileOnDiskToTheNextNumberedName() throws IOException {
        openDirect(save);
        byte[] onDisk = Files.readAllBytes(save);
        type(1, "1");
        for (String name : new String[] {"game#001.sav", "game#002.sav"}) {
            click(main.menubar.backup);
            JDialog d = Gui.awaitDialog("バックアップ作成(B)", 10000);
            assertEquals("バックアップを作成しました: " + dir.resolve(name), Gui.messageOf(d));
            assertEquals(JOptionPane.INFORMATION_MESSAGE, Gui.messageTypeOf(d));
            Gui.dismiss(d);
        }
        assertNoDialog();
        assertArrayEquals(onDisk, Files.readAllBytes(dir.resolve("game#001.sav")));
        assertArrayEquals(onDisk, Files.readAllBytes(dir.resolve("game#002.sav")));
        assertArrayEquals(onDisk, Files.readAllBytes(save), "the file itself is untouched");

        Files.delete(save);
        click(main.menubar.backup);
        expectErrorContaining("バックアップ作成(B)", "バックアップを作成できませんでした");
    }

    @Test
    void eachPressOpensAnInventoryWindowAndAnotherAreaClosesThem() {
        openDirect(save);
        Gui.onEdt(() -> {
            main.itemButton.doClick(0);
            main.itemButton.doClick(0);
        });
        List<ItemFrame> open = inventories();
        assertEquals(2, open.size());
        assertNotSame(open.get(0), open.get(1));
        // An edit in an open window reaches the area it was opened on, not the next one.
        int code = Gui.get(() -> open.get(1).items[8].getItemNums()[1]);
        Gui.onEdt(() -> open.get(1).table[8].setValueAt(5, 1, 2));
        click(main.menubar.save[2]);
        assertEquals(List.of(), inventories(), "changing the area closes them first");
        int[] img = image();
        assertEquals(5, img[699 + code]);
        assertEquals(0, img[8160 + 699 + code]);
        Gui.onEdt(() -> main.itemButton.doClick(0));
        assertEquals(1, inventories().size());
        click(main.menubar.reload);
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000), UnsavedEditsPrompt.DISCARD_LABEL);
        Gui.idle();
        assertEquals(List.of(), inventories(), "reading another image closes them first");
    }

    private static List<ItemFrame> inventories() {
        return Gui.get(() -> {
            List<ItemFrame> l = new ArrayList<>();
            for (Window w : Window.getWindows()) {
                if (w instanceof ItemFrame && w.isShowing()) {
                    l.add((ItemFrame) w);
                }
            }
            return l;
        });
    }

    @Test
    void eachMainCallMakesAnIndependentWindowAtTheSamePlace() {
        Velkor.main(new String[0]);
        Velkor.main(new String[0]);
        List<Velkor> windows = Gui.get(() -> {
            List<Velkor> l = new ArrayList<>();
            for (Window w : Window.getWindows()) {
                if (w instanceof Velkor && w.isShowing() && w != main) {
                    l.add((Velkor) w);
                }
            }
            return l;
        });
        assertEquals(2, windows.size());
        Velkor a = windows.get(0);
        Velkor b = windows.get(1);
        assertEquals(new Point(162, 129), Gui.get(a::getLocation));
        assertEquals(new Point(162, 129), Gui.get(b::getLocation));
        Gui.onEdt(() -> a.open(save.toFile()));
        assertEquals("123456", Gui.get(() -> a.basicPanel.tf[1].getText()));
        assertEquals("", Gui.get(() -> b.basicPanel.tf[1].getText()));
        assertNull(Gui.get(() -> b.menubar.getFile()));
        assertNotSame(a.c, b.c);
    }

    /**
     * Closing a window ends its process with status 0: at once without unsaved edits, after the
     * question with them, whose answer decides what the file holds.
     */
    @ParameterizedTest
    @CsvSource({"none, 0, 123456", "discard, 0, 123456", "save, 0, 1", "cancel, 4, 123456",
        "other window, 4, 123456"})
    void closingTheWindowEndsTheProcess(String answer, int status, long money) throws Exception {
        Process p = new ProcessBuilder(Paths.get(System.getProperty("java.home"), "bin", "java").toString(),
                "-cp", locationOf(CloseProbe.class) + File.pathSeparator + locationOf(Velkor.class),
                CloseProbe.class.getName(), save.toString(), answer)
                .inheritIO().start();
        assertTrue(p.waitFor(60, TimeUnit.SECONDS), "the process did not end");
        assertEquals(status, p.exitValue(), "status 4: the window stayed after cancel");
        assertEquals(money, SaveFixture.get4(Files.readAllBytes(save), 0, MONEY));
    }

    private static String locationOf(Class<?> c) throws Exception {
        return Paths.get(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    /**
     * Starts the editor, opens a file, edits it (unless told "none") and closes the window as
     * the user does, answering the question as told.
     */
    static final class CloseProbe {
        public static void main(String[] args) throws Exception {
            Velkor.main(new String[0]);
            final boolean other = args[1].equals("other window");
            final String answer = other ? "cancel" : args[1];
            if (other) {
                // Another window of the process holds the edit: closing this one asks for it.
                Velkor.main(new String[] {args[0]});
                Gui.idle();
                Gui.onEdt(() -> {
                    for (Window w : Window.getWindows()) {
                        if (w instanceof Velkor && ((Velkor) w).menubar.getFile() != null) {
                            ((Velkor) w).basicPanel.tf[1].setText("1");
                        }
                    }
                });
            }
            final boolean edit = !answer.equals("none");
            Gui.later(() -> {
                for (Window w : Window.getWindows()) {
                    if (w instanceof Velkor && ((Velkor) w).menubar.getFile() == null) {
                        Velkor v = (Velkor) w;
                        v.open(new File(args[0]));
                        if (edit && !other) {
                            v.basicPanel.tf[1].setText("1");
                        }
                        v.dispatchEvent(new WindowEvent(v, WindowEvent.WINDOW_CLOSING));
                    }
                }
            });
            if (answer.equals("cancel")) {
                Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 20000), UnsavedEditsPrompt.CANCEL_LABEL);
                Gui.idle();
                boolean stays = Gui.get(() -> {
                    int showing = 0;
                    for (Window w : Window.getWindows()) {
                        if (w instanceof Velkor && w.isShowing()) {
                            showing++;
                        }
                    }
                    return showing == (other ? 2 : 1);
                });
                System.exit(stays ? 4 : 5);
            }
            if (!answer.equals("none")) {
                JDialog d = Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 20000);
                Gui.press(d, answer.equals("save") ? UnsavedEditsPrompt.SAVE_LABEL
                        : UnsavedEditsPrompt.DISCARD_LABEL);
            }
            Thread.sleep(30000);
            System.exit(3);
        }
    }
}
