package velkor.kaizou;

import java.awt.Window;
import java.awt.event.ActionEvent;
import java.awt.event.ActionListener;
import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.awt.event.WindowEvent;
import java.io.File;
import javax.swing.AbstractAction;
import javax.swing.JComponent;
import javax.swing.JFileChooser;
import javax.swing.JMenu;
import javax.swing.JMenuBar;
import javax.swing.JMenuItem;
import javax.swing.JOptionPane;
import javax.swing.JPopupMenu;
import javax.swing.JRootPane;
import javax.swing.KeyStroke;
import javax.swing.SwingUtilities;

/**
 * A menu bar with the File menu: open, reload, overwrite, save as and backup, then exit. Its
 * actions end in the hooks {@link #open(File)}, {@link #save(File)} and {@link #backup(File)},
 * which subclasses fill. Every command but open and exit needs a current file and does nothing
 * without one.
 */
public class IOMenuBar extends JMenuBar implements ActionListener {
    private static final long serialVersionUID = 1L;

    /** Title of the question asked before Save As replaces a file. */
    public static final String SAVE_AS_TITLE = "別名で保存(A)";
    public JMenu fileMenu;
    public JMenuItem open, reload, save_over, save, backup;
    /** "終了(X)", after the items above and their separator: closes the window as its frame does. */
    public JMenuItem exit;
    public JPopupMenu.Separator exitSeparator = new JPopupMenu.Separator();
    /** The current file; null until a file has been opened or dropped. */
    protected File saveData;

    public IOMenuBar() {
        fileMenu = new JMenu("ファイル(F)");
        fileMenu.setMnemonic(KeyEvent.VK_F);
        open = item("開く(O)", KeyEvent.VK_O);
        reload = item("再読み込み(R)", KeyEvent.VK_R);
        save_over = item("上書き保存(S)", KeyEvent.VK_S);
        save = item("別名で保存(A)", KeyEvent.VK_A);
        backup = item("バックアップ作成(B)", KeyEvent.VK_B);
        fileMenu.add(open);
        fileMenu.add(reload);
        fileMenu.addSeparator();
        fileMenu.add(save_over);
        fileMenu.add(save);
        fileMenu.addSeparator();
        fileMenu.add(backup);
        exit = new JMenuItem("終了(X)");
        exit.setMnemonic(KeyEvent.VK_X);
        exit.addActionListener(this);
        fileMenu.add(exitSeparator);
        fileMenu.add(exit);
        add(fileMenu);
    }

    /**
     * Ctrl+O and Ctrl+S, beside the items' Alt accelerators, anywhere in the window of
     * {@code root}: they press "開く(O)" and "上書き保存(S)".
     */
    public void bindCtrlKeys(JRootPane root) {
        bind(root, open, KeyEvent.VK_O);
        bind(root, save_over, KeyEvent.VK_S);
    }

    private static void bind(JRootPane root, final JMenuItem item, int key) {
        String name = "ctrl-" + KeyEvent.getKeyText(key);
        root.getInputMap(JComponent.WHEN_IN_FOCUSED_WINDOW)
                .put(KeyStroke.getKeyStroke(key, InputEvent.CTRL_DOWN_MASK), name);
        root.getActionMap().put(name, new AbstractAction() {
            private static final long serialVersionUID = 1L;

            public void actionPerformed(ActionEvent e) {
                if (item.isEnabled()) {
                    item.doClick(0);
                }
            }
        });
    }

    /** A menu item with its mnemonic, the Alt accelerator of the same key and this listener. */
    protected JMenuItem item(String label, int key) {
        JMenuItem i = new JMenuItem(label);
        i.setMnemonic(key);
        i.setAccelerator(KeyStroke.getKeyStroke(key, InputEvent.ALT_DOWN_MASK));
        i.addActionListener(this);
        return i;
    }

    public void actionPerformed(ActionEvent e) {
        Object src = e.getSource();
        if (src == exit) {
            // As the window's close box: the frame decides what closing does.
            Window w = SwingUtilities.getWindowAncestor(this);
            if (w != null) {
                w.dispatchEvent(new WindowEvent(w, WindowEvent.WINDOW_CLOSING));
            }
            return;
        }
        if (src == open) {
            JFileChooser chooser = new JFileChooser();
            chooser.setFileSelectionMode(JFileChooser.FILES_ONLY);
            chooser.setMultiSelectionEnabled(false);
            if (chooser.showOpenDialog(null) == JFileChooser.APPROVE_OPTION) {
                // The hook makes the file current once it has been read and accepted.
                open(chooser.getSelectedFile());
            }
            return;
        }
        if (getFile() == null) {
            return;
        }
        if (src == reload) {
            open(saveData);
        } else if (src == save_over) {
            save(saveData);
        } else if (src == save) {
            File target = chooseSaveTarget(saveData);
            if (target != null) {
                save(target);
            }
        } else if (src == backup) {
            backup(saveData);
        }
    }

    /**
     * The save dialog, starting in the current file's folder with its name filled in. Choosing
     * a file that exists asks before it is replaced; "no" returns to the dialog.
     *
     * @return the file to write, or null when the user cancelled
     */
    protected File chooseSaveTarget(File current) {
        File absolute = current.getAbsoluteFile();
        JFileChooser chooser = new JFileChooser(absolute.getParentFile());
        chooser.setSelectedFile(absolute);
        while (chooser.showSaveDialog(null) == JFileChooser.APPROVE_OPTION) {
            File f = chooser.getSelectedFile();
            if (!f.exists() || JOptionPane.showConfirmDialog(null, replaceQuestion(f), SAVE_AS_TITLE,
                    JOptionPane.YES_NO_OPTION, JOptionPane.WARNING_MESSAGE) == JOptionPane.YES_OPTION) {
                return f;
            }
        }
        return null;
    }

    /** The question asked before Save As replaces an existing file. */
    public static String replaceQuestion(File f) {
        return f.getName() + " は既にあります。置き換えますか?";
    }

    /** Hook: read the file. */
    public void open(File file) {
    }

    /** Hook: write the edited data to the file. */
    public void save(File file) {
    }

    /** Hook: make a backup of the file. */
    public void backup(File file) {
    }

    public void setSaveData(File file) {
        saveData = file;
    }

    public File getFile() {
        return saveData;
    }
}
