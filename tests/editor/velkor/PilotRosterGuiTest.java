package velkor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.event.ActionEvent;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import javax.swing.JComboBox;
import javax.swing.JDialog;
import javax.swing.JOptionPane;
import javax.swing.plaf.basic.ComboPopup;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import testsupport.Gui;
import testsupport.GuiFixture;
import testsupport.SaveFixture;

/**
 * The pilot roster on a real main window and save image: the list is clicked through its own
 * mouse handling, the panel's fields are edited, and the image and the saved file are read.
 */
@ExtendWith(GuiFixture.class)
class PilotRosterGuiTest {
    private static final Path SAVE = Paths.get("pilots.sav");
    private static final String NAME_BOX = "パイロット名";

    private Velkor main;

    /** Record offset of position p. */
    private static int rec(int p) {
        return 3200 + 52 * p;
    }

    /**
     * Area 1: the main character "HERO" (followed by junk after the terminator); pilots at
     * 0, 1, 3, 4 (away), 5, 13 and 16; position 16 holds skill code 42 in slot 1.
     */
    private static SaveFixture fixture() {
        SaveFixture f = new SaveFixture();
        f.setBytes(0, 1958, "HERO@ZZZZ".getBytes(StandardCharsets.US_ASCII));
        for (int p : new int[] {0, 1, 3, 4, 5, 13, 16}) {
            f.set1(0, rec(p), 1);
        }
        f.set1(0, rec(4) + 46, 1);
        f.set1(0, rec(5) + 46, 2);
        int[] exp3 = {100, 200, 300, 65535};
        int[] skills3 = {28, 29, 30, 31, 0};
        int[] skills5 = {1, 2, 3, 4, 34};
        for (int k = 0; k < 4; k++) {
            f.set2(0, rec(3) + 32 + 2 * k, exp3[k]);
            f.set2(0, rec(5) + 32 + 2 * k, k + 1);
            f.set2(0, rec(16) + 32 + 2 * k, 7);
        }
        for (int k = 0; k < 5; k++) {
            f.set1(0, rec(3) + 40 + k, skills3[k]);
            f.set1(0, rec(5) + 40 + k, skills5[k]);
        }
        f.set1(0, rec(16) + 40, 42);
        f.set1(0, rec(16) + 41, 5);
        return f.fixChecksums();
    }

    @BeforeEach
    void openSave() throws IOException {
        main = Windows.open(fixture().write(SAVE));
    }

    // ---- helpers ----

    private void select(int index) {
        Gui.clickEntry(main.pilotList, index, false);
    }

    private int selected() {
        return Gui.get(() -> main.pilotList.getSelectedIndex());
    }

    private List<String> entries() {
        return Windows.entries(main.pilotList);
    }

    private void setExp(int k, String text) {
        Gui.onEdt(() -> main.pilotPanel.exp[k].setText(text));
    }

    private String exp(int k) {
        return Gui.get(() -> main.pilotPanel.exp[k].getText());
    }

    private int read1(int offset) {
        return Gui.get(() -> main.readData1(offset));
    }

    private int read2(int offset) {
        return Gui.get(() -> main.readData2(offset));
    }

    private int[] skillsShown() {
        return Gui.get(() -> {
            int[] s = new int[5];
            for (int k = 0; k < 5; k++) {
                s[k] = main.pilotPanel.skill[k].getSelectedIndex();
            }
            return s;
        });
    }

    private int[] storedSkills(int p) {
        int[] s = new int[5];
        for (int k = 0; k < 5; k++) {
            s[k] = read1(rec(p) + 40 + k);
        }
        return s;
    }

    private byte[] storedName() {
        byte[] b = new byte[10];
        for (int i = 0; i < 10; i++) {
            b[i] = (byte) read1(1958 + i);
        }
        return b;
    }

    /** Saves over the file with the window's own command (queued: it may show boxes). */
    private void saveLater() {
        Gui.later(() -> main.save(SAVE.toFile()));
    }

    private void save() {
        saveLater();
        Gui.idle();
        assertTrue(Gui.showingTitles().isEmpty(), "unexpected box: " + Gui.showingTitles());
    }

