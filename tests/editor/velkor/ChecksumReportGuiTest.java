package velkor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import javax.swing.JDialog;
import javax.swing.JOptionPane;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.io.TempDir;
import testsupport.Gui;
import testsupport.GuiFixture;
import testsupport.SaveFixture;

/** The checksum report: once on open when an area's checksum is wrong, and from the menu. */
@ExtendWith(GuiFixture.class)
class ChecksumReportGuiTest {
    private static final String TITLE = "チェックサム";
    private static final String RENEW = "保存すると表示中のセーブ領域のチェックサムが更新されます"
            + "(ほかの領域は、選んでから別の領域へ移るときに更新されます)";

    @TempDir
    Path dir;
    private Velkor main;

    @BeforeEach
    void show() {
        main = Windows.show();
    }

    /**
     * Money 4242 in area 1; area 2's content no longer sums to its checksum, the suspend area's
     * stored checksum is 77; area 3 is wrong too but holds no save, so it is not named.
     */
    static SaveFixture broken() {
        return new SaveFixture().set4(0, 112, 4242).fixChecksums()
                .set1(1, 300, 9).set4(4, 56, 77).set1(2, 300, 5).empty(2);
    }

    private int[] image() {
        return Gui.get(() -> main.c.data.clone());
    }

    private static int[] ints(byte[] b) {
        int[] d = new int[b.length];
        for (int i = 0; i < b.length; i++) {
            d[i] = b[i] & 0xFF;
        }
        return d;
    }

    private static JDialog awaitReport(int type, String text) {
        JDialog d = Gui.awaitDialog(TITLE, 10000);
        assertEquals(text, Gui.messageOf(d));
        assertEquals(type, Gui.messageTypeOf(d));
        Gui.dismiss(d);
        Gui.idle();
        assertEquals(List.of(), Gui.showingTitles(), "one box, once");
        return d;
    }

    @Test
    void openingAFileWithWrongChecksumsSaysSoOnceAndChangesNothing() throws Exception {
        Path f = broken().write(dir.resolve("bad.sav"));
        byte[] before = Files.readAllBytes(f);
        Gui.later(() -> main.open(f.toFile()));
        awaitReport(JOptionPane.WARNING_MESSAGE, "bad.sav\n次の領域のチェックサムが一致しません:\n"
                + "セーブ2: 保存値 0 / 計算値 9\n中断データ: 保存値 77 / 計算値 0\n" + RENEW);
        assertEquals("4242", Gui.get(() -> main.basicPanel.tf[1].getText()));
        assertArrayEquals(ints(before), image());
        assertArrayEquals(before, Files.readAllBytes(f));

        // A file whose checksums are right opens without a box (open returns at once).
        Path good = new SaveFixture().fixChecksums().write(dir.resolve("good.sav"));
        Gui.onEdt(() -> main.open(good.toFile()));
        assertEquals(List.of(), Gui.showingTitles());
    }

    @Test
    void theMenuReportsTheFileOnDiskAndSavingRenewsTheAreaShown() throws Exception {
        // Without a current file the item does nothing.
        Gui.later(() -> main.menubar.checksums.doClick(0));
        Gui.idle();
        assertEquals(List.of(), Gui.showingTitles());

        Path f = new SaveFixture().fixChecksums().set1(0, 500, 3).write(dir.resolve("a.sav"));
        Gui.later(() -> main.open(f.toFile()));
        String areaOne = "a.sav\n次の領域のチェックサムが一致しません:\nセーブ1: 保存値 0 / 計算値 3\n" + RENEW;
        awaitReport(JOptionPane.WARNING_MESSAGE, areaOne);
        Gui.later(() -> main.menubar.checksums.doClick(0));
        awaitReport(JOptionPane.WARNING_MESSAGE, areaOne);

        Gui.later(() -> main.menubar.save_over.doClick(0));
        Gui.idle();
        Gui.later(() -> main.menubar.checksums.doClick(0));
        awaitReport(JOptionPane.INFORMATION_MESSAGE,
                "a.sav\nセーブを含む領域のチェックサムはすべて一致しています");

        // Changed on disk behind the editor's back: the menu reads the file as it is now.
        byte[] b = Files.readAllBytes(f);
        b[12240 + 700] = 1;
        Files.write(f, b);
        Gui.later(() -> main.menubar.checksums.doClick(0));
        awaitReport(JOptionPane.WARNING_MESSAGE, "a.sav\n次の領域のチェックサムが一致しません:\n"
                + "セーブ4: 保存値 0 / 計算値 1\n" + RENEW);
    }
}
