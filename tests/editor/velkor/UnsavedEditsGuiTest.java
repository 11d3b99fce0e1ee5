package velkor;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Window;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;
import java.util.stream.Stream;
import javax.swing.JDialog;
import javax.swing.JFileChooser;
import javax.swing.JMenuItem;
import javax.swing.JOptionPane;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;
import testsupport.Gui;
import testsupport.GuiFixture;
import testsupport.SaveFixture;
import velkor.kaizou.IOMenuBar;

/**
 * What a user expects of any editor: the title names the file and marks unsaved edits, the
 * edits are never dropped without asking, Save As starts at the current file and asks before
 * replacing one, and a file named on the command line is opened.
 */
@ExtendWith(GuiFixture.ShippedCatalogs.class)
class UnsavedEditsGuiTest {
    private static final int MONEY = 112;
    private Path dir;
    private Path save;
    private Path other;
    private Velkor main;

    /** Money 123456, time 7654321; pilot 0 "HERO" with skill 1; machine 0 "MECH", colour RED 0. */
    static SaveFixture fixture() {
        return new SaveFixture()
                .set4(0, 108, 7654321).set4(0, MONEY, 123456)
                .set1(0, 3200, 1).setBytes(0, 1958, ascii("HERO@")).set1(0, 3200 + 40, 1)
                .set1(0, 2264, 1).setBytes(0, 1975, ascii("MECH@")).set1(0, 2264 + 6, 2)
                .fixChecksums();
    }