    // ---- tests ----

    @Test
    void listShowsStoredNameStatusAndDisplayNames() {
        List<String> e = entries();
        assertEquals("HERO", e.get(0));
        assertEquals("Aster", e.get(1));
        assertEquals("なし", e.get(2));
        assertEquals("Cedar", e.get(3));
        assertEquals("Dahlia(不在)", e.get(4));
        assertEquals("Elm", e.get(5), "byte 46 other than 1 is present");
        assertEquals("14人目", e.get(13));
        assertEquals("17人目", e.get(16));
        for (int i : new int[] {6, 7, 8, 9, 10, 11, 12, 14, 15, 17}) {
            assertEquals("なし", e.get(i), "entry " + i);
        }

        select(4);
        assertEquals("Dahlia(不在)", Gui.get(() -> main.pilotPanel.name.getText()));
        assertFalse(Gui.get(() -> main.pilotPanel.name.isEditable()));
        select(0);
        assertEquals("HERO", Gui.get(() -> main.pilotPanel.name.getText()));
        assertTrue(Gui.get(() -> main.pilotPanel.name.isEditable()));
    }

    @Test
    void beforeAnyFileEverySelectionReturnsToTheFirstEntry() {
        Velkor fresh = Windows.show();
        Gui.clickEntry(fresh.pilotList, 5, false);
        assertEquals(0, (int) Gui.get(() -> fresh.pilotList.getSelectedIndex()));
        assertEquals("", Gui.get(() -> fresh.pilotPanel.exp[0].getText()), "nothing loaded");
        assertEquals("なし", Gui.get(() -> fresh.pilotList.getCharacterNameAt(0)));
    }

    @Test
    void selectionWritesTheShownRecordBackBeforeLoadingTheNext() {
        select(3);
        assertEquals("200", exp(1));
        setExp(1, "1234");
        select(5);
        assertEquals(1234, read2(rec(3) + 34));
        assertEquals("1", exp(0), "record 5 loaded");

        // An entry reading "なし": back to 5, which is written and loaded again.
        setExp(0, "77");
        select(2);
        assertEquals(5, selected());
        assertEquals(77, read2(rec(5) + 32));
        assertEquals("77", exp(0));

        // Ctrl-click clears the selection: back to 5 again, written again.
        setExp(2, "65535");
        Gui.clickEntry(main.pilotList, 5, true);
        assertEquals(5, selected());
        assertEquals(65535, read2(rec(5) + 36));
        assertEquals("65535", exp(2));
        assertEquals(2, read1(rec(5) + 46), "bytes not shown are not written");
    }

    @Test
    void sharedSkillLabelsKeepTheirCodesThroughSelectionsAndSaves() throws IOException {
        select(3);
        assertArrayEquals(new int[] {28, 29, 30, 31, 0}, skillsShown());
        select(5);
        select(3);
        save();
        select(5);
        assertArrayEquals(new int[] {28, 29, 30, 31, 0}, storedSkills(3));
        byte[] file = SaveFixture.read(SAVE);
        for (int k = 0; k < 4; k++) {
            assertEquals(28 + k, SaveFixture.get1(file, 0, rec(3) + 40 + k));
        }

        // Picking the second of the equal labels stores its own code.
        select(3);
        Gui.onEdt(() -> main.pilotPanel.skill[0].setSelectedIndex(29));
        select(5);
        assertEquals(29, read1(rec(3) + 40));

        // In the open list, the entry under the mouse taken with Enter: 28 shown, 30 chosen.
        select(3);
        Gui.onEdt(() -> {
            JComboBox<?> box = main.pilotPanel.skill[0];
            box.setSelectedIndex(28);
            box.showPopup();
            ComboPopup popup = (ComboPopup) box.getAccessibleContext().getAccessibleChild(0);
            popup.getList().setSelectedIndex(30);
            box.getActionMap().get("enterPressed").actionPerformed(
                    new ActionEvent(box, ActionEvent.ACTION_PERFORMED, "enterPressed"));
            assertEquals(30, box.getSelectedIndex());
        });
        select(5);
        assertEquals(30, read1(rec(3) + 40));
    }

