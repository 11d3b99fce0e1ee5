package velkor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Window;
import java.awt.event.WindowEvent;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import javax.swing.JButton;
import javax.swing.JCheckBox;
import javax.swing.JDialog;
import javax.swing.JOptionPane;
import javax.swing.JTabbedPane;
import javax.swing.JTable;
import javax.swing.UIManager;
import javax.swing.text.JTextComponent;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import testsupport.Gui;
import testsupport.GuiFixture;
import testsupport.SaveFixture;
import velkor.kaizou.Items;

/**
 * The inventory window on a real main window, a real save image and small catalogs written
 * for the test. Area offsets below are item codes; the count byte of code x is at 699 + x.
 */
class InventoryGuiTest {
    private static final int R = 699;
    /** Every count byte of the first area not listed below holds this, the second area 11. */
    private static final int FILL = 0x3C;

    /** Catalog files (hex codes); Computer has no entries and BackPack is missing. */
    private static final Map<String, String> CATALOGS = new LinkedHashMap<>();
    static {
        CATALOGS.put("Body", "10 BodyA\n11 BodyB\n12 BodyC\n");
        CATALOGS.put("Arm", "20 ArmA\r\n22 ArmB\r\n24 ArmC\r\n");
        CATALOGS.put("Leg", "30 LegA\n32 LegB\n");
        CATALOGS.put("Grip", "40 GripA\n42 GripB\n");
        CATALOGS.put("Shoulder", "50 ShA\n52 ShB\n");
        CATALOGS.put("Computer", "// nothing listed yet\n");
        CATALOGS.put("item", "0 ItemZero\n1 ItemOne\n11 ItemDup\n456 ItemLast\n460 Beyond\n-1 Below\n");
    }

    @RegisterExtension
    static final GuiFixture GUI = GuiFixture.catalogs(CATALOGS);

    /** Codes per tab in row order (Arm R: the Arm codes plus one). */
    private static final int[][] CODES = {
        {16, 17, 18}, {32, 34, 36}, {33, 35, 37}, {48, 50}, {64, 66}, {80, 82}, {}, {},
        {0, 1, 17, 1110, 1120, -1}};

    /** Count bytes of the first area, by code (1120 and -1 lie outside the region). */
    private static final Map<Integer, Integer> BYTES = new LinkedHashMap<>();
    static {
        int[][] b = {{16, 0x85}, {17, 100}, {18, 5}, {32, 5}, {34, 133}, {36, 0}, {33, 7},
            {35, 100}, {37, 99}, {48, 1}, {50, 2}, {64, 3}, {66, 130}, {80, 4}, {82, 5},
            {0, 9}, {1, 133}, {1110, 50}, {1120, 0x77}, {-1, 0x66}};
        for (int[] e : b) {
            BYTES.put(e[0], e[1]);
        }
    }

    private static final Path SAVE = Paths.get("inventory.sav");
    private Velkor main;

    @BeforeEach
    void openSave() throws IOException {
        SaveFixture f = new SaveFixture();
        for (int a = 0; a <= 1116; a++) {
            f.set1(0, R + a, FILL);
            f.set1(1, R + a, 11);
        }
        BYTES.forEach((code, v) -> f.set1(0, R + code, v));
        f.empty(2).fixChecksums().write(SAVE);
        main = Gui.get(Velkor::new);
        Gui.onEdt(() -> main.open(SAVE.toFile()));
    }

    // ---- helpers ----

    /**
     * Gives the window catalogs that all load and list something (Computer and BackPack one
     * entry each, a first row that is never written), so that "clean" is allowed.
     */
    private void useCompleteCatalogs() throws IOException {
        Path dir = Files.createDirectories(Paths.get("complete"));
        Map<String, String> all = new LinkedHashMap<>(CATALOGS);
        all.put("Computer", "60 ComA\n");
        all.put("BackPack", "70 PackA\n");
        for (Map.Entry<String, String> e : all.entrySet()) {
            Files.writeString(dir.resolve(e.getKey() + ".txt"), e.getValue());
        }
        Gui.onEdt(() -> main.itemManager = new ItemManager(dir.toString(), main::readData1));
    }

