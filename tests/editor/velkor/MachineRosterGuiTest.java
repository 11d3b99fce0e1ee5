package velkor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import javax.swing.JDialog;
import javax.swing.JOptionPane;
import javax.swing.JTextField;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import testsupport.Gui;
import testsupport.GuiFixture;
import testsupport.SaveFixture;

/**
 * The machine roster on a real main window, a real save image and small catalogs written for
 * the test: the list is clicked through its own mouse handling, name and colour are edited.
 */
class MachineRosterGuiTest {
    private static final Path SAVE = Paths.get("machines.sav");

    /** Catalog files (hex codes); the right-hand kinds are looked up in the left-hand ones. */
    private static final Map<String, String> CATALOGS = new LinkedHashMap<>();
    static {
        CATALOGS.put("Body", "1 BodyOne\n");
        CATALOGS.put("Arm", "10 ArmTen\n11 ArmEleven\n");
        CATALOGS.put("Leg", "30 LegA\n");
        CATALOGS.put("Grip", "40 GripA\n");
        CATALOGS.put("Shoulder", "50 ShA\n");
        CATALOGS.put("Computer", "60 ComA\n");
        CATALOGS.put("BackPack", "70 PackA\n");
        CATALOGS.put("item", "1 Potion\n2 Ether\n");
    }

    @RegisterExtension
    static final GuiFixture GUI = GuiFixture.catalogs(CATALOGS);

    private Velkor main;

    private static int rec(int m) {
        return 2264 + 52 * m;
    }

    private static int nameAt(int m) {
        return 1975 + 16 * m;
    }

    /**
     * Machines 0 to 4 and 6 are present, 5 has presence byte 255. Names: 0 "ALPHA", 1 ten
     * bytes without terminator, 2 "M2" (bytes 8 to 15 of its entry hold Z), 3 starts with
     * 0xFF, 4 starts with the terminator. Colours: 0 WHITE 0, 1 the unlabelled code 45.
     */
    private static SaveFixture fixture() {
        SaveFixture f = new SaveFixture();
        for (int m : new int[] {0, 1, 2, 3, 4, 6}) {
            f.set1(0, rec(m), 1);
        }
        f.set1(0, rec(5), 255);
        f.setBytes(0, nameAt(0), ascii("ALPHA@"));
        f.setBytes(0, nameAt(1), ascii("TENBYTESXYQQ@"));
        f.setBytes(0, nameAt(2), ascii("M2@"));
        f.setBytes(0, nameAt(2) + 8, ascii("ZZZZZZZZ"));
        f.set1(0, nameAt(3), 0xFF);
        f.set1(0, nameAt(4), 0x40);
        f.setBytes(0, nameAt(6), ascii("GHOST@"));
        f.set1(0, rec(0) + 6, 0);
        f.set1(0, rec(1) + 6, 45);
        f.set1(0, rec(2) + 6, 2);
        int[] soubi = {0x01, 0x10, 0x11, 0x30, 0x31, 0x40, 0x00, 0x50, 0x51, 0x60, 0x70};
        for (int s = 0; s < 11; s++) {
            f.set2(0, rec(0) + 28 + 2 * s, soubi[s]);
        }
        f.set2(0, rec(0) + 10, 1);
        f.set2(0, rec(0) + 12, 2);
        f.set2(0, rec(0) + 14, 0x1F);
        return f.fixChecksums();
    }

