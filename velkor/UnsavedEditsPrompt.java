package velkor;

import java.io.File;
import javax.swing.JOptionPane;

/** The question asked before unsaved edits would be dropped: save, discard or cancel. */
final class UnsavedEditsPrompt {
    static final String TITLE = "未保存の変更";
    static final String SAVE_LABEL = "保存する";
    static final String DISCARD_LABEL = "保存しない";
    static final String CANCEL_LABEL = "キャンセル";

    static final int SAVE = 0;
    static final int DISCARD = 1;
    static final int CANCEL = 2;

    private UnsavedEditsPrompt() {
    }

    static String message(File file) {
        return file.getName() + " への変更は保存されていません。保存しますか?";
    }

    /** Asks; closing the box counts as cancel. */
    static int ask(File file) {
        Object[] options = {SAVE_LABEL, DISCARD_LABEL, CANCEL_LABEL};
        int r = JOptionPane.showOptionDialog(null, message(file), TITLE,
                JOptionPane.YES_NO_CANCEL_OPTION, JOptionPane.WARNING_MESSAGE, null, options, options[0]);
        return r == SAVE || r == DISCARD ? r : CANCEL;
    }
}