    private ItemFrame openInventory() {
        return Windows.openInventory(main);
    }

    /** Closes the window as the user does. */
    private static void closeByUser(ItemFrame f) {
        Gui.onEdt(() -> f.dispatchEvent(new WindowEvent(f, WindowEvent.WINDOW_CLOSING)));
    }

    private int[] image() {
        return Gui.get(() -> main.c.data.clone());
    }

    private static JButton button(ItemFrame f, String label) {
        return Gui.get(() -> {
            List<JButton> all = new ArrayList<>();
            collect(f.getContentPane(), JButton.class, all);
            for (JButton b : all) {
                if (label.equals(b.getText())) {
                    return b;
                }
            }
            throw new AssertionError("no button " + label);
        });
    }

    private static <T> void collect(java.awt.Container c, Class<T> type, List<T> out) {
        for (java.awt.Component k : c.getComponents()) {
            if (type.isInstance(k)) {
                out.add(type.cast(k));
            }
            if (k instanceof java.awt.Container) {
                collect((java.awt.Container) k, type, out);
            }
        }
    }

    /** Every cell of every table, to compare before and after. */
    private static List<List<Object>> cells(ItemFrame f) {
        return Gui.get(() -> {
            List<List<Object>> all = new ArrayList<>();
            for (CustomTable t : f.table) {
                for (int r = 0; r < t.getRowCount(); r++) {
                    all.add(Arrays.asList(t.getValueAt(r, 0), t.getValueAt(r, 1), t.getValueAt(r, 2)));
                }
            }
            return all;
        });
    }

    /** Presses "一括個数指定" and answers its input box (null cancels). */
    private static void bulk(ItemFrame f, String answer) {
        JButton b = button(f, "一括個数指定");
        Gui.later(b::doClick);
        JDialog d = Gui.awaitDialog(UIManager.getString("OptionPane.inputDialogTitle"), 10000);
        JOptionPane p = Gui.paneOf(d);
        assertEquals("個数を指定してください(0～99)", Gui.messageOf(d));
        assertEquals(JOptionPane.QUESTION_MESSAGE, Gui.messageTypeOf(d));
        assertEquals("99", Gui.get(p::getInitialSelectionValue));
        Gui.answer(d, answer);
        Gui.idle();
    }

    /** The first area's image with the given count bytes replaced. */
    private static int[] expect(int[] base, int... codeValue) {
        int[] e = base.clone();
        for (int i = 0; i < codeValue.length; i += 2) {
            e[R + codeValue[i]] = codeValue[i + 1];
        }
        return e;
    }

    // ---- tests ----

