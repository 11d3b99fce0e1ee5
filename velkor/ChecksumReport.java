package velkor;

import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import javax.swing.JOptionPane;

/**
 * Tells the user which areas of a save hold a save whose stored checksum differs from the sum of
 * its content: once when a file is opened (only when one differs), and on request from the menu
 * for the current file as it is on disk. Nothing is changed; saving renews the checksum of the
 * area shown, and of every area that is left for another.
 */
class ChecksumReport {
    static final String TITLE = "チェックサム";
    static final String[] AREA_LABELS = {"セーブ1", "セーブ2", "セーブ3", "セーブ4", "中断データ"};

    private ChecksumReport() {
    }

    /**
     * One line per area that lies inside the image, holds a save and whose stored checksum
     * differs from the computed one: its label, the stored and the computed value.
     */
    static List<String> mismatches(int[] image) {
        List<String> lines = new ArrayList<String>();
        VKCalculate c = new VKCalculate();
        c.data = image;
        c.setRelative(true);
        for (int a = 0; a < VKCalculate.BASES.length; a++) {
            int base = VKCalculate.BASES[a];
            c.setSa(base);
            if (!c.reaches(base) || !c.holdsSave()) {
                continue;
            }
            long stored = c.storedCheckSum();
            long computed = c.computedCheckSum();
            if (stored != computed) {
                lines.add(AREA_LABELS[a] + ": 保存値 " + stored + " / 計算値 " + computed);
            }
        }
        return lines;
    }

    /** After a file was opened: one box when some area's checksum differs, else nothing. */
    static void reportOnOpen(File file, int[] image) {
        List<String> bad = mismatches(image);
        if (!bad.isEmpty()) {
            show(file, bad);
        }
    }

    /** From the menu: the current file as it is on disk, whether or not anything differs. */
    static void reportFile(File file) {
        int[] image;
        try {
            image = new VKCalculate().readFile(file.getPath());
        } catch (IOException | RuntimeException e) {
            JOptionPane.showMessageDialog(null, "ファイルを読み込めませんでした(" + file.getPath() + "): "
                    + e.getMessage(), TITLE, JOptionPane.ERROR_MESSAGE);
            return;
        }
        List<String> bad = mismatches(image);
        if (bad.isEmpty()) {
            JOptionPane.showMessageDialog(null, file.getName()
                    + "\nセーブを含む領域のチェックサムはすべて一致しています", TITLE,
                    JOptionPane.INFORMATION_MESSAGE);
        } else {
            show(file, bad);
        }
    }

    private static void show(File file, List<String> bad) {
        StringBuilder b = new StringBuilder(file.getName())
                .append("\n次の領域のチェックサムが一致しません:");
        for (String line : bad) {
            b.append('\n').append(line);
        }
        b.append("\n保存すると表示中のセーブ領域のチェックサムが更新されます"
                + "(ほかの領域は、選んでから別の領域へ移るときに更新されます)");
        JOptionPane.showMessageDialog(null, b.toString(), TITLE, JOptionPane.WARNING_MESSAGE);
    }
}
