package velkor;

import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import javax.swing.JOptionPane;
import velkor.store.SafeFolder;

/**
 * Crash recovery. Every window keeps a snapshot of the image its user sees (the save image with
 * what the panels would write back) while it holds unsaved edits, renewed on the event thread at
 * every change. Whatever ends the process other than the user's own close (an uncaught exception
 * whose handler exits, SIGTERM, the session ending) runs the shutdown hook, which writes each
 * snapshot to the state folder's {@code recovery/} without waiting for the event thread: the image
 * as {@code NAME.sav} and the original file's path as {@code NAME.txt}. The next start offers to
 * restore it (restore / discard); the original save is never written by any of this.
 */
final class Recovery {
    static final String FOLDER = "recovery";
    static final String TITLE = "変更の復元";
    static final String RESTORE = "復元する";
    static final String DISCARD = "破棄する";

    /** The image a window's user sees, with its file and area; immutable. */
    private static final class Snapshot {
        final File file;
        final int area;
        final int[] image;

        Snapshot(File file, int area, int[] image) {
            this.file = file;
            this.area = area;
            this.image = image;
        }
    }

    private static final Map<Velkor, Snapshot> SNAPSHOTS = new ConcurrentHashMap<Velkor, Snapshot>();
    private static boolean hooked;

    private Recovery() {
    }

    /** Follows the window's edits from now on; the first window installs the shutdown hook. */
    static synchronized void track(final Velkor v) {
        if (!hooked) {
            hooked = true;
            Runtime.getRuntime().addShutdownHook(new Thread(Recovery::writeAll, "velkor-recovery"));
        }
        v.edits.addWatcher(() -> update(v));
        v.addWindowListener(new WindowAdapter() {
            @Override
            public void windowClosed(WindowEvent e) {
                SNAPSHOTS.remove(v);
            }
        });
    }

    /** Takes the window's snapshot again (on the event thread, after every change). */
    private static void update(Velkor v) {
        File f = v.menubar == null ? null : v.menubar.getFile();
        EditedImage edited = f != null && v.edits.hasUnsavedEdits() ? v.editedImage(false) : null;
        int[] image = edited == null ? null : edited.bytes;
        if (image == null) {
            SNAPSHOTS.remove(v);
            return;
        }
        Snapshot old = SNAPSHOTS.get(v);
        if (old == null || old.area != v.c.getSa() || !old.file.equals(f)
                || !Arrays.equals(old.image, image)) {
            SNAPSHOTS.put(v, new Snapshot(f.getAbsoluteFile(), v.c.getSa(), image));
        }
    }

    /** The user settled every window's edits (saved or gave them up): nothing to recover. */
    static void settled() {
        SNAPSHOTS.clear();
    }

    /** The shutdown hook: writes every snapshot. Never touches a window. */
    private static void writeAll() {
        if (SNAPSHOTS.isEmpty()) {
            return;
        }
        SafeFolder folder;
        try {
            folder = SafeFolder.state().sub(FOLDER);
        } catch (IOException | RuntimeException e) {
            System.err.println("復元用ファイルを書き込めません: " + e);
            return;
        }
        for (Map.Entry<Velkor, Snapshot> entry : SNAPSHOTS.entrySet()) {
            if (!entry.getKey().isDisplayable()) {
                continue; // disposed, its closing event not yet handled
            }
            Snapshot s = entry.getValue();
            String name = Integer.toHexString(s.file.getPath().hashCode()) + "-" + s.file.getName();
            byte[] bytes = SaveGuard.bytes(s.image);
            String info = s.file.getPath() + "\n" + s.area + "\n";
            try {
                folder.write(name + ".sav", bytes);
                folder.write(name + ".txt", info.getBytes(StandardCharsets.UTF_8));
                System.err.println("復元用ファイルを書き込みました: " + folder.path().resolve(name + ".sav"));
            } catch (IOException | RuntimeException e) {
                System.err.println("復元用ファイルを書き込めません(" + s.file + "): " + e);
            }
        }
    }

    /** The recovery records waiting in the state folder, as NAME.txt paths, oldest name first. */
    static List<Path> waiting() {
        List<Path> l = new ArrayList<Path>();
        try {
            Path dir = SafeFolder.state().sub(FOLDER).path();
            try (DirectoryStream<Path> s = Files.newDirectoryStream(dir, "*.txt")) {
                for (Path p : s) {
                    if (!p.getFileName().toString().startsWith(".")) {
                        l.add(p);
                    }
                }
            }
        } catch (IOException | RuntimeException e) {
            System.err.println("復元用ファイルを読み込めません: " + e);
        }
        Collections.sort(l);
        return l;
    }

    static String question(File original) {
        return "前回、" + original.getName() + " への変更を保存しないまま終了しました。\n"
                + "変更を復元しますか?(元のファイル " + original.getPath() + " はそのままです)";
    }

    /**
     * At start: offers each waiting record until one is restored into the window. Restored or
     * discarded, a record is removed; one that cannot be read is left for a later start.
     */
    static void offer(Velkor v) {
        for (Path info : waiting()) {
            SafeFolder folder;
            File original;
            int area;
            int[] image;
            String name = info.getFileName().toString();
            name = name.substring(0, name.length() - ".txt".length());
            try {
                folder = SafeFolder.state().sub(FOLDER);
                String[] lines = new String(folder.read(name + ".txt", 64 * 1024),
                        StandardCharsets.UTF_8).split("\n");
                original = new File(lines[0]);
                area = Integer.parseInt(lines[1].trim());
                byte[] b = folder.read(name + ".sav", (int) VKCalculate.MAX_FILE);
                image = new int[b.length];
                for (int i = 0; i < b.length; i++) {
                    image[i] = b[i] & 0xFF;
                }
            } catch (IOException | RuntimeException e) {
                System.err.println("復元用ファイルを読み込めません(" + info + "): " + e);
                continue;
            }
            Object[] options = {RESTORE, DISCARD};
            int r = JOptionPane.showOptionDialog(null, question(original), TITLE,
                    JOptionPane.YES_NO_OPTION, JOptionPane.QUESTION_MESSAGE, null, options,
                    options[0]);
            if (r != 0 && r != 1) {
                continue; // closed without an answer: asked again at the next start
            }
            boolean restored = r == 0 && v.restore(original, area, image);
            if (r == 0 && !restored) {
                continue; // kept for a later start
            }
            try {
                Files.deleteIfExists(folder.path().resolve(name + ".txt"));
                Files.deleteIfExists(folder.path().resolve(name + ".sav"));
            } catch (IOException e) {
                System.err.println("復元用ファイルを削除できません: " + e);
            }
            if (restored) {
                return;
            }
        }
    }
}