    @Test
    void opensWithNineTabsOfCatalogRows() {
        ItemFrame f = openInventory();
        Gui.onEdt(() -> {
            assertEquals("所持品一覧", f.getTitle());
            assertEquals(293, f.getWidth());
            assertEquals(500, f.getHeight());
            JTabbedPane tabs = Gui.find(f.getContentPane(), JTabbedPane.class);
            List<String> titles = new ArrayList<>();
            for (int i = 0; i < tabs.getTabCount(); i++) {
                titles.add(tabs.getTitleAt(i));
            }
            assertEquals(Arrays.asList(ItemFrame.TITLES), titles);
            assertEquals(Arrays.asList("Body", "Arm L", "Arm R", "Legs", "Grip", "Shoulder",
                    "Computer", "B.Pack", "Item"), titles);

            JCheckBox clean = Gui.find(f.getContentPane(), JCheckBox.class);
            assertEquals("clean", clean.getText());
            assertFalse(clean.isSelected());
            // An empty and a missing catalog: "clean" would zero counts nothing lists.
            assertFalse(clean.isEnabled());
            assertTrue(f.catalogWarning.isShowing());
            assertTrue(f.catalogWarning.getText().contains("Computer.txt, BackPack.txt"),
                    f.catalogWarning.getText());

            for (int t = 0; t < 9; t++) {
                CustomTable table = f.table[t];
                String at = "tab " + t;
                // Empty and missing catalogs (Computer, B.Pack) keep their column types.
                assertEquals(Boolean.class, table.getColumnClass(0), at);
                assertEquals(String.class, table.getColumnClass(1), at);
                assertEquals(Integer.class, table.getColumnClass(2), at);
                assertEquals(JTable.AUTO_RESIZE_OFF, table.getAutoResizeMode(), at);
                int[] widths = new int[3];
                String[] headers = new String[3];
                for (int c = 0; c < 3; c++) {
                    widths[c] = table.getColumnModel().getColumn(c).getPreferredWidth();
                    headers[c] = table.getColumnName(c);
                }
                assertArrayEquals(new int[] {30, 200, 30}, widths, at);
                assertArrayEquals(new String[] {"", "アイテム名", "個数"}, headers, at);
                assertEquals(CODES[t].length, table.getRowCount(), at);
                for (int r = 0; r < table.getRowCount(); r++) {
                    int v = BYTES.get(CODES[t][r]);
                    boolean sold = v > 99;
                    assertEquals(sold, table.getValueAt(r, 0), at + " row " + r);
                    assertEquals(sold ? v - 128 : v, table.getValueAt(r, 2), at + " row " + r);
                    assertEquals(sold, table.sell[r], at + " row " + r);
                    // The first row and codes outside the region are never written, so they
                    // are shown read-only.
                    int code = CODES[t][r];
                    assertEquals(r > 0 && code >= 0 && code <= 1116,
                            table.isCellEditable(r, 0) && table.isCellEditable(r, 2), at + " row " + r);
                    assertFalse(table.isCellEditable(r, 1));
                }
            }
            // 0x85 reads as ticked 5, 100 as ticked -28; Arm R reads the byte one above Arm L.
            assertEquals(Arrays.asList(true, "BodyA", 5), row(f.table[0], 0));
            assertEquals(Arrays.asList(true, "BodyB", -28), row(f.table[0], 1));
            assertEquals(Arrays.asList(false, "ArmA", 7), row(f.table[2], 0));
            assertEquals(Arrays.asList(true, "ItemDup", -28), row(f.table[8], 2));
        });
    }

    @Test
    void columnsKeepTheirRolesWhenTheUserReordersThem() {
        ItemFrame f = openInventory();
        Gui.onEdt(() -> {
            CustomTable t = f.table[0];
            t.getColumnModel().moveColumn(1, 0);     // the name column dragged to the front
            assertEquals("アイテム名", t.getColumnName(0));
            assertFalse(t.isCellEditable(1, 0), "names stay read-only");
            assertTrue(t.isCellEditable(1, 1) && t.isCellEditable(1, 2));
            assertEquals(String.class, t.getColumnClass(0));
            assertEquals(Boolean.class, t.getColumnClass(1));
        });
    }

    private static List<Object> row(JTable t, int r) {
        return Arrays.asList(t.getValueAt(r, 0), t.getValueAt(r, 1), t.getValueAt(r, 2));
    }

    @Test
    void closingUntouchedWritesEveryByteBackAsItWas() {
        int[] before = image();
        ItemFrame f = openInventory();
        closeByUser(f);
        assertFalse(Gui.get(f::isShowing));
        assertArrayEquals(before, image());
    }

    @Test
    void editsReachTheImageOnlyWhenTheWindowCloses() {
        int[] before = image();
        ItemFrame f = openInventory();
        Gui.onEdt(() -> {
            f.table[0].setValueAt(1, 0, 2);             // first row: never written
            f.table[1].setValueAt(false, 1, 0);         // Arm L 34: 133 unticked -> 5
            f.table[1].setValueAt(true, 2, 0);          // Arm L 36: 0 ticked -> 128
            f.table[2].setValueAt(7, 1, 2);             // Arm R 35: flag kept -> 135
            f.table[3].setValueAt(300, 1, 2);           // Leg 50: 300 does not fit, not written
            f.table[0].setValueAt(3, 1, 2);             // Body 17 ...
            f.table[8].setValueAt(4, 2, 2);             // ... and Item 17: the later tab wins
        });
        assertArrayEquals(before, image(), "nothing is written while the window is open");
        closeByUser(f);
        assertArrayEquals(expect(before, 34, 5, 36, 128, 35, 135, 17, 132), image());
    }

