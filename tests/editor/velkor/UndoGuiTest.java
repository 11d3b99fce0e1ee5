package velkor;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.awt.event.WindowEvent;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import javax.swing.JButton;
import javax.swing.JComponent;
import javax.swing.JDialog;
import javax.swing.JMenu;
import javax.swing.JTextField;
import javax.swing.KeyStroke;
import javax.swing.UIManager;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.io.TempDir;
import testsupport.Gui;
import testsupport.GuiFixture;
import testsupport.SaveFixture;

/**
 * Undo and redo on the real window, by the keys Ctrl+Z and Ctrl+Y: a field, the main
 * character's name, an inventory window, a bulk count; the unsaved mark follows them.
 */
class UndoGuiTest {
    private static final int MONEY = 112;
    @TempDir
    Path dir;
    private Path save;
    private Velkor main;

    @RegisterExtension
    static final GuiFixture GUI = GuiFixture.catalogs(
            Map.of("Body", "10 B0\n11 B1\n12 B2\n", "item", "40 I0\n41 I1\n"));

    /** Money 123456, pilot 0 "HERO"; count bytes 5 (code 0x11) and 133 (code 0x41). */
    static SaveFixture fixture() {
        return new SaveFixture().set4(0, MONEY, 123456).set1(0, 3200, 1)
                .setBytes(0, 1958, "HERO@".getBytes())
                .set1(0, 699 + 0x11, 5).set1(0, 699 + 0x41, 133).fixChecksums();
    }

    @BeforeEach
    void open() throws Exception {
        save = fixture().write(dir.resolve("u.sav"));
        main = Windows.open(save);
    }

    /** A key with Ctrl, as pressed in the focused money field (the menu's accelerators answer). */
    private void ctrl(int key) {
        Gui.onEdt(() -> {
            JComponent c = main.basicPanel.tf[1];
            c.dispatchEvent(new KeyEvent(c, KeyEvent.KEY_PRESSED, System.currentTimeMillis(),
                    InputEvent.CTRL_DOWN_MASK, key, KeyEvent.CHAR_UNDEFINED));
        });
        Gui.idle();
    }

    /** Types into a field and confirms it with Enter. */
    private static void enter(JTextField f, String text) {
        Gui.onEdt(() -> {
            f.setText(text);
            f.postActionEvent();
        });
        Gui.idle();
        Gui.idle();
    }

    private String money() {
        return Gui.get(() -> main.basicPanel.tf[1].getText());
    }

    private boolean marked() {
        return Gui.get(() -> main.getTitle().endsWith(" *"));
    }

    private int stored(int offset) {
        return Gui.get(() -> main.c.data[offset]);
    }

    private ItemFrame openInventory() {
        return Windows.openInventory(main);
    }

    private static void closeByUser(ItemFrame f) {
        Gui.onEdt(() -> f.dispatchEvent(new WindowEvent(f, WindowEvent.WINDOW_CLOSING)));
        Gui.idle();
    }

    @Test
    void editMenuComesAfterThePartsMenusWithItsKeys() {
        Gui.onEdt(() -> {
            assertEquals("ファイル(F)", main.menubar.getMenu(0).getText());
            assertEquals("セーブ設定(P)", main.menubar.getMenu(1).getText());
            JMenu edit = main.menubar.getMenu(2);
            assertEquals("編集(E)", edit.getText());
            assertEquals(KeyStroke.getKeyStroke(KeyEvent.VK_Z, InputEvent.CTRL_DOWN_MASK),
                    edit.getItem(0).getAccelerator());
            assertEquals(KeyStroke.getKeyStroke(KeyEvent.VK_Y, InputEvent.CTRL_DOWN_MASK),
                    edit.getItem(1).getAccelerator());
        });
    }

    @Test
    void aFieldIsUndoneAndRedoneAndTheMarkFollowsBackToTheSavedState() {
        enter(main.basicPanel.tf[1], "500");
        enter(main.basicPanel.tf[3], "9");
        assertTrue(marked());
        ctrl(KeyEvent.VK_Z);
        assertEquals("500", money());
        assertEquals("0", Gui.get(() -> main.basicPanel.tf[3].getText()), "one step per field");
        ctrl(KeyEvent.VK_Z);
        assertEquals("123456", money());
        assertFalse(marked(), "back at the saved state");
        ctrl(KeyEvent.VK_Z);
        assertEquals("123456", money(), "nothing more to undo");
        ctrl(KeyEvent.VK_Y);
        assertEquals("500", money());
        assertTrue(marked());
        ctrl(KeyEvent.VK_Y);
        assertEquals("9", Gui.get(() -> main.basicPanel.tf[3].getText()));

        // Saved: undo leaves the saved state (mark on), redo returns to it (mark off).
        Gui.onEdt(() -> main.menubar.save_over.doClick(0));
        Gui.idle();
        assertFalse(marked());
        ctrl(KeyEvent.VK_Z);
        assertEquals("0", Gui.get(() -> main.basicPanel.tf[3].getText()));
        assertTrue(marked());
        ctrl(KeyEvent.VK_Y);
        assertFalse(marked());

        // A field typed into and not yet left is a step of its own when Ctrl+Z comes.
        Gui.onEdt(() -> main.basicPanel.tf[1].setText("777"));
        ctrl(KeyEvent.VK_Z);
        assertEquals("500", money());
        ctrl(KeyEvent.VK_Y);
        assertEquals("777", money());
    }

