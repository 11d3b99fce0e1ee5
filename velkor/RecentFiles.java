package velkor;

import java.awt.Component;
import java.awt.event.KeyEvent;
import java.io.File;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;
import java.util.prefs.BackingStoreException;
import java.util.prefs.Preferences;
import javax.swing.JMenu;
import javax.swing.JMenuItem;
import javax.swing.JOptionPane;
import javax.swing.JPopupMenu;
import javax.swing.event.MenuEvent;
import javax.swing.event.MenuListener;

/**
 * The last eight files opened, newest first, kept per user in the preferences and shown at the
 * end of the File menu, below a separator. The menu is rebuilt each time it opens, so every
 * window of the process shows the same list; a later start reads what the earlier ones kept. A file that no longer exists is marked and, when
 * chosen, removed from the list.
 */
class RecentFiles implements MenuListener {
    static final int MAX = 8;
    static final String MISSING = " (見つかりません)";
    static final String TITLE = "最近使ったファイル";
    private static final String KEY = "recent.";

    private final Preferences prefs;
    private final JMenu menu;
    /** What choosing an existing file does (the window opens it). */
    private final Consumer<File> opener;
    /** The separator and items this class added to the menu, removed before each rebuild. */
    private final List<Component> added = new ArrayList<Component>();
    /** The menu's component the list is shown before (the exit item's separator); null: last. */
    private Component end;

    /** The user's list, shown at the end of {@code menu}. */
    RecentFiles(JMenu menu, Consumer<File> opener) {
        this(Preferences.userNodeForPackage(RecentFiles.class), menu, opener);
    }

    RecentFiles(Preferences prefs, JMenu menu, Consumer<File> opener) {
        this.prefs = prefs;
        this.menu = menu;
        this.opener = opener;
        menu.addMenuListener(this);
        rebuild();
    }

    /** The files, newest first. */
    List<File> files() {
        List<File> l = new ArrayList<File>();
        for (int i = 0; i < MAX; i++) {
            String p = prefs.get(KEY + i, null);
            if (p != null && !p.isEmpty()) {
                l.add(new File(p));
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
        for (int i = 0; i < MAX; i++) {
            if (i < l.size()) {
                prefs.put(KEY + i, l.get(i).getPath());
            } else {
                prefs.remove(KEY + i);
            }
        }
        try {
            prefs.flush(); // a later kill must not lose it
        } catch (BackingStoreException | RuntimeException e) {
            System.err.println("最近使ったファイルを保存できません: " + e);
        }
        rebuild();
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
