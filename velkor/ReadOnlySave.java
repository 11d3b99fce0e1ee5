package velkor;

import java.io.File;
import java.nio.file.Files;
import javax.swing.JOptionPane;
import velkor.save.ReadOnlyMark;

/**
 * A save marked read-only is replaced only after the user says so, also where the process could
 * write it all the same (an administrator can): the mark is the owner's wish, not a lock.
 */
final class ReadOnlySave {
    static final String TITLE = "読み取り専用";
    static final String OVERWRITE_LABEL = "上書きする";
    static final String CANCEL_LABEL = "キャンセル";

    private ReadOnlySave() {
    }

    static String question(File file) {
        return file.getName() + " は読み取り専用です。上書きしますか?";
    }

    /**
     * True when the file may be written: it is not marked read-only, the system will refuse the
     * write anyway (the failure is reported with its reason), or the user chose to overwrite.
     */
    static boolean mayOverwrite(File file) {
        if (!ReadOnlyMark.isSet(file) || !Files.isWritable(file.toPath())) {
            return true;
        }
        Object[] options = {OVERWRITE_LABEL, CANCEL_LABEL};
        int r = JOptionPane.showOptionDialog(null, question(file), TITLE, JOptionPane.YES_NO_OPTION,
                JOptionPane.WARNING_MESSAGE, null, options, options[1]);
        return r == 0;
    }
}