    /** Overwrite takes what open windows hold; they stay open, and their later edits count too. */
    @Test
    void savingTakesTheEditsOfOpenWindowsWhichStayOpen() throws IOException {
        ItemFrame f = openInventory();
        Gui.onEdt(() -> {
            f.table[1].setValueAt(false, 1, 0);         // Arm L 34: 133 unticked -> 5
            f.table[3].setValueAt(12, 1, 2);            // Leg 50 -> 12
        });
        Gui.later(() -> main.menubar.save_over.doClick(0));
        Gui.idle();
        assertEquals(List.of(), Gui.showingTitles());
        assertTrue(Gui.get(f::isShowing), "the window stays open");
        byte[] file = Files.readAllBytes(SAVE);
        assertEquals(5, SaveFixture.get1(file, 0, R + 34));
        assertEquals(12, SaveFixture.get1(file, 0, R + 50));
        assertEquals(SaveFixture.computedChecksum(file, 0), SaveFixture.storedChecksum(file, 0));
        assertEquals("Velkor - inventory.sav", Gui.get(main::getTitle), "nothing is left unsaved");

        Gui.onEdt(() -> f.table[3].setValueAt(13, 1, 2));
        assertEquals("Velkor - inventory.sav *", Gui.get(main::getTitle));
        closeByUser(f);
        assertEquals(13, image()[R + 50]);
    }

    /** Beside the main window where the screen has room, else over it; never at the corner. */
    @ParameterizedTest
    @CsvSource({"162, 129, 365, 134", "0, 0, 700, 0", "324, 100, 31, 100"})
    void theWindowOpensBesideOrOverTheMainWindow(int x, int y, int ix, int iy) {
        Gui.onEdt(() -> main.setLocation(x, y));
        ItemFrame f = openInventory();
        assertEquals(new java.awt.Point(ix, iy), Gui.get(f::getLocation));
    }

    /**
     * A count still being typed when the user closes the window: a number from 0 to 99 is
     * written with the row's flag (byte 130 is ticked 2); any other text is named with the
     * range, the window stays open on it, and once corrected the window closes and writes it.
     */
    @Test
    void countCellStillBeingEditedAtCloseIsTakenOrKeepsTheWindowOpen() {
        for (String typed : new String[] {"12", "abc", "", "100", "-1", "２００"}) {
            int[] before = image();
            ItemFrame f = openInventory();
            Gui.onEdt(() -> {
                CustomTable grip = f.table[4];
                assertTrue(grip.editCellAt(1, 2));
                ((JTextComponent) grip.getEditorComponent()).setText(typed);
            });
            Gui.later(() -> f.dispatchEvent(new WindowEvent(f, WindowEvent.WINDOW_CLOSING)));
            if (!typed.equals("12")) {
                JDialog d = Gui.awaitDialog("個数", 10000);
                assertEquals("個数の値が正しくありません(" + typed + "): 0～99の整数を入力してください",
                        Gui.messageOf(d));
                Gui.dismiss(d);
                assertTrue(Gui.get(f::isShowing), "typed " + typed);
                assertEquals(typed, Gui.get(() -> ((JTextComponent) f.table[4].getEditorComponent()).getText()));
                assertArrayEquals(before, image(), "typed " + typed);
                Gui.onEdt(() -> ((JTextComponent) f.table[4].getEditorComponent()).setText("１２"));
                closeByUser(f);
            }
            Gui.idle();
            assertFalse(Gui.get(f::isShowing));
            assertArrayEquals(expect(before, 66, 140), image(), "typed " + typed);
        }
    }

    /**
     * A count still being typed is an unsaved edit exactly when ending the edit would change
     * what a save writes (the row holds 2, ticked) or would be refused.
     */
    @Test
    void aCountBeingTypedIsUnsavedAsASaveWouldTakeIt() {
        ItemFrame f = openInventory();
        CustomTable grip = Gui.get(() -> f.table[4]);
        Gui.onEdt(() -> assertTrue(grip.editCellAt(1, 2)));
        String[][] cases = {{"2", "false"}, {"02", "false"}, {"12", "true"}, {"１２", "true"},
            {"100", "true"}, {"abc", "true"}};
        for (String[] c : cases) {
            Gui.onEdt(() -> ((JTextComponent) grip.getEditorComponent()).setText(c[0]));
            assertEquals(Boolean.valueOf(c[1]), Gui.get(main.edits::hasUnsavedEdits), "typed " + c[0]);
        }
    }

