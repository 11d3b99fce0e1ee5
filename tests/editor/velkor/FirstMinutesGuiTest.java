package velkor;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Component;
import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.io.TempDir;
import testsupport.Gui;
import testsupport.GuiFixture;
import testsupport.Keys;
import testsupport.SaveFixture;

/** The first minutes with the window, by keys: selection after opening, Tab, shortcuts, undo. */
@ExtendWith(GuiFixture.ShippedCatalogs.class)
class FirstMinutesGuiTest {
    private static final int MONEY = 112;
    @TempDir
    Path dir;
    private Path save;
    private Velkor main;

    /** Pilots 0 and 2 present, machines 0 and 1; pilot 0's Fight 11, machine 0's colour 0. */
    static SaveFixture fixture() {
        return new SaveFixture().set4(0, MONEY, 500).set1(0, 3200, 1).set2(0, 3200 + 32, 11)
                .set1(0, 3200 + 104, 1).setBytes(0, 1958, "HERO@".getBytes())
                .set1(0, 2264, 1).set1(0, 2264 + 52, 1).setBytes(0, 1975, "ONE@".getBytes())
                .setBytes(0, 1991, "TWO@".getBytes()).fixChecksums();
    }

    @BeforeEach
    void open() throws Exception {
        save = fixture().write(dir.resolve("first.sav"));
        main = Windows.open(save);
    }

    /** A component as the tests name it: its field of the window. */
    private String nameOf(Component c) {
        List<Component> known = order();
        int i = known.indexOf(c);
        return i >= 0 ? "#" + i : c == null ? "none" : c.getClass().getSimpleName();
    }

    private List<Component> order() {
        List<Component> l = new ArrayList<>(List.of(main.pilotList, main.machineList,
                main.itemButton, main.basicPanel.tf[0], main.basicPanel.tf[1], main.basicPanel.tf[3],
                main.pilotPanel.name));
        l.addAll(List.of(main.pilotPanel.exp));
        l.addAll(List.of(main.pilotPanel.skill));
        l.add(main.machinePanel.name);
        l.add(main.machinePanel.cl);
        return l;
    }

    /** Tab goes down the columns as laid out; Mission and the equipment fields are passed over. */
    @Test
    void tabFollowsThePanelsAndPassesOverReadOnlyFields() {
        Keys.focus(main.pilotList);
        List<String> seen = new ArrayList<>();
        for (int i = 0; i < order().size(); i++) {
            Component before = Keys.focusOwner();
            seen.add(nameOf(before));
            Keys.press(KeyEvent.VK_TAB, 0);
            Gui.waitUntil(() -> Keys.focusOwner() != before, 5000, "Tab moved nothing from " + nameOf(before));
        }
        List<String> expected = new ArrayList<>();
        for (int i = 0; i < order().size(); i++) {
            expected.add("#" + i);
        }
        assertEquals(expected, seen);
        assertEquals("#0", nameOf(Keys.focusOwner()), "and round again");
        Keys.press(KeyEvent.VK_TAB, InputEvent.SHIFT_DOWN_MASK);
        Gui.waitUntil(() -> Keys.focusOwner() == main.machinePanel.cl, 5000, "Shift+Tab goes back");

        // The name field is editable for the main character only: for another pilot Tab passes it.
        Gui.clickEntry(main.pilotList, 2, false);
        Keys.focus(main.basicPanel.tf[3]);
        Keys.press(KeyEvent.VK_TAB, 0);
        Gui.waitUntil(() -> Keys.focusOwner() == main.pilotPanel.exp[0], 5000, "to Fight, past Name");
    }

    @Test
    void afterOpeningTheFirstPilotAndMachineAreShown() {
        Gui.onEdt(() -> {
            assertEquals(0, main.pilotList.getSelectedIndex());
            assertEquals(0, main.machineList.getSelectedIndex());
            assertEquals("HERO", main.pilotPanel.name.getText());
            assertEquals("11", main.pilotPanel.exp[0].getText());
            assertEquals("ONE", main.machinePanel.name.getText());
            assertEquals("WHITE 0", main.machinePanel.cl.getSelectedItem());
        });
        assertEquals("Velkor - first.sav", Gui.get(main::getTitle), "showing them is no edit");
    }

    /** Ctrl+S saves and Ctrl+O opens, beside the Parts' Alt accelerators, from any field. */
    @Test
    void ctrlSSavesAndCtrlOOpens() throws Exception {
        Keys.focus(main.basicPanel.tf[1]);
        Keys.retype("777");
        Keys.press(KeyEvent.VK_S, InputEvent.CTRL_DOWN_MASK);
        assertEquals(List.of(), Gui.showingTitles());
        assertEquals(777, SaveFixture.get4(SaveFixture.read(save), 0, MONEY));
        assertEquals("Velkor - first.sav", Gui.get(main::getTitle));

        Path other = new SaveFixture().set4(0, MONEY, 31).fixChecksums().write(dir.resolve("other.sav"));
        Keys.focus(main.pilotPanel.exp[0]);
        Gui.later(() -> Keys.press(KeyEvent.VK_O, InputEvent.CTRL_DOWN_MASK));
        Gui.choose(Gui.awaitFileChooser(10000), other.toFile());
        Gui.idle();
        assertEquals(other.toFile(), Gui.get(() -> main.menubar.getFile()));
        assertEquals("31", Gui.get(() -> main.basicPanel.tf[1].getText()));
    }