    @Test
    void skillCodeWithoutLabelIsReportedAndKeptUntilTheUserPicksOne() {
        select(3);
        select(16);
        JDialog d = Gui.awaitDialog("データなし", 5000);
        assertEquals("skill1:2aのデータはありません.報告していただけると助かります", Gui.messageOf(d));
        assertEquals(JOptionPane.INFORMATION_MESSAGE, Gui.messageTypeOf(d));
        Gui.dismiss(d);
        Gui.idle();
        assertTrue(Gui.showingTitles().isEmpty(), "one click, one box");
        assertEquals(-1, skillsShown()[0], "no label to show");
        assertEquals(5, skillsShown()[1], "the next slot is loaded");

        select(3);
        assertEquals(42, read1(rec(16) + 40), "nobody chose another code");

        select(16);
        Gui.dismiss(Gui.awaitDialog("データなし", 5000));
        Gui.onEdt(() -> main.pilotPanel.skill[0].setSelectedIndex(12));
        select(3);
        assertEquals(12, read1(rec(16) + 40));
    }

    @Test
    void experienceThatIsNoNumberIsReportedAndNotWritten() {
        select(3);
        setExp(1, "12x");
        setExp(2, "301");
        select(5);
        JDialog d = Gui.awaitDialog("経験値", 5000);
        assertEquals("Shortの値が正しくありません(12x): 0～65535の整数を入力してください", Gui.messageOf(d));
        assertEquals(JOptionPane.ERROR_MESSAGE, Gui.messageTypeOf(d));
        Gui.dismiss(d);
        Gui.idle();
        assertEquals(3, selected(), "a refused value keeps its pilot, to be corrected");
        assertEquals("12x", exp(1));
        assertEquals(200, read2(rec(3) + 34));
        setExp(1, "12");
        select(5);
        assertEquals(List.of(), Gui.showingTitles());
        assertEquals(12, read2(rec(3) + 34));
        assertEquals(301, read2(rec(3) + 36));
        assertEquals(5, selected());
    }

    @Test
    void emptyFightFieldWritesNothingOfTheRecord() {
        select(0);
        Gui.onEdt(() -> main.pilotPanel.name.setText("NEWNAME"));
        setExp(0, "");
        setExp(1, "9");
        select(3);
        assertArrayEquals("HERO@ZZZZ\0".getBytes(StandardCharsets.US_ASCII), storedName());
        assertEquals(0, read2(rec(0) + 34));
        assertEquals("HERO", entries().get(0));
    }

    @ParameterizedTest(name = "\"{0}\" refused")
    @CsvSource({
        "ABCDEFGHI", // nine bytes
        "名前", // two bytes per character
        "AB@C", // '@' is the terminator byte
        "Zoë", // not in the code page: would be stored as '?'
    })
    void mainCharacterNamesThatCannotBeStoredAreRefused(String typed) {
        select(0);
        Gui.onEdt(() -> main.pilotPanel.name.setText(typed));
        setExp(1, "42");
        select(3);
        JDialog d = Gui.awaitDialog(NAME_BOX, 5000);
        assertEquals("名前の指定が不正です(" + typed + ")", Gui.messageOf(d));
        assertEquals(JOptionPane.ERROR_MESSAGE, Gui.messageTypeOf(d));
        Gui.dismiss(d);
        Gui.idle();
        assertArrayEquals("HERO@ZZZZ\0".getBytes(StandardCharsets.US_ASCII), storedName());
        assertEquals("HERO", entries().get(0));
        assertEquals(42, read2(rec(0) + 34), "experience is still written");
    }

    @ParameterizedTest(name = "\"{0}\" stored")
    @CsvSource({
        "ABCDEFGH, 41 42 43 44 45 46 47 48 40 00",
        "Al, 41 6C 40 4F 40 5A 5A 5A 5A 00",
        "ｱｲｳ, B1 B2 B3 40 40 5A 5A 5A 5A 00",
    })
    void mainCharacterNameIsStoredWithItsTerminator(String typed, String bytes) {
        select(0);
        Gui.onEdt(() -> main.pilotPanel.name.setText(typed));
        select(3);
        assertEquals(bytes, hex(storedName()));
        assertEquals(typed, entries().get(0));
    }