    @Test
    void rowsOfCodesOutsideTheRegionAreReadOnlyAndWriteNothing() throws IOException {
        Path file = Paths.get("far-codes.txt");
        Files.writeString(file, "0 Zero\n7FFFFF45 Wraps\n-1 Below\n45D After\n");
        Items far = new Items(file.toString());
        int[] before = image();
        Gui.onEdt(() -> {
            CustomTable t = new CustomTable(far, main);
            t.setAllData();
            for (int r = 0; r < t.getRowCount(); r++) {
                assertFalse(t.isCellEditable(r, 0) || t.isCellEditable(r, 2), "row " + r);
            }
            t.setItemNums(42);
            t.writeData();
        });
        assertArrayEquals(before, image());
    }

    @Test
    void bulkCountSetsRowsFromTheSecondAndCloseWritesThemWithTheirFlags() {
        int[] before = image();
        ItemFrame f = openInventory();
        bulk(f, "99");
        Gui.onEdt(() -> {
            for (CustomTable t : f.table) {
                for (int r = 0; r < t.getRowCount(); r++) {
                    assertEquals(r == 0 ? t.items.getKosu(0) : 99,
                            Integer.parseInt(String.valueOf(t.getValueAt(r, 2))));
                }
            }
        });
        assertArrayEquals(before, image(), "the bulk count alone writes nothing");
        closeByUser(f);
        // First rows (16, 32, 33, 48, 64, 80, 0) and codes outside the region stay.
        assertArrayEquals(expect(before, 17, 227, 18, 99, 34, 227, 36, 99, 35, 227, 37, 99,
                50, 99, 66, 227, 82, 99, 1, 227, 1110, 99), image());
    }

    @Test
    void bulkCountRefusedOrCancelledChangesNoCell() {
        ItemFrame f = openInventory();
        List<List<Object>> before = cells(f);
        for (String answer : new String[] {"100", "-1", "abc", "", "9 9", null}) {
            bulk(f, answer);
            assertEquals(before, cells(f), "answer " + answer);
            assertTrue(Gui.showingTitles().isEmpty(), "no message after " + answer);
        }
    }

    @Test
    void checkAllTicksRowsFromTheSecond() {
        int[] before = image();
        ItemFrame f = openInventory();
        JButton all = button(f, "全てチェック");
        Gui.onEdt(all::doClick);
        Gui.onEdt(() -> {
            for (CustomTable t : f.table) {
                for (int r = 1; r < t.getRowCount(); r++) {
                    assertEquals(true, t.getValueAt(r, 0));
                    assertTrue(t.sell[r]);
                }
            }
            assertEquals(false, f.table[2].getValueAt(0, 0), "first row stays as it was");
        });
        closeByUser(f);
        assertArrayEquals(expect(before, 18, 133, 36, 128, 37, 227, 50, 130, 82, 133, 1110, 178),
                image());
    }

    @Test
    void cleanZeroesTheRegionExceptWhatRowsFromTheSecondWrite() throws IOException {
        useCompleteCatalogs();
        int[] before = image();
        ItemFrame f = openInventory();
        Gui.onEdt(() -> f.clean.setSelected(true));
        closeByUser(f);
        int[] expected = before.clone();
        for (int a = 699; a <= 1815; a++) {
            expected[a] = 0;
        }
        // Rows from the second write their values back; 698 and 1819 lie outside the region.
        expected = expect(expected, 17, 100, 18, 5, 34, 133, 36, 0, 35, 100, 37, 99, 50, 2,
                66, 130, 82, 5, 1, 133, 1110, 50);
        assertArrayEquals(expected, image());
    }

    /** With a catalog missing and one empty, "clean" would zero counts no table shows. */
    @Test
    void cleanIsRefusedWhileACatalogIsMissingOrEmpty() {
        int[] before = image();
        ItemFrame f = openInventory();
        Gui.onEdt(() -> f.clean.setSelected(true));
        closeByUser(f);
        assertArrayEquals(before, image());
    }

