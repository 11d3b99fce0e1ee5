package velkor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.event.WindowEvent;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Map;
import javax.swing.JTextField;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import testsupport.Gui;
import testsupport.GuiFixture;
import testsupport.SaveFixture;

/** Names typed back, untouched names, a change of save area and shared item codes lose nothing. */
class EditsKeptGuiTest {
    private static final int MONEY = 112;
    private static final int MAIN_NAME = 1958;
    private static final int MACHINE_NAME = 1975;
    /** Code 0x41 is listed twice (two rows, one count byte). */
    @RegisterExtension
    static final GuiFixture GUI = GuiFixture.catalogs(
            Map.of("Body", "10 B0\n11 B1\n", "item", "40 I0\n41 I1\n42 I2\n41 I1again\n"));

    @TempDir
    Path dir;
    private Path save;
    private Velkor main;

    static SaveFixture fixture(String pilot, String machine) {
        return new SaveFixture().set4(0, MONEY, 1000).set4(1, MONEY, 2000)
                .set1(0, 3200, 1).setBytes(0, MAIN_NAME, ascii(pilot + "@"))
                .set1(0, 2264, 1).setBytes(0, MACHINE_NAME, ascii(machine + "@"))
                .set1(0, 699 + 0x41, 3).fixChecksums();
    }

    private static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.ISO_8859_1);
    }

    @BeforeEach
    void open() throws Exception {
        save = fixture("HERO", "MECH").write(dir.resolve("g.sav"));
        main = Windows.open(save);
        Gui.clickEntry(main.pilotList, 0, false);
        Gui.clickEntry(main.machineList, 0, false);
    }

    private static void enter(JTextField f, String text) {
        Gui.onEdt(() -> {
            f.setText(text);
            f.postActionEvent();
        });
        Gui.idle();
    }

    private void saveOver() {
        Gui.later(() -> main.menubar.save_over.doClick(0));
        Gui.idle();
    }

    private boolean marked() {
        return Gui.get(() -> main.getTitle().endsWith(" *"));
    }

    private String nameOnDisk(int offset, int length) throws Exception {
        byte[] b = Files.readAllBytes(save);
        return new String(b, offset, length, StandardCharsets.ISO_8859_1);
    }

    @Test
    void namesTypedBackAfterASaveAreSavedToo() throws Exception {
        enter(main.pilotPanel.name, "NEWP");
        enter(main.machinePanel.name, "NEWM");
        saveOver();
        assertEquals("NEWP@", nameOnDisk(MAIN_NAME, 5));
        assertEquals("NEWM@", nameOnDisk(MACHINE_NAME, 5));
        assertTrue(!marked());
        enter(main.pilotPanel.name, "HERO");
        assertTrue(marked(), "the old name typed back is an edit");
        enter(main.machinePanel.name, "MECH");
        saveOver();
        assertEquals("HERO@", nameOnDisk(MAIN_NAME, 5));
        assertEquals("MECH@", nameOnDisk(MACHINE_NAME, 5));
        assertTrue(!marked());
        assertEquals("HERO", Windows.entries(main.pilotList).get(0));
    }

    @Test
    void untouchedNamesWithAControlByteKeepTheirBytes() throws Exception {
        save = fixture("HE\nRO", "MA\nCH").write(dir.resolve("lf.sav"));
        byte[] before = Files.readAllBytes(save);
        Gui.onEdt(() -> main.open(save.toFile()));
        Gui.clickEntry(main.pilotList, 0, false);
        Gui.clickEntry(main.machineList, 0, false);
        assertTrue(!marked(), "selecting is no edit");
        saveOver();
        assertArrayEquals(before, Files.readAllBytes(save));
    }

    /** Another save area with an unsaved money edit: each answer of the question. */
    @ParameterizedTest
    @ValueSource(strings = {UnsavedEditsPrompt.SAVE_LABEL, UnsavedEditsPrompt.DISCARD_LABEL,
        UnsavedEditsPrompt.CANCEL_LABEL})
    void choosingAnotherAreaAsksAboutUnsavedEdits(String answer) throws Exception {
        enter(main.basicPanel.tf[1], "777");
        assertTrue(marked());
        Gui.later(() -> main.menubar.save[1].doClick(0));
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000), answer);
        Gui.idle();
        long onDisk = SaveFixture.get4(Files.readAllBytes(save), 0, MONEY);
        int area = Gui.get(() -> main.c.getSa());
        String money = Gui.get(() -> main.basicPanel.tf[1].getText());
        switch (answer) {
            case UnsavedEditsPrompt.SAVE_LABEL:
                assertEquals(777, onDisk);
                assertEquals(4080, area);
                assertEquals("2000", money);
                break;
            case UnsavedEditsPrompt.DISCARD_LABEL:
                assertEquals(1000, onDisk);
                assertEquals(4080, area);
                Gui.later(() -> main.menubar.save[0].doClick(0));
                Gui.idle();
                assertEquals("1000", Gui.get(() -> main.basicPanel.tf[1].getText()), "given up");
                break;
            default:
                assertEquals(1000, onDisk);
                assertEquals(0, area, "the area stays");
                assertTrue(Gui.get(() -> main.menubar.save[0].isSelected()));
                assertEquals("777", money);
                assertTrue(marked());
        }
        assertEquals(!answer.equals(UnsavedEditsPrompt.CANCEL_LABEL), !marked());
    }

    @Test
    void aCodeListedTwiceIsReportedAtStartAndAnEditOfEitherRowStands() {
        assertEquals(1, CatalogDuplicates.find(main.itemManager).size());
        assertTrue(CatalogDuplicates.find(main.itemManager).get(0).startsWith("0x41: Item I1, Item I1again"));
        Gui.later(() -> CatalogDuplicates.warnIfAny(main.itemManager));
        assertTrue(Gui.dismissDialog(CatalogDuplicates.TITLE).contains("0x41"));

        // Rows 1 and 3 of the item tab share code 0x41; each edit is kept, whichever row.
        for (int row : new int[] {1, 3}) {
            ItemFrame f = Windows.openInventory(main);
            int value = 10 + row;
            Gui.onEdt(() -> f.table[8].setValueAt(value, row, 2));
            Gui.onEdt(() -> f.dispatchEvent(new WindowEvent(f, WindowEvent.WINDOW_CLOSING)));
            Gui.idle();
            assertEquals(value, (int) Gui.get(() -> main.c.data[699 + 0x41]), "row " + row);
        }
    }
}
