package velkor;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.DosFileAttributeView;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFilePermission;
import javax.swing.JOptionPane;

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

    /**
     * Whether the file (or the file a link names) is marked read-only: without its owner's write
     * permission where files have owners, with the read-only attribute on Windows.
     */
    static boolean isReadOnly(File file) {
        Path p = file.toPath();
        try {
            if (!Files.isRegularFile(p)) {
                return false;
            }
            PosixFileAttributeView posix = Files.getFileAttributeView(p, PosixFileAttributeView.class);
            if (posix != null) {
                return !posix.readAttributes().permissions().contains(PosixFilePermission.OWNER_WRITE);
            }
            DosFileAttributeView dos = Files.getFileAttributeView(p, DosFileAttributeView.class);
            if (dos != null) {
                return dos.readAttributes().isReadOnly();
            }
            return !Files.isWritable(p);
        } catch (IOException | RuntimeException unknown) {
            return false; // the write itself then tells what is wrong
        }
    }

    static String question(File file) {
        return file.getName() + " は読み取り専用です。上書きしますか?";
    }

    /**
     * True when the file may be written: it is not marked read-only, the system will refuse the
     * write anyway (the failure is reported with its reason), or the user chose to overwrite.
     */
    static boolean mayOverwrite(File file) {
        if (!isReadOnly(file) || !Files.isWritable(file.toPath())) {
            return true;
        }
        Object[] options = {OVERWRITE_LABEL, CANCEL_LABEL};
        int r = JOptionPane.showOptionDialog(null, question(file), TITLE, JOptionPane.YES_NO_OPTION,
                JOptionPane.WARNING_MESSAGE, null, options, options[1]);
        return r == 0;
    }
}
