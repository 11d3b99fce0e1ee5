package velkor;

import java.awt.event.FocusAdapter;
import java.awt.event.FocusEvent;
import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.swing.JComboBox;
import javax.swing.JMenu;
import javax.swing.JMenuItem;
import javax.swing.JTextField;
import javax.swing.KeyStroke;
import javax.swing.SwingUtilities;
import javax.swing.event.DocumentEvent;
import javax.swing.event.DocumentListener;
import javax.swing.event.PopupMenuEvent;
import javax.swing.event.PopupMenuListener;
import javax.swing.text.JTextComponent;

/**
 * Undo and redo of a window's committed edits. What is tracked is the edited image: the save
 * image with what the panels would write back applied to a copy of it. Each commit point (a
 * field left or confirmed, a box chosen, a list selection moving on, an inventory window
 * closed, a save) compares it with the last one and keeps the bytes that changed as one step.
 * Undo and redo put the image of the step before or after in place and fill the panels from it.
 *
 * <p>Opening, reloading and changing the save area start a new history: the area left has its
 * checksum renewed, and a step undone there later would leave it wrong. Saves and backups are
 * not steps; a save only moves the base the next step is measured from.
 *
 * <p>The two items are enabled only when there is something to undo or redo, and name it: the
 * last step, or the edit not yet committed (a field still being typed into, an open inventory
 * window), which Undo commits first and then undoes. A choice in a drop-down box is committed
 * when the box is left or its list closes, so moving through the entries with the arrow keys
 * is one step.
 */
class UndoHistory {
    static final int MAX_STEPS = 200;
    static final String UNDO = "元に戻す(U)";
    static final String REDO = "やり直し(R)";

    private final Velkor main;
    final JMenu menu;
    final JMenuItem undo;
    final JMenuItem redo;
    private final List<UndoStep> undoable = new ArrayList<UndoStep>();
    private final List<UndoStep> redoable = new ArrayList<UndoStep>();
    /** The edited image at the last commit point; null while no file is current. */
    private int[] last;
    /** A refresh of the items is queued. */
    private boolean refreshQueued;

    UndoHistory(Velkor main) {
        this.main = main;
        menu = new JMenu("編集(E)");
        menu.setMnemonic(KeyEvent.VK_E);
        undo = item(UNDO, KeyEvent.VK_U, KeyEvent.VK_Z);
        redo = item(REDO, KeyEvent.VK_R, KeyEvent.VK_Y);
        undo.addActionListener(e -> undo());
        redo.addActionListener(e -> redo());
        menu.add(undo);
        menu.add(redo);
        enable();
    }

    /**
     * The edited image the steps are measured on: what a save would write, but for the edits
     * of open inventory windows, which are committed when the window closes. Null while no
     * usable file is current.
     */
    private int[] editedImage() {
        EditedImage e = main.editedImage(false);
        return e == null ? null : e.bytes;
    }

    private JMenuItem item(String label, int mnemonic, int key) {
        JMenuItem i = new JMenuItem(label);
        i.setMnemonic(mnemonic);
        i.setAccelerator(KeyStroke.getKeyStroke(key, InputEvent.CTRL_DOWN_MASK));
        return i;
    }

    /**
     * A commit point when the user leaves the field or confirms it with Enter. The panels name
     * their fields and boxes this way as they make them.
     */
    void watch(JTextComponent field) {
        field.addFocusListener(new FocusAdapter() {
            @Override
            public void focusLost(FocusEvent e) {
                commitLater();
            }
        });
        if (field instanceof JTextField) {
            ((JTextField) field).addActionListener(e -> commitLater());
        }
        field.getDocument().addDocumentListener(new DocumentListener() {
            public void insertUpdate(DocumentEvent e) {
                refreshLater();
            }

            public void removeUpdate(DocumentEvent e) {
                refreshLater();
            }

            public void changedUpdate(DocumentEvent e) {
            }
        });
    }