    @Test
    void emptyMainCharacterNameIsStoredOnceAndThenNeverAgain() {
        select(0);
        Gui.onEdt(() -> main.pilotPanel.name.setText(""));
        select(3);
        assertEquals(0x40, read1(1958));
        assertEquals('E', read1(1959), "only the terminator is written");
        assertEquals("", entries().get(0));

        select(0);
        Gui.onEdt(() -> main.pilotPanel.name.setText("LATER"));
        select(3);
        assertEquals(0x40, read1(1958), "a name shown empty is not written");
        assertEquals("", entries().get(0));
    }

    @Test
    void storedNameWithoutTerminatorShowsNineBytes() throws IOException {
        fixture().setBytes(0, 1958, "ABCDEFGHIJK".getBytes(StandardCharsets.US_ASCII)).fixChecksums().write(SAVE);
        Gui.onEdt(() -> main.open(SAVE.toFile()));
        assertEquals("ABCDEFGHI", entries().get(0));
    }

    @Test
    void saveWritesTheShownRecordAndTheChecksum() throws IOException {
        select(3);
        setExp(3, "1234");
        Gui.onEdt(() -> main.pilotPanel.skill[4].setSelectedIndex(33));
        save();
        byte[] file = SaveFixture.read(SAVE);
        assertEquals(1234, SaveFixture.get2(file, 0, rec(3) + 38));
        assertEquals(33, SaveFixture.get1(file, 0, rec(3) + 44));
        assertEquals(SaveFixture.computedChecksum(file, 0), SaveFixture.storedChecksum(file, 0));
        assertEquals(3, selected());
        assertEquals("1234", exp(3), "a save does not reload the panel");
    }

    @Test
    void panelNeverWritesIntoAnImageItWasNotLoadedFrom() throws IOException {
        select(3);
        setExp(0, "999");
        Path other = Paths.get("other.sav");
        SaveFixture f = fixture().empty(0);
        f.write(other);
        Gui.later(() -> main.open(other.toFile()));
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 5000), UnsavedEditsPrompt.DISCARD_LABEL);
        Gui.dismiss(Gui.awaitDialog("alert", 5000));
        Gui.idle();
        // The lists are emptied; selecting an entry must not carry the edit over.
        select(5);
        assertEquals(100, read2(rec(3) + 32), "the old file's edit stays out of the new image");
        Gui.later(() -> main.save(other.toFile()));
        Gui.idle();
        byte[] file = SaveFixture.read(other);
        assertEquals(100, SaveFixture.get2(file, 0, rec(3) + 32), "and out of the file");
        assertNull(Gui.findDialog(NAME_BOX));
    }

    @Test
    void changingTheAreaDropsTheShownEditAndLaterWritesGoToTheNewArea() throws IOException {
        SaveFixture f = fixture();
        for (int p : new int[] {0, 3, 5}) {
            f.set1(1, rec(p), 1);
        }
        f.set2(1, rec(3) + 32, 300);
        f.fixChecksums().write(SAVE);
        Gui.onEdt(() -> main.open(SAVE.toFile()));
        select(3);
        setExp(0, "555");
        Gui.onEdt(() -> {
            main.setSaveSlot(1);
            main.setAllData();
        });
        assertEquals("300", exp(0), "reloaded from area 2");
        setExp(0, "444");
        select(5);
        assertEquals(444, read2(rec(3) + 32));
        byte[] image = Gui.get(() -> {
            byte[] b = new byte[main.c.data.length];
            for (int i = 0; i < b.length; i++) {
                b[i] = (byte) main.c.data[i];
            }
            return b;
        });
        assertEquals(100, SaveFixture.get2(image, 0, rec(3) + 32), "area 1 keeps its value");
    }

    private static String hex(byte[] b) {
        StringBuilder s = new StringBuilder();
        for (byte x : b) {
            if (s.length() > 0) {
                s.append(' ');
            }
            s.append(String.format("%02X", x & 0xFF));
        }
        return s.toString();
    }
}