    private static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.US_ASCII);
    }

    @BeforeEach
    void openSave() throws IOException {
        main = Windows.open(fixture().write(SAVE));
    }

    // ---- helpers ----

    private void select(int index) {
        Gui.clickEntry(main.machineList, index, false);
    }

    private int selected() {
        return Gui.get(() -> main.machineList.getSelectedIndex());
    }

    private List<String> entries() {
        return Windows.entries(main.machineList);
    }

    private void type(String text) {
        Gui.onEdt(() -> main.machinePanel.name.setText(text));
    }

    private void pickColour(String label) {
        Gui.onEdt(() -> main.machinePanel.cl.setSelectedItem(label));
    }

    private Object colourShown() {
        return Gui.get(() -> main.machinePanel.cl.getSelectedItem());
    }

    private int read1(int offset) {
        return Gui.get(() -> main.readData1(offset));
    }

    private byte[] readName(int m) {
        byte[] b = new byte[16];
        for (int i = 0; i < 16; i++) {
            b[i] = (byte) read1(nameAt(m) + i);
        }
        return b;
    }

    private static String[] texts(JTextField[] fields) {
        String[] t = new String[fields.length];
        for (int i = 0; i < fields.length; i++) {
            t[i] = fields[i].getText();
        }
        return t;
    }

    // ---- tests ----

    @Test
    void listStopsAtTheFirstEmptyRecordAndReadsNames() {
        List<String> e = entries();
        assertEquals("ALPHA", e.get(0));
        assertEquals("TENBYTESXY", e.get(1), "ten bytes, no terminator among them");
        assertEquals("M2", e.get(2));
        assertEquals("なし", e.get(3), "first name byte 0xFF");
        assertEquals("", e.get(4), "name starts with the terminator");
        for (int i = 5; i < 18; i++) {
            assertEquals("なし", e.get(i), "entry " + i);
        }
        assertEquals(5, (int) Gui.get(() -> main.machineList.getNinzu()));

        select(2);
        select(3);
        assertEquals(2, selected(), "an entry reading なし cannot be selected");
        select(6);
        assertEquals(2, selected());
        Gui.clickEntry(main.machineList, 2, true);
        assertEquals(2, selected(), "a cleared selection returns");
        assertEquals(2, (int) Gui.get(() -> main.machineList.getOldIndex()));
    }

    @ParameterizedTest(name = "presence byte {0}")
    @ValueSource(ints = {0, 255})
    void areaWhoseFirstRecordIsEmptyListsNoMachine(int presence) throws IOException {
        fixture().set1(0, rec(0), presence).fixChecksums().write(SAVE);
        Gui.onEdt(() -> main.open(SAVE.toFile()));
        for (String e : entries()) {
            assertEquals("なし", e);
        }
        select(2);
        assertEquals(0, selected());
        assertEquals("", Gui.get(() -> main.machinePanel.name.getText()), "nothing loaded");
    }

    @Test
    void editedNameIsStoredWhenAnotherMachineIsSelected() {
        select(2);
        assertEquals("M2", Gui.get(() -> main.machinePanel.name.getText()));
        type("ABCDEFG");
        select(0);
        assertArrayEquals(ascii("ABCDEFG@ZZZZZZZZ"), readName(2), "offsets 2007 to 2022");
        assertEquals("ABCDEFG", entries().get(2));
        assertEquals("ALPHA", Gui.get(() -> main.machinePanel.name.getText()), "0 loaded");
        assertEquals(2, read1(rec(2) + 6), "the colour is written back as it was");
    }

    @Test
    void nameOfEightLettersIsRefusedAndTheColourStillWritten() {
        select(2);
        type("ABCDEFGH");
        pickColour("GREEN 6");
        select(0);
        JDialog d = Gui.awaitDialog("パイロット名", 5000);
        assertEquals("名前の指定が不正です(ABCDEFGH)", Gui.messageOf(d));
        assertEquals(JOptionPane.ERROR_MESSAGE, Gui.messageTypeOf(d));
        Gui.dismiss(d);
        Gui.idle();
        byte[] expected = new byte[16];
        System.arraycopy(ascii("M2@"), 0, expected, 0, 3);
        System.arraycopy(ascii("ZZZZZZZZ"), 0, expected, 8, 8);
        assertArrayEquals(expected, readName(2));
        assertEquals("M2", entries().get(2));
        assertEquals(39, read1(rec(2) + 6));
    }

    @Test
    void colourIsShownByLabelAndStoredByCode() {
        select(0);
        assertEquals("WHITE 0", colourShown());
        assertEquals("BLACK 0", Gui.get(() -> main.machinePanel.cl.getItemAt(0)), "sorted labels");
        pickColour("GREEN 6");
        select(2);
        assertEquals(39, read1(rec(0) + 6));
        assertEquals("RED 0", colourShown());
        pickColour("BLACK 0");
        select(0);
        assertEquals(6, read1(rec(2) + 6));
        assertEquals("GREEN 6", colourShown());
    }

    @Test
    void colourCodeWithoutLabelIsKeptUntilTheUserPicksOne() {
        select(1);
        assertNull(colourShown());
        select(0);
        assertEquals(45, read1(rec(1) + 6));
        select(1);
        pickColour("RED 2");
        select(0);
        assertEquals(38, read1(rec(1) + 6));
    }

    @Test
    void slotsShowCatalogNamesWithRightHandCodesLessOne() {
        select(2);
        select(0);
        assertArrayEquals(new String[] {
            "BodyOne", "ArmTen", "ArmTen", "LegA", "LegA", "GripA", "該当なしFFFFFFFF",
            "ShA", "ShA", "ComA", "PackA"},
            Gui.get(() -> texts(main.machinePanel.soubiTf)));
        assertArrayEquals(new String[] {
            "Potion", "Ether", "該当なし1F", "該当なし0", "該当なし0", "該当なし0", "該当なし0",
            "該当なし0"},
            Gui.get(() -> texts(main.machinePanel.itemTf)));
        // A text longer than its field shows its beginning.
        Gui.idle();
        Gui.onEdt(() -> {
            JTextField f = main.machinePanel.soubiTf[6];
            assertTrue(f.getPreferredSize().width > f.getWidth(), "the text is longer than the field");
            assertEquals(0, f.getCaretPosition());
            assertEquals(0, f.getScrollOffset());
        });
    }

    @Test
    void clickOnASlotFieldPrintsItsIndex() {
        select(0);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        PrintStream old = System.out;
        System.setOut(new PrintStream(out, true));
        try {
            Gui.onEdt(() -> {
                Gui.click(main.machinePanel.soubiTf[9], 5, 5, 0);
                Gui.click(main.machinePanel.itemTf[0], 5, 5, 0);
            });
        } finally {
            System.setOut(old);
        }
        assertEquals("9" + System.lineSeparator() + "0" + System.lineSeparator(), out.toString());
        assertEquals("ComA", Gui.get(() -> main.machinePanel.soubiTf[9].getText()));
    }

    @Test
    void machineShownWithEmptyNameWritesItsColourOnlyOnceSomethingIsTyped() {
        select(4);
        assertEquals("", Gui.get(() -> main.machinePanel.name.getText()));
        pickColour("PINK 1");
        select(0);
        assertEquals(0, read1(rec(4) + 6), "empty name field: nothing written");

        select(4);
        type("NEW");
        pickColour("PINK 1");
        select(0);
        assertEquals(37, read1(rec(4) + 6));
        assertEquals(0x40, read1(nameAt(4)), "a name shown empty is never written");
        assertEquals("", entries().get(4));
    }

    @Test
    void saveWritesTheShownMachineAndTheChecksum() throws IOException {
        select(2);
        type("BETA");
        pickColour("ORANGE 0");
        Gui.later(() -> main.save(SAVE.toFile()));
        Gui.idle();
        assertTrue(Gui.showingTitles().isEmpty(), "unexpected box: " + Gui.showingTitles());
        byte[] file = SaveFixture.read(SAVE);
        for (int i = 0; i < 5; i++) {
            assertEquals("BETA@".charAt(i), SaveFixture.get1(file, 0, nameAt(2) + i));
        }
        assertEquals(33, SaveFixture.get1(file, 0, rec(2) + 6));
        assertEquals(SaveFixture.computedChecksum(file, 0), SaveFixture.storedChecksum(file, 0));
        assertEquals("BETA", entries().get(2));
    }

    @Test
    void panelNeverWritesIntoAnImageItWasNotLoadedFrom() throws IOException {
        select(2);
        type("STALE");
        pickColour("GREEN 6");
        Path other = Paths.get("other.sav");
        fixture().empty(0).fixChecksums().write(other);
        Gui.later(() -> main.open(other.toFile()));
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 5000), UnsavedEditsPrompt.DISCARD_LABEL);
        Gui.dismiss(Gui.awaitDialog("alert", 5000));
        Gui.idle();
        // The lists are emptied; selecting an entry must not carry the edit over.
        select(0);
        assertEquals('M', read1(nameAt(2)), "the old file's edit stays out of the new image");
        assertEquals(2, read1(rec(2) + 6));
        Gui.later(() -> main.save(other.toFile()));
        Gui.idle();
        byte[] file = SaveFixture.read(other);
        assertEquals('M', SaveFixture.get1(file, 0, nameAt(2)));
        assertEquals(2, SaveFixture.get1(file, 0, rec(2) + 6));
    }
}