    private static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.US_ASCII);
    }

    @BeforeEach
    void openWindow() throws IOException {
        dir = Files.createTempDirectory(Paths.get("").toAbsolutePath(), "edits");
        save = fixture().write(dir.resolve("game.sav"));
        other = new SaveFixture().set4(0, MONEY, 77).fixChecksums().write(dir.resolve("other.sav"));
        main = Windows.open(save);
        Gui.clickEntry(main.pilotList, 0, false);
        Gui.clickEntry(main.machineList, 0, false);
    }

    private String title() {
        return Gui.get(main::getTitle);
    }

    private static void click(JMenuItem item) {
        Gui.later(() -> item.doClick(0));
        Gui.idle();
    }

    private long moneyOnDisk(Path file) throws IOException {
        return SaveFixture.get4(Files.readAllBytes(file), 0, MONEY);
    }

    /** Each kind of edit, made and then undone by hand: a field, a box, a table cell. */
    static Stream<Arguments> edits() {
        return Stream.of(
                edit("money", v -> v.basicPanel.tf[1].setText("1"), v -> v.basicPanel.tf[1].setText("123456")),
                edit("time", v -> v.basicPanel.tf[0].setText("35:26:13"),
                        v -> v.basicPanel.tf[0].setText("35:26:12")),
                edit("experience", v -> v.pilotPanel.exp[0].setText("5"), v -> v.pilotPanel.exp[0].setText("0")),
                edit("skill", v -> v.pilotPanel.skill[0].setSelectedIndex(3),
                        v -> v.pilotPanel.skill[0].setSelectedIndex(1)),
                edit("main character", v -> v.pilotPanel.name.setText("ZERO"), v -> v.pilotPanel.name.setText("HERO")),
                edit("machine name", v -> v.machinePanel.name.setText("X"), v -> v.machinePanel.name.setText("MECH")),
                edit("colour", v -> v.machinePanel.cl.setSelectedItem("GREEN 6"),
                        v -> v.machinePanel.cl.setSelectedItem("RED 0")));
    }

    private static Arguments edit(String name, Consumer<Velkor> make, Consumer<Velkor> undo) {
        return Arguments.of(name, make, undo);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("edits")
    void theTitleNamesTheFileAndMarksUnsavedEdits(String name, Consumer<Velkor> make, Consumer<Velkor> undo)
            throws IOException {
        assertEquals("Velkor - game.sav", title());
        Gui.onEdt(() -> make.accept(main));
        assertEquals("Velkor - game.sav *", title());
        Gui.onEdt(() -> undo.accept(main));
        assertEquals("Velkor - game.sav", title(), "back to what the file holds");
        Gui.onEdt(() -> make.accept(main));
        click(main.menubar.save_over);
        assertEquals(List.of(), Gui.showingTitles());
        assertEquals("Velkor - game.sav", title(), "saved");
    }

    /** The main character's name in the save (up to the byte 0x40). */
    private String nameOnDisk() throws IOException {
        byte[] b = Files.readAllBytes(save);
        StringBuilder n = new StringBuilder();
        for (int i = 0; i < 9 && SaveFixture.get1(b, 0, 1958 + i) != 0x40; i++) {
            n.append((char) SaveFixture.get1(b, 0, 1958 + i));
        }
        return n.toString();
    }

    /**
     * The main character's name, stored apart from its record: the mark, the Edit menu and the
     * save agree on it. A name the save refuses (a full-width one, one of 9 bytes where 8 fit)
     * is never written nor undoable, and stays marked until the stored name is typed back.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource({"ZERO, true", "ＺＥＲＯ, false", "HEROHEROH, false"})
    void theMainCharactersNameIsUnsavedExactlyAsASaveTakesIt(String typed, boolean written)
            throws IOException {
        Gui.onEdt(() -> main.pilotPanel.name.setText(typed));
        assertEquals("Velkor - game.sav *", title());
        assertEquals(written, Gui.get(main.history.undo::isEnabled), "undoable when a save writes it");
        Gui.later(() -> main.menubar.save_over.doClick(0));
        if (!written) {
            JDialog d = Gui.awaitDialog("パイロット名", 10000);
            assertEquals("名前の指定が不正です(" + typed + ")", Gui.messageOf(d));
            Gui.dismiss(d);
        }
        Gui.idle();
        assertEquals(List.of(), Gui.showingTitles());
        assertEquals(written ? typed : "HERO", nameOnDisk());
        assertEquals(written ? "Velkor - game.sav" : "Velkor - game.sav *", title());
        if (!written) {
            Gui.onEdt(() -> main.pilotPanel.name.setText("HERO"));
            assertEquals("Velkor - game.sav", title(), "the stored name typed back");
        }
    }

    @Test
    void editsWrittenIntoTheImageStayUnsavedUntilSavedAndSaveAsKeepsThemUnsaved() throws IOException {
        Gui.onEdt(() -> main.basicPanel.tf[1].setText("5"));
        // Choosing another area asks; giving the panel's edit up leaves nothing unsaved.
        click(main.menubar.save[1]);
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000), UnsavedEditsPrompt.DISCARD_LABEL);
        Gui.idle();
        assertEquals("Velkor - game.sav", title());
        click(main.menubar.save[0]);
        // A pilot edit reaches the image when another pilot is selected: still unsaved.
        Gui.onEdt(() -> main.pilotPanel.exp[0].setText("9"));
        Gui.onEdt(() -> main.setPilotData());
        assertEquals("Velkor - game.sav *", title());
        // Save As writes another file; the current file still lacks the edit.
        Gui.later(() -> main.save(dir.resolve("copy.sav").toFile()));
        Gui.idle();
        assertEquals("Velkor - game.sav *", title());
        // An inventory edit counts too, while its window is open.
        click(main.menubar.save_over);
        assertEquals("Velkor - game.sav", title());
        ItemFrame f = Gui.get(() -> {
            main.itemButton.doClick(0);
            for (Window w : Window.getWindows()) {
                if (w instanceof ItemFrame && w.isShowing()) {
                    return (ItemFrame) w;
                }
            }
            throw new AssertionError("no inventory window");
        });
        Gui.onEdt(() -> f.table[8].setValueAt(7, 1, 2));
        assertEquals("Velkor - game.sav *", title());
    }

    /** The three commands that drop the current edits, each run as the user runs it. */
    enum Command {
        OPEN, RELOAD, DROP
    }

    private void run(Command c) {
        switch (c) {
            case OPEN:
                click(main.menubar.open);
                Gui.choose(Gui.awaitFileChooser(10000), other.toFile());
                break;
            case RELOAD:
                click(main.menubar.reload);
                break;
            default:
                Gui.later(() -> main.drop(Windows.dropOf(main, Windows.files(other.toFile()))));
                break;
        }
    }

    @ParameterizedTest(name = "{0} answered {1}")
    @CsvSource({"OPEN, 保存する", "OPEN, 保存しない", "OPEN, キャンセル", "RELOAD, 保存する", "RELOAD, 保存しない",
        "RELOAD, キャンセル", "DROP, 保存する", "DROP, 保存しない", "DROP, キャンセル"})
    void openReloadAndDropAskBeforeDroppingEdits(Command command, String answer) throws IOException {
        Gui.onEdt(() -> main.basicPanel.tf[1].setText("99"));
        run(command);
        JDialog d = Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000);
        assertEquals("game.sav への変更は保存されていません。保存しますか?", Gui.messageOf(d));
        Gui.press(d, answer);
        Gui.idle();
        assertEquals(List.of(), Gui.showingTitles());
        Path expected = command == Command.RELOAD ? save : other;
        switch (answer) {
            case UnsavedEditsPrompt.CANCEL_LABEL:
                assertEquals(save.toFile(), Gui.get(() -> main.menubar.getFile()));
                assertEquals("99", Gui.get(() -> main.basicPanel.tf[1].getText()), "the edit stays");
                assertEquals("Velkor - game.sav *", title());
                assertEquals(123456, moneyOnDisk(save));
                return;
            case UnsavedEditsPrompt.SAVE_LABEL:
                assertEquals(99, moneyOnDisk(save));
                break;
            default:
                assertEquals(123456, moneyOnDisk(save));
                break;
        }
        assertEquals(expected.toFile(), Gui.get(() -> main.menubar.getFile()));
        assertEquals(String.valueOf(moneyOnDisk(expected)), Gui.get(() -> main.basicPanel.tf[1].getText()));
        assertEquals("Velkor - " + expected.getFileName(), title());
    }

    /** "Save" that fails is reported, and the command that asked does not go on. */
    @Test
    void aFailedSaveFromTheQuestionKeepsTheEdits() throws IOException {
        Gui.onEdt(() -> main.basicPanel.tf[1].setText("99"));
        // The save's name now holds a folder: no save can replace it.
        Files.delete(save);
        Files.createDirectory(save);
        run(Command.DROP);
        Gui.press(Gui.awaitDialog(UnsavedEditsPrompt.TITLE, 10000), UnsavedEditsPrompt.SAVE_LABEL);
        // The file that was read is gone: asked first.
        Gui.press(Gui.awaitDialog(SaveGuard.CHANGED_TITLE, 10000), SaveGuard.OVERWRITE);
        JDialog d = Gui.awaitDialog("書き込みエラー", 10000);
        Gui.dismiss(d);
        Gui.idle();
        assertEquals(List.of(), Gui.showingTitles());
        assertEquals(save.toFile(), Gui.get(() -> main.menubar.getFile()), "the drop was not opened");
        assertEquals("99", Gui.get(() -> main.basicPanel.tf[1].getText()));
        assertEquals("Velkor - game.sav *", title());
    }

    @Test
    void withoutUnsavedEditsNothingIsAsked() {
        run(Command.RELOAD);
        run(Command.DROP);
        assertEquals(List.of(), Gui.showingTitles());
        assertEquals(other.toFile(), Gui.get(() -> main.menubar.getFile()));
    }

    @Test
    void saveAsStartsAtTheCurrentFileAndAsksBeforeReplacingOne() throws IOException {
        Gui.onEdt(() -> main.basicPanel.tf[1].setText("5"));
        JMenuItem saveAs = ((IOMenuBar) main.menubar).save;
        click(saveAs);
        JFileChooser fc = Gui.awaitFileChooser(10000);
        assertEquals(dir.toFile(), Gui.get(fc::getCurrentDirectory));
        assertEquals(save.toFile(), Gui.get(fc::getSelectedFile));

        // "No" returns to the dialog, and the existing file is left alone.
        Gui.choose(fc, other.toFile());
        JDialog q = Gui.awaitDialog(IOMenuBar.SAVE_AS_TITLE, 10000);
        assertEquals("other.sav は既にあります。置き換えますか?", Gui.messageOf(q));
        Gui.press(q, JOptionPane.NO_OPTION);
        fc = Gui.awaitFileChooser(10000);
        Gui.choose(fc, other.toFile());
        Gui.press(Gui.awaitDialog(IOMenuBar.SAVE_AS_TITLE, 10000), JOptionPane.YES_OPTION);
        Gui.idle();
        assertEquals(5, moneyOnDisk(other));

        // A new name is written without a question.
        click(saveAs);
        Gui.choose(Gui.awaitFileChooser(10000), dir.resolve("fresh.sav").toFile());
        Gui.idle();
        assertEquals(List.of(), Gui.showingTitles());
        assertEquals(5, moneyOnDisk(dir.resolve("fresh.sav")));
        assertEquals(123456, moneyOnDisk(save));
    }

    private static List<Velkor> newWindows(List<Window> before) {
        return Gui.get(() -> {
            List<Velkor> l = new ArrayList<>();
            for (Window w : Window.getWindows()) {
                if (w instanceof Velkor && w.isShowing() && !before.contains(w)) {
                    l.add((Velkor) w);
                }
            }
            return l;
        });
    }

    @Test
    void aFileNamedOnTheCommandLineIsOpened() throws IOException {
        List<Window> before = Gui.get(() -> List.of(Window.getWindows()));
        Velkor.main(new String[] {other.toString()});
        Gui.idle();
        List<Velkor> started = newWindows(before);
        assertEquals(1, started.size());
        Velkor v = started.get(0);
        assertEquals(other.toFile(), Gui.get(() -> v.menubar.getFile()));
        assertEquals("77", Gui.get(() -> v.basicPanel.tf[1].getText()));
        assertEquals("Velkor - other.sav", Gui.get(v::getTitle));

        // A relative name is taken in the working folder.
        Path here = Paths.get("relative.sav").toAbsolutePath();
        new SaveFixture().set4(0, MONEY, 31).fixChecksums().write(here);
        before = Gui.get(() -> List.of(Window.getWindows()));
        Velkor.main(new String[] {"relative.sav"});
        Gui.idle();
        Velkor r = newWindows(before).get(0);
        assertEquals(here.toFile(), Gui.get(() -> r.menubar.getFile()));
        assertEquals("31", Gui.get(() -> r.basicPanel.tf[1].getText()));

        // A file that cannot be opened gives the usual refusal, in a window without a file.
        before = Gui.get(() -> List.of(Window.getWindows()));
        Velkor.main(new String[] {dir.toString()});
        JDialog d = Gui.awaitDialog("読み込みエラー", 10000);
        assertTrue(Gui.messageOf(d).contains("フォルダです"), Gui.messageOf(d));
        Gui.dismiss(d);
        Velkor w = newWindows(before).get(0);
        assertNull(Gui.get(() -> w.menubar.getFile()));
        assertEquals("Velkor", Gui.get(w::getTitle));
    }
}