    /** "終了(X)" comes last in the File menu and closes as the window does: it asks first. */
    @Test
    void theExitItemComesLastAndAsksAboutUnsavedEdits() {
        Gui.onEdt(() -> {
            Component[] c = main.menubar.fileMenu.getMenuComponents();
            assertSame(main.menubar.exitSeparator, c[c.length - 2]);
            assertSame(main.menubar.exit, c[c.length - 1]);
            assertEquals("終了(X)", main.menubar.exit.getText());
            assertEquals(KeyEvent.VK_X, main.menubar.exit.getMnemonic());
        });
        Keys.focus(main.basicPanel.tf[1]);
        Keys.retype("1");
        Gui.later(() -> main.menubar.exit.doClick(0));
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000), UnsavedEditsPrompt.CANCEL_LABEL);
        assertTrue(Gui.get(main::isShowing), "cancel keeps the window and its edit");
        assertEquals("1", Gui.get(() -> main.basicPanel.tf[1].getText()));
    }

    private String[] undoItems() {
        Gui.idle();
        return Gui.get(() -> new String[] {
            (main.history.undo.isEnabled() ? "+" : "-") + main.history.undo.getText(),
            (main.history.redo.isEnabled() ? "+" : "-") + main.history.redo.getText()});
    }

    /** Undo and Redo are enabled only with something to undo or redo, and name it. */
    @Test
    void undoAndRedoNameWhatTheyWouldUndo() {
        assertEquals(List.of("-元に戻す(U)", "-やり直し(R)"), List.of(undoItems()));
        Keys.focus(main.basicPanel.tf[1]);
        Keys.retype("900");
        assertEquals(List.of("+元に戻す(U): Money", "-やり直し(R)"), List.of(undoItems()),
                "a field still being typed into");
        Keys.press(KeyEvent.VK_TAB, 0);
        assertEquals(List.of("+元に戻す(U): Money", "-やり直し(R)"), List.of(undoItems()));
        Keys.press(KeyEvent.VK_Z, InputEvent.CTRL_DOWN_MASK);
        assertEquals("500", Gui.get(() -> main.basicPanel.tf[1].getText()));
        assertEquals(List.of("-元に戻す(U)", "+やり直し(R): Money"), List.of(undoItems()));
        Keys.press(KeyEvent.VK_Y, InputEvent.CTRL_DOWN_MASK);
        assertEquals("900", Gui.get(() -> main.basicPanel.tf[1].getText()));
        Keys.focus(main.pilotPanel.exp[0]);
        Keys.retype("12");
        Keys.press(KeyEvent.VK_ENTER, 0);
        assertEquals(List.of("+元に戻す(U): Fight (HERO)", "-やり直し(R)"), List.of(undoItems()));
    }

    /** Choosing a skill with the arrow keys, entry by entry, is one step to undo. */
    @Test
    void aSkillChosenWithTheArrowKeysIsOneStep() {
        Keys.focus(main.pilotPanel.skill[0]);
        for (int i = 0; i < 4; i++) {
            Keys.press(KeyEvent.VK_DOWN, 0);
        }
        Keys.press(KeyEvent.VK_ENTER, 0);
        Keys.press(KeyEvent.VK_TAB, 0);
        int chosen = Gui.get(() -> main.pilotPanel.skill[0].getSelectedIndex());
        assertTrue(chosen >= 2, "the arrows moved the choice to " + chosen);
        assertEquals("+元に戻す(U): Skill 1 (HERO)", undoItems()[0]);
        Keys.press(KeyEvent.VK_Z, InputEvent.CTRL_DOWN_MASK);
        assertEquals(0, (int) Gui.get(() -> main.pilotPanel.skill[0].getSelectedIndex()));
        assertEquals("-元に戻す(U)", undoItems()[0], "one step undid the whole choice");
    }

    /** Under a locale that is not Japanese the toolkit's own boxes still speak Japanese. */
    @Test
    void theToolkitsBoxesAreJapaneseWhateverTheLocale() {
        assertFalse("ja".equals(java.util.Locale.getDefault().getLanguage()), "run under another locale");
        Gui.later(() -> main.menubar.open.doClick(0));
        javax.swing.JFileChooser fc = Gui.awaitFileChooser(10000);
        Gui.onEdt(() -> {
            assertEquals("開く", fc.getUI().getDialogTitle(fc));
            assertEquals("開く(O)", fc.getUI().getApproveButtonText(fc));
            List<String> buttons = new ArrayList<>();
            collectButtons(fc, buttons);
            assertTrue(buttons.contains("キャンセル"), buttons.toString());
            fc.cancelSelection();
        });
        Windows.openInventory(main);
        ItemFrame f = Gui.get(() -> {
            for (java.awt.Window w : java.awt.Window.getWindows()) {
                if (w instanceof ItemFrame && w.isShowing()) {
                    return (ItemFrame) w;
                }
            }
            return null;
        });
        Gui.later(() -> f.actionPerformed(new java.awt.event.ActionEvent(f, 0, "all99")));
        javax.swing.JDialog d = Gui.awaitDialog("入力", 10000);
        List<String> buttons = new ArrayList<>();
        Gui.onEdt(() -> collectButtons(d, buttons));
        assertEquals(List.of("OK", "キャンセル"), buttons);
        Gui.answer(d, null);
    }

    private static void collectButtons(java.awt.Container c, List<String> into) {
        for (Component k : c.getComponents()) {
            String text = k instanceof javax.swing.JButton ? ((javax.swing.JButton) k).getText() : null;
            if (text != null && !text.isEmpty()) {
                into.add(text);
            } else if (k instanceof java.awt.Container) {
                collectButtons((java.awt.Container) k, into);
            }
        }
    }
}
