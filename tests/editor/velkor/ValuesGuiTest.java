package velkor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.List;
import javax.swing.JDialog;
import javax.swing.JTextField;
import javax.swing.text.JTextComponent;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.io.TempDir;
import testsupport.Gui;
import testsupport.GuiFixture;
import testsupport.Keys;
import testsupport.SaveFixture;

/**
 * Values that do not fit are refused, by keys on the real window: when the field is left, with
 * the range, the typed text kept; again at save, with the stored value kept. And a read-only
 * save is replaced only when the user says so.
 */
@ExtendWith(GuiFixture.ShippedCatalogs.class)
class ValuesGuiTest {
    @TempDir
    Path dir;
    private Path save;
    private Velkor main;

    @BeforeEach
    void open() throws Exception {
        save = FirstMinutesGuiTest.fixture().set1(0, 101, 7).set4(0, 108, 216000)
                .set1(0, 699 + 0x10, 3).fixChecksums().write(dir.resolve("values.sav"));
        main = Windows.open(save);
    }

    private static String message(String title) {
        JDialog d = Gui.awaitDialog(title, 10000);
        String m = Gui.messageOf(d);
        Gui.dismiss(d);
        return m;
    }

    /** Every editable number of the window: refused on leaving and at save, never wrapped. */
    @Test
    void outOfRangeValuesAreRefusedWithTheirRangeAndKeptToBeCorrected() throws Exception {
        Object[][] cases = {
            // field, typed, box title, range in the message
            {main.basicPanel.tf[0], "99999:00:00", "時間", "00:00:00～9942:03:14"},
            {main.basicPanel.tf[0], "-1:00:00", "時間", "00:00:00～9942:03:14"},
            {main.basicPanel.tf[1], "2147483648", "Money", "-2147483648～2147483647"},
            {main.basicPanel.tf[3], "300", "現在地", "0～255"},
            {main.basicPanel.tf[3], "-1", "現在地", "0～255"},
            {main.pilotPanel.exp[0], "70000", "経験値", "0～65535"},
            {main.pilotPanel.exp[3], "-1", "経験値", "0～65535"},
        };
        byte[] before = Files.readAllBytes(save);
        for (Object[] c : cases) {
            JTextField f = (JTextField) c[0];
            String typed = (String) c[1];
            String keep = Gui.get(f::getText);
            Keys.focus(f);
            Keys.retype(typed);
            Keys.press(KeyEvent.VK_TAB, 0);
            assertEquals(typed, Gui.get(f::getText));
            String m = message((String) c[2]);
            assertTrue(m.contains("(" + typed + ")") && m.contains((String) c[3]), typed + ": " + m);
            assertEquals(typed, Gui.get(f::getText), "the typed text stays to be corrected");

            Keys.focus(f); // back from the box (no window manager gives it back here)
            Keys.press(KeyEvent.VK_S, InputEvent.CTRL_DOWN_MASK);
            assertEquals(m, message((String) c[2]), "named again at save");
            Gui.idle();
            assertEquals(List.of(), Gui.showingTitles());
            assertEquals(typed, Gui.get(f::getText));
            assertTrue(Gui.get(main::getTitle).endsWith(" *"), "still unsaved: " + typed);
            Gui.onEdt(() -> f.setText(keep));
        }
        byte[] after = Files.readAllBytes(save);
        for (int a : new int[] {101, 108, 109, 110, 111, 112, 113, 114, 115, 3232, 3233, 3238, 3239}) {
            assertEquals(before[a], after[a], "offset " + a + " is as stored");
        }
    }

    /** Full-width digits are taken as their ASCII digits, in the window as in the tool. */
    @Test
    void fullWidthDigitsAreTakenAsTheirDigits() throws Exception {
        Keys.focus(main.basicPanel.tf[3]);
        Keys.retype("２５５");
        Keys.focus(main.basicPanel.tf[0]);
        Keys.retype("１：３０：００");
        Keys.press(KeyEvent.VK_TAB, 0);
        Keys.press(KeyEvent.VK_S, InputEvent.CTRL_DOWN_MASK);
        assertEquals(List.of(), Gui.showingTitles());
        byte[] b = Files.readAllBytes(save);
        assertEquals(255, SaveFixture.get1(b, 0, 101));
        assertEquals(324000, SaveFixture.get4(b, 0, 108));
    }

    /** A pilot with a refused value stays selected: the text would be lost with the record. */
    @Test
    void aPilotWithARefusedValueStaysSelected() {
        Keys.focus(main.pilotPanel.exp[1]);
        Keys.retype("65536");
        Gui.clickEntry(main.pilotList, 2, false);
        assertTrue(message("経験値").contains("0～65535"));
        Gui.idle();
        assertEquals(0, (int) Gui.get(() -> main.pilotList.getSelectedIndex()));
        assertEquals("65536", Gui.get(() -> main.pilotPanel.exp[1].getText()));
        assertEquals(List.of(), Gui.showingTitles(), "named once");
    }

    /** An inventory count typed into a cell: 0 to 99; another is named and stays in the cell. */
    @Test
    void anInventoryCountAbove99IsRefusedInItsCell() {
        ItemFrame f = Windows.openInventory(main);
        CustomTable body = Gui.get(() -> f.table[0]);
        Gui.onEdt(() -> body.changeSelection(1, 2, false, false));
        Keys.focus(body);
        Keys.type("00"); // typing starts the edit after the 3 the cell holds
        Keys.press(KeyEvent.VK_ENTER, 0);
        String m = message("個数");
        assertEquals("個数の値が正しくありません(300): 0～99の整数を入力してください", m);
        assertTrue(Gui.get(body::isEditing), "the cell is still being edited");
        assertEquals("300", Gui.get(() -> ((JTextComponent) body.getEditorComponent()).getText()));
    }

    /** A read-only save is replaced only after the question, also for an administrator. */
    @Test
    void aReadOnlySaveIsOverwrittenOnlyWhenTheUserSaysSo() throws Exception {
        Files.setPosixFilePermissions(save, PosixFilePermissions.fromString("r--r--r--"));
        byte[] before = Files.readAllBytes(save);
        Keys.focus(main.basicPanel.tf[1]);
        Keys.retype("4242");
        Gui.later(() -> main.menubar.save_over.doClick(0));
        JDialog q = Gui.awaitDialog(ReadOnlySave.TITLE, 10000);
        assertEquals("values.sav は読み取り専用です。上書きしますか?", Gui.messageOf(q));
        Gui.press(q, ReadOnlySave.CANCEL_LABEL);
        Gui.idle();
        assertArrayEquals(before, Files.readAllBytes(save), "cancel writes nothing");
        assertTrue(Gui.get(main::getTitle).endsWith(" *"));

        Gui.later(() -> main.menubar.save_over.doClick(0));
        JDialog again = Gui.awaitDialog(ReadOnlySave.TITLE, 10000);
        if (!Files.isWritable(save)) {
            // An ordinary user is never asked: the system refuses, and the message says why.
            throw new AssertionError("asked although the write cannot be done");
        }
        Gui.press(again, ReadOnlySave.OVERWRITE_LABEL);
        Gui.idle();
        assertEquals(List.of(), Gui.showingTitles());
        assertEquals(4242, SaveFixture.get4(Files.readAllBytes(save), 0, 112));
        assertEquals("r--r--r--", PosixFilePermissions.toString(Files.getPosixFilePermissions(save)),
                "it stays read-only");
    }
}
