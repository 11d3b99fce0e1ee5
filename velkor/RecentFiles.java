package velkor;

import java.awt.Component;
import java.awt.event.KeyEvent;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.NoSuchFileException;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;
import javax.swing.JMenu;
import javax.swing.JMenuItem;
import javax.swing.JOptionPane;
import javax.swing.JPopupMenu;
import javax.swing.event.MenuEvent;
import javax.swing.event.MenuListener;
import velkor.store.SafeFolder;

/**
 * The last eight files opened, newest first, kept per user in {@code recent.txt} of the
 * configuration folder (one absolute path a line, UTF-8, replaced whole at each change) and shown
 * at the end of the File menu, below a separator. The menu is rebuilt each time it opens, so every
 * window of the process shows the same list; a later start reads what the earlier ones kept. A
 * file that no longer exists is marked and, when chosen, removed from the list. A list that cannot
 * be read or written is a one-line note on standard error; the editor goes on with what it has.
 */
class RecentFiles implements MenuListener {
    static final int MAX = 8;
    static final String MISSING = " (見つかりません)";
    static final String TITLE = "最近使ったファイル";
    static final String FILE = "recent.txt";
    private static final int MAX_BYTES = 64 * 1024;

    /** Whether a failure was noted: a list that cannot be kept is one line, not one a menu. */
    private static boolean noted;
    private final JMenu menu;
    /** What choosing an existing file does (the window opens it). */
    private final Consumer<File> opener;
    /** The separator and items this class added to the menu, removed before each rebuild. */
    private final List<Component> added = new ArrayList<Component>();
    /** The menu's component the list is shown before (the exit item's separator); null: last. */
    private Component end;

    /** The user's list, shown at the end of {@code menu}. */
    RecentFiles(JMenu menu, Consumer<File> opener) {
        this.menu = menu;
        this.opener = opener;
        menu.addMenuListener(this);
        rebuild();
    }

    /** The files, newest first. */
    List<File> files() {
        List<File> l = new ArrayList<File>();
        byte[] b;
        try {
            b = SafeFolder.config().read(FILE, MAX_BYTES);
        } catch (NoSuchFileException none) {
            return l;
        } catch (IOException | RuntimeException e) {
            note("最近使ったファイルを読み込めません: " + e);
            return l;
        }
        for (String p : new String(b, StandardCharsets.UTF_8).split("\n")) {
            File f = new File(p);
            if (l.size() < MAX && !p.isEmpty() && f.isAbsolute() && !l.contains(f)) {
                l.add(f);
            }
        }
        return l;
    }

    /** Puts a file that was opened first in the list (by its absolute path). */
    void add(File file) {
        File f = file.getAbsoluteFile();
        List<File> l = files();
        l.remove(f);
        l.add(0, f);
        store(l);
    }

    void remove(File file) {
        List<File> l = files();
        l.remove(file);
        store(l);
    }

    private void store(List<File> l) {
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < l.size() && i < MAX; i++) {
            text.append(l.get(i).getPath()).append('\n');
        }
        try {
            SafeFolder.config().write(FILE, text.toString().getBytes(StandardCharsets.UTF_8));
        } catch (IOException | RuntimeException e) {
            note("最近使ったファイルを保存できません: " + e);
        }
        rebuild();
    }

    private static synchronized void note(String line) {
        if (!noted) {
            noted = true;
            System.err.println(line);
        }
    }

    /** Shows the list before {@code c}, a component of the menu, rather than at its end. */
    void placeBefore(Component c) {
        end = c;
        rebuild();
    }

    /** Replaces the items at the end of the menu by the list as it is now. */
    void rebuild() {
        for (Component c : added) {
            menu.remove(c);
        }
        added.clear();
        List<File> l = files();
        if (l.isEmpty()) {
            return;
        }
        int at = end == null ? menu.getMenuComponentCount() : menu.getPopupMenu().getComponentIndex(end);
        JPopupMenu.Separator sep = new JPopupMenu.Separator();
        menu.add(sep, at++);
        added.add(sep);
        for (int i = 0; i < l.size(); i++) {
            final File f = l.get(i);
            boolean exists = f.exists();
            JMenuItem item = new JMenuItem((i + 1) + " " + f.getName() + (exists ? "" : MISSING));
            item.setMnemonic(KeyEvent.VK_1 + i);
            item.setToolTipText(f.getPath());
            item.addActionListener(e -> choose(f));
            menu.add(item, at++);
            added.add(item);
        }
    }

    /** Opens the file, or for one that is gone says so and takes it off the list. */
    void choose(File f) {
        if (!f.exists()) {
            remove(f);
            JOptionPane.showMessageDialog(null, "ファイルが見つかりません(" + f.getPath() + ")",
                    TITLE, JOptionPane.ERROR_MESSAGE);
            return;
        }
        opener.accept(f);
    }

    public void menuSelected(MenuEvent e) {
        rebuild();
    }

    public void menuDeselected(MenuEvent e) {
    }

    public void menuCanceled(MenuEvent e) {
    }
}