    @Test
    void aSecondPressBringsTheOpenWindowBackAndItsEditsStand() {
        int[] before = image();
        ItemFrame first = openInventory();
        Gui.onEdt(() -> {
            first.table[0].setValueAt(11, 2, 2);
            first.table[1].setValueAt(21, 1, 2);
        });
        // Two windows on one area would write each other's older counts back.
        Gui.onEdt(() -> main.itemButton.doClick());
        assertEquals(List.of(first), Gui.get(() -> {
            List<Window> l = new ArrayList<>();
            for (Window w : Window.getWindows()) {
                if (w instanceof ItemFrame && w.isShowing()) {
                    l.add(w);
                }
            }
            return l;
        }));
        assertEquals(11, Gui.get(() -> first.table[0].getValueAt(2, 2)));
        closeByUser(first);
        int[] expected = expect(before, 18, 11, 34, 21 + 128);
        assertArrayEquals(expected, image());
        // A window writes once: a further close notification brings back none of its counts.
        closeByUser(first);
        Gui.onEdt(first::closeAndWrite);
        assertArrayEquals(expected, image());
    }

    @Test
    void changingTheAreaWritesOpenWindowsIntoTheAreaTheyCameFromAndClosesThem() throws IOException {
        useCompleteCatalogs();
        int[] before = image();
        ItemFrame f = openInventory();
        Gui.onEdt(() -> {
            f.table[0].setValueAt(42, 2, 2);
            f.clean.setSelected(true);
        });
        Gui.later(() -> main.menubar.save[1].doClick());
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000), UnsavedEditsPrompt.SAVE_LABEL);
        Gui.idle();
        assertFalse(Gui.get(f::isShowing));
        int[] after = image();
        assertEquals(42, after[R + 18], "edit written into the first area");
        assertEquals(0, after[R + 16], "clean applied to the first area");
        for (int a = 699; a <= 1815; a++) {
            assertEquals(before[4080 + a], after[4080 + a], "second area offset " + a);
        }
        // A window opened now reads the second area; closing the old one again writes nothing.
        closeByUser(f);
        assertArrayEquals(after, image());
        ItemFrame g = openInventory();
        assertEquals(11, Gui.get(() -> g.table[0].getValueAt(2, 2)));
    }

    @Test
    void aRefusedAreaChangeLeavesOpenWindowsOpenAndUnwritten() {
        int[] before = image();
        ItemFrame f = openInventory();
        Gui.onEdt(() -> f.table[0].setValueAt(42, 2, 2));
        Gui.later(() -> main.menubar.save[2].doClick());
        assertEquals("データがありません", Gui.dismissDialog("alert"));
        Gui.idle();
        assertTrue(Gui.get(f::isShowing), "the area did not change");
        assertEquals(before[R + 18], image()[R + 18]);
        closeByUser(f);
        assertEquals(42, image()[R + 18]);
    }

    @Test
    void aWindowLeftOpenAcrossAnAreaChangeWritesNothingWhenItCloses() {
        // Made directly, the main window does not know it and cannot close it first.
        ItemFrame f = Gui.get(() -> new ItemFrame(main, main.itemManager));
        Gui.onEdt(() -> {
            f.table[0].setValueAt(42, 2, 2);
            f.clean.setSelected(true);
        });
        Gui.later(() -> main.menubar.save[1].doClick());
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000), UnsavedEditsPrompt.DISCARD_LABEL);
        Gui.idle();
        int[] after = image();
        closeByUser(f);
        assertArrayEquals(after, image());
    }

    @Test
    void reloadingClosesOpenWindowsWithoutCarryingTheirCountsIntoTheNewImage() {
        int[] before = image();
        ItemFrame f = openInventory();
        Gui.onEdt(() -> f.table[0].setValueAt(42, 2, 2));
        Gui.later(() -> main.menubar.reload.doClick());
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000), UnsavedEditsPrompt.DISCARD_LABEL);
        Gui.idle();
        assertFalse(Gui.get(f::isShowing));
        assertArrayEquals(before, image());
        closeByUser(f);
        assertArrayEquals(before, image());
    }
}