    @Test
    void theMainCharactersNameIsUndoneInTheFieldAndTheList() {
        Gui.clickEntry(main.pilotList, 0, false);
        enter(main.pilotPanel.name, "NEWHERO");
        ctrl(KeyEvent.VK_Z);
        assertEquals("HERO", Gui.get(() -> main.pilotPanel.name.getText()));
        assertEquals("HERO", Windows.entries(main.pilotList).get(0));
        assertFalse(marked());
        ctrl(KeyEvent.VK_Y);
        assertEquals("NEWHERO", Gui.get(() -> main.pilotPanel.name.getText()));
        assertEquals("NEWHERO", Windows.entries(main.pilotList).get(0));
        assertTrue(marked());
    }

    @Test
    void anInventoryWindowIsOneStepAndSoIsABulkCount() {
        ItemFrame f = openInventory();
        Gui.onEdt(() -> {
            f.table[0].setValueAt(7, 1, 2);
            f.table[0].setValueAt(8, 2, 2);
        });
        closeByUser(f);
        assertEquals(7, stored(699 + 0x11));
        assertEquals(8, stored(699 + 0x12));
        ctrl(KeyEvent.VK_Z);
        assertEquals(5, stored(699 + 0x11), "both rows of the window in one step");
        assertEquals(0, stored(699 + 0x12));
        assertFalse(marked());
        ctrl(KeyEvent.VK_Y);
        assertEquals(7, stored(699 + 0x11));
        assertEquals(8, stored(699 + 0x12));

        ItemFrame g = openInventory();
        JButton b = Gui.get(() -> findButton(g, "一括個数指定"));
        Gui.later(b::doClick);
        JDialog d = Gui.awaitDialog(UIManager.getString("OptionPane.inputDialogTitle"), 10000);
        Gui.answer(d, "42");
        closeByUser(g);
        assertEquals(42, stored(699 + 0x11));
        assertEquals(42 + 128, stored(699 + 0x41), "the flag stays");
        ctrl(KeyEvent.VK_Z);
        assertEquals(7, stored(699 + 0x11));
        assertEquals(8, stored(699 + 0x12));
        assertEquals(133, stored(699 + 0x41));
        ctrl(KeyEvent.VK_Z);
        assertEquals(5, stored(699 + 0x11));
        assertFalse(marked());

        // An inventory window still open when Ctrl+Z comes writes and closes first.
        ItemFrame h = openInventory();
        Gui.onEdt(() -> h.table[0].setValueAt(3, 1, 2));
        ctrl(KeyEvent.VK_Z);
        assertFalse(Gui.get(h::isShowing));
        assertEquals(5, stored(699 + 0x11));
        ctrl(KeyEvent.VK_Y);
        assertEquals(3, stored(699 + 0x11));
    }

    @Test
    void openingAnotherFileOrChangingTheAreaStartsANewHistory() throws Exception {
        enter(main.basicPanel.tf[1], "500");
        Gui.onEdt(() -> main.menubar.save_over.doClick(0));
        Gui.idle();
        Path other = new SaveFixture().set4(0, MONEY, 42).set4(2, MONEY, 43).fixChecksums()
                .write(dir.resolve("o.sav"));
        Gui.onEdt(() -> main.open(other.toFile()));
        ctrl(KeyEvent.VK_Z);
        assertEquals("42", money());
        enter(main.basicPanel.tf[1], "50");
        Gui.later(() -> main.menubar.save[2].doClick(0));
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000), UnsavedEditsPrompt.DISCARD_LABEL);
        Gui.idle();
        assertEquals("43", money());
        ctrl(KeyEvent.VK_Z);
        assertEquals("43", money(), "the area change is not undone, nor what came before it");
        assertEquals(8160, (int) Gui.get(() -> main.c.getSa()));
        assertFalse(marked());
    }

    private static JButton findButton(ItemFrame f, String label) {
        List<JButton> all = new ArrayList<>();
        collect(f.getContentPane(), all);
        for (JButton b : all) {
            if (label.equals(b.getText())) {
                return b;
            }
        }
        throw new AssertionError("no button " + label);
    }

    private static void collect(java.awt.Container c, List<JButton> out) {
        for (java.awt.Component k : c.getComponents()) {
            if (k instanceof JButton) {
                out.add((JButton) k);
            }
            if (k instanceof java.awt.Container) {
                collect((java.awt.Container) k, out);
            }
        }
    }
}