    /**
     * A commit point when the user leaves the box or its list closes: a choice made with the
     * arrow keys, entry by entry, is one step.
     */
    void watch(JComboBox<?> box) {
        box.addFocusListener(new FocusAdapter() {
            @Override
            public void focusLost(FocusEvent e) {
                if (!e.isTemporary()) {
                    commitLater();
                }
            }
        });
        box.addPopupMenuListener(new PopupMenuListener() {
            public void popupMenuWillBecomeInvisible(PopupMenuEvent e) {
                commitLater();
            }

            public void popupMenuWillBecomeVisible(PopupMenuEvent e) {
            }

            public void popupMenuCanceled(PopupMenuEvent e) {
            }
        });
        box.addActionListener(e -> refreshLater());
    }

    /** The items follow the edits of an inventory window while it is open. */
    void watch(ItemFrame inventory) {
        for (CustomTable t : inventory.table) {
            t.dtm.addTableModelListener(e -> refreshLater());
        }
        inventory.clean.addItemListener(e -> refreshLater());
    }

    /**
     * After the event being handled: a panel that fills its fields fires events on the way,
     * and only the filled state may count.
     */
    private void commitLater() {
        SwingUtilities.invokeLater(this::commit);
    }

    /** A new history from the image as it is now (after open, reload, an area change). */
    void reset() {
        undoable.clear();
        redoable.clear();
        last = editedImage();
        enable();
    }

    /** After a save: the image is the base of the next step; the steps stay. */
    void rebase() {
        last = editedImage();
        enable();
    }

    /** Keeps what changed since the last commit point as one step. */
    void commit() {
        if (last == null) {
            return;
        }
        int[] now = editedImage();
        if (now == null || now.length != last.length) {
            reset();
            return;
        }
        UndoStep step = UndoStep.between(last, now);
        if (step == null) {
            return;
        }
        undoable.add(step);
        if (undoable.size() > MAX_STEPS) {
            undoable.remove(0);
        }
        redoable.clear();
        last = now;
        enable();
    }

    /** What the step changes, in the window's words (see {@link StepLabel}). */
    private String label(UndoStep step) {
        return StepLabel.of(main, step.undoneOn(last), step.redoneOn(last));
    }

    void undo() {
        move(undoable, redoable, true);
    }

    void redo() {
        move(redoable, undoable, false);
    }

    /** Takes the last step of {@code from} and puts its values before ({@code back}) or after in place. */
    private void move(List<UndoStep> from, List<UndoStep> to, boolean back) {
        if (last == null) {
            return;
        }
        main.takeEditsForHistory();
        commit();
        if (from.isEmpty()) {
            return;
        }
        UndoStep step = from.remove(from.size() - 1);
        to.add(step);
        main.showImage(back ? step.undoneOn(last) : step.redoneOn(last));
        last = editedImage();
        enable();
    }

    /** Refreshes the items once the events queued so far are handled. */
    private void refreshLater() {
        if (!refreshQueued) {
            refreshQueued = true;
            SwingUtilities.invokeLater(() -> {
                refreshQueued = false;
                enable();
            });
        }
    }

    /**
     * Enables and names the items: Undo for the edit not yet committed, else for the last step;
     * Redo for the step undone last, unless an uncommitted edit would end the redo history.
     */
    private void enable() {
        String undoLabel = null;
        String redoLabel = null;
        if (last != null) {
            int[] now = editedImage();
            if (now != null && now.length == last.length && !Arrays.equals(now, last)) {
                undoLabel = StepLabel.of(main, last, now);
            } else if (main.inventoriesHoldEdits()) {
                undoLabel = StepLabel.INVENTORY;
            } else {
                if (!undoable.isEmpty()) {
                    undoLabel = label(undoable.get(undoable.size() - 1));
                }
                if (!redoable.isEmpty()) {
                    redoLabel = label(redoable.get(redoable.size() - 1));
                }
            }
        }
        name(undo, UNDO, undoLabel);
        name(redo, REDO, redoLabel);
    }

    /** "元に戻す(U): Money"; disabled, without a name, when {@code what} is null. */
    private static void name(JMenuItem item, String text, String what) {
        item.setEnabled(what != null);
        item.setText(what == null || what.isEmpty() ? text : text + ": " + what);
    }
}
