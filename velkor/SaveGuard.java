package velkor;

import java.io.File;
import java.io.IOException;
import java.nio.file.Path;
import java.util.HashSet;
import java.util.Set;
import javax.swing.JOptionPane;
import velkor.kaizou.Calculate;
import velkor.store.Backups;
import velkor.store.DiskState;

/**
 * What a window checks before it replaces a file: that the current file on disk is still what
 * it read or last wrote (else it asks: overwrite, reload or cancel), and, before the first save
 * that replaces a file in this session, that the file as it is on disk has been copied to the
 * state folder's backups.
 */
final class SaveGuard {
    static final String CHANGED_TITLE = "ファイルの変更";
    static final String OVERWRITE = "上書きする";
    static final String BACKUP_ANYWAY = "バックアップする";
    static final String RELOAD = "再読み込み";
    static final String CANCEL = "キャンセル";
    static final String BACKUP_TITLE = "自動バックアップ";

    /** What the user chose about a file changed on disk. */
    enum Choice { GO_ON, RELOAD, CANCEL }

    /** The current file as read or last written; null while no file is current. */
    private DiskState known;
    /** The files (by real path) already copied to the backups in this session. */
    private final Set<Path> backedUp = new HashSet<Path>();

    /** The current file was read (or written) with these bytes. */
    void known(File file, int[] image) {
        known = DiskState.of(file.toPath(), bytes(image));
    }

    /**
     * Before the current file is overwritten or backed up: GO_ON when it is unchanged on disk,
     * else the user's answer; {@code saving} names the first button.
     */
    Choice checkDisk(File file, boolean saving) {
        if (known == null) {
            return Choice.GO_ON;
        }
        DiskState now;
        try {
            now = DiskState.now(file.toPath(), VKCalculate.MAX_FILE);
        } catch (IOException | RuntimeException e) {
            now = null;
        }
        if (known.matches(now)) {
            return Choice.GO_ON;
        }
        String text = now == null
                ? file.getName() + " は読み込んだ後に削除されたか、読めなくなっています。"
                : file.getName() + " は読み込んだ後に他のプログラムによって変更されています。";
        Object[] options = {saving ? OVERWRITE : BACKUP_ANYWAY, RELOAD, CANCEL};
        int r = JOptionPane.showOptionDialog(null, text + "\n(" + file.getPath() + ")",
                CHANGED_TITLE, JOptionPane.YES_NO_CANCEL_OPTION, JOptionPane.WARNING_MESSAGE, null,
                options, options[2]);
        return r == 0 ? Choice.GO_ON : r == 1 ? Choice.RELOAD : Choice.CANCEL;
    }

    /**
     * Before a save that would replace {@code file}: the first time in this session the file as
     * it is on disk is copied to the backups. A copy that fails is asked about (save without it
     * or not); false when the save is not to go on.
     */
    boolean backupBeforeFirstReplace(File file) {
        Path key;
        byte[] bytes;
        try {
            key = file.toPath().toRealPath();
            if (backedUp.contains(key)) {
                return true;
            }
            bytes = Calculate.readRegularFile(key, VKCalculate.MAX_FILE);
        } catch (IOException | RuntimeException notThere) {
            return true; // nothing on disk to replace (or to copy)
        }
        try {
            Path copy = Backups.copy(key, bytes);
            System.out.println("自動バックアップ: " + copy);
            backedUp.add(key);
            return true;
        } catch (IOException | RuntimeException e) {
            int r = JOptionPane.showConfirmDialog(null, "自動バックアップを作成できませんでした(" + e
                    + ")。\nバックアップなしで保存しますか?", BACKUP_TITLE, JOptionPane.YES_NO_OPTION,
                    JOptionPane.WARNING_MESSAGE);
            return r == JOptionPane.YES_OPTION;
        }
    }

    static byte[] bytes(int[] image) {
        byte[] b = new byte[image.length];
        for (int i = 0; i < b.length; i++) {
            b[i] = (byte) image[i];
        }
        return b;
    }
}
