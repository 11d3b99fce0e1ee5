package velkor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import testsupport.Gui;
import testsupport.GuiFixture;
import testsupport.SaveFixture;

/**
 * A save changed or removed on disk by another program is never overwritten without a question,
 * and the first overwrite of a session keeps the file as it was in the state folder's backups.
 */
@ExtendWith(GuiFixture.class)
class DiskChangesGuiTest {
    private static final int MONEY = 112;
    @TempDir
    Path dir;
    private Path save;
    private Velkor main;

    @BeforeEach
    void open() throws Exception {
        SaveFixture.deleteTree(backups());
        save = new SaveFixture().set4(0, MONEY, 1000).fixChecksums().write(dir.resolve("game.sav"));
        main = Windows.open(save);
    }

    private static Path backups() {
        return Paths.get(System.getenv("XDG_STATE_HOME"), "velkor", "backups");
    }

    private static List<Path> copies() throws Exception {
        if (!Files.isDirectory(backups())) {
            return List.of();
        }
        try (Stream<Path> s = Files.list(backups())) {
            return s.filter(p -> !p.getFileName().toString().startsWith(".")).sorted()
                    .collect(Collectors.toList());
        }
    }

    private long moneyOnDisk() throws Exception {
        return SaveFixture.get4(Files.readAllBytes(save), 0, MONEY);
    }

    private void typeMoney(String text) {
        Gui.onEdt(() -> {
            main.basicPanel.tf[1].setText(text);
            main.basicPanel.tf[1].postActionEvent();
        });
        Gui.idle();
    }

    private void saveOver() {
        Gui.later(() -> main.menubar.save_over.doClick(0));
        Gui.idle();
    }

    /** The save tool sets money in the file meanwhile, as a script beside the editor would. */
    private void toolSetsMoney(int value) throws Exception {
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = SaveTool.run(new String[] {"set", save.toString(), "money=" + value},
                new PrintStream(new ByteArrayOutputStream()), new PrintStream(err));
        assertEquals(0, status, err.toString());
    }

    @ParameterizedTest
    @ValueSource(strings = {SaveGuard.OVERWRITE, SaveGuard.RELOAD, SaveGuard.CANCEL})
    void aFileChangedByTheSaveToolAfterOpenIsAskedAbout(String answer) throws Exception {
        typeMoney("5");
        toolSetsMoney(42);
        saveOver();
        String text = Gui.messageOf(Gui.awaitDialog(SaveGuard.CHANGED_TITLE, 10000));
        assertTrue(text.contains("他のプログラムによって変更されています") && text.contains(save.toString()),
                text);
        Gui.press(Gui.findDialog(SaveGuard.CHANGED_TITLE), answer);
        Gui.idle();
        String shown = Gui.get(() -> main.basicPanel.tf[1].getText());
        boolean marked = Gui.get(() -> main.getTitle().endsWith(" *"));
        switch (answer) {
            case SaveGuard.OVERWRITE:
                assertEquals(5, moneyOnDisk());
                assertEquals(false, marked);
                break;
            case SaveGuard.RELOAD:
                assertEquals(42, moneyOnDisk());
                assertEquals("42", shown, "the file as the tool left it");
                assertEquals(false, marked);
                // What was read again is the new reference: the next save asks nothing.
                typeMoney("6");
                saveOver();
                assertEquals(6, moneyOnDisk());
                break;
            default:
                assertEquals(42, moneyOnDisk());
                assertEquals("5", shown);
                assertEquals(true, marked);
        }
        assertEquals(List.of(), Gui.showingTitles());
    }

    @Test
    void aFileRemovedAfterOpenIsAskedAboutBeforeItIsWrittenOrBackedUp() throws Exception {
        typeMoney("5");
        Files.delete(save);
        saveOver();
        String text = Gui.messageOf(Gui.awaitDialog(SaveGuard.CHANGED_TITLE, 10000));
        assertTrue(text.contains("削除された"), text);
        Gui.press(Gui.findDialog(SaveGuard.CHANGED_TITLE), SaveGuard.CANCEL);
        assertTrue(!Files.exists(save), "not recreated");

        // The numbered backup asks as well: with the file changed it would copy another's data.
        new SaveFixture().set4(0, MONEY, 9).fixChecksums().write(save);
        Gui.later(() -> main.menubar.backup.doClick(0));
        Gui.press(Gui.awaitDialog(SaveGuard.CHANGED_TITLE, 10000), SaveGuard.CANCEL);
        Gui.idle();
        assertTrue(!Files.exists(dir.resolve("game#001.sav")));
    }

    @Test
    void theFirstOverwriteOfASessionKeepsTheFileAsItWasOnDisk() throws Exception {
        byte[] original = Files.readAllBytes(save);
        typeMoney("5");
        saveOver();
        List<Path> first = copies();
        assertEquals(1, first.size(), first.toString());
        assertTrue(first.get(0).getFileName().toString().matches("game-\\d{8}-\\d{6}\\.sav"),
                first.toString());
        assertArrayEquals(original, Files.readAllBytes(first.get(0)));
        typeMoney("6");
        saveOver();
        assertEquals(first, copies(), "only before the first overwrite");
        assertEquals(6, moneyOnDisk());
    }

    @Test
    void aSaveWrittenInPlaceKeepsACopyOfTheOriginalFirst() throws Exception {
        byte[] original = Files.readAllBytes(save);
        Files.createLink(dir.resolve("link.sav"), save); // two links: written in place
        typeMoney("5");
        saveOver();
        assertEquals(5, SaveFixture.get4(Files.readAllBytes(dir.resolve("link.sav")), 0, MONEY));
        List<Path> copies = copies();
        assertEquals(2, copies.size(), "the automatic backup and the copy before writing in place");
        for (Path c : copies) {
            assertArrayEquals(original, Files.readAllBytes(c));
        }
    }
}
