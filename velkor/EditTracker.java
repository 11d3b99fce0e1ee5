package velkor;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.swing.AbstractButton;
import javax.swing.JComboBox;
import javax.swing.event.DocumentEvent;
import javax.swing.event.DocumentListener;
import javax.swing.table.TableModel;
import javax.swing.text.JTextComponent;

/**
 * Knows whether a window holds edits that a save would write: what a save would write now (the
 * image with the edits of the panels and inventory windows written into a copy) differs from the
 * bytes last read from or written to the current file, or a text is showing that a save would
 * refuse.
 *
 * <p>The window tells it when a file was read or saved ({@link #markSaved}) and after every
 * change that may be an edit ({@link #changed}): a write into the image, a field typed into, a
 * box or table changed. Listeners hear when the answer of {@link #hasUnsavedEdits} flips.
 * Everything runs on the event thread.
 */
public final class EditTracker {
    /** Told whenever the answer of {@link #hasUnsavedEdits} changes. */
    public interface Listener {
        void unsavedEditsChanged(boolean unsaved);
    }

    /** The window's save image and what a save would write now; read, never written. */
    public interface Image {
        int[] current();

        /** Null while no usable file is current. */
        EditedImage edited();
    }

    private final Image image;
    private final List<Listener> listeners = new ArrayList<Listener>();
    /** Told after every look, whatever the answer (the crash-recovery snapshot follows them). */
    private final List<Runnable> watchers = new ArrayList<Runnable>();
    /** The image as it was last read or written; null while no file is current. */
    private int[] saved;
    private boolean unsaved;

    public EditTracker(Image image) {
        this.image = image;
    }

    public void addListener(Listener l) {
        listeners.add(l);
    }

    public void addWatcher(Runnable r) {
        watchers.add(r);
    }

    /**
     * The current file's content is not known (a restored image whose file could not be read):
     * every image counts as unsaved until it is saved.
     */
    public void markUnknown() {
        saved = new int[0];
        changed();
    }

    /** The image as it is now is what the current file holds (just read or just written). */
    public void markSaved() {
        int[] now = image.current();
        saved = now == null ? null : now.clone();
        changed();
    }

    /** Looks again after something that may have been an edit. */
    public void changed() {
        boolean now = compute();
        if (now != unsaved) {
            unsaved = now;
            for (Listener l : new ArrayList<Listener>(listeners)) {
                l.unsavedEditsChanged(now);
            }
        }
        for (Runnable r : watchers) {
            r.run();
        }
    }

    /** Whether a save would write anything that the current file does not hold already. */
    public boolean hasUnsavedEdits() {
        return compute();
    }

    /** The image as last read or written (a copy); null while no file is current. */
    public int[] savedImage() {
        return saved == null ? null : saved.clone();
    }

    private boolean compute() {
        if (saved == null) {
            return false;
        }
        EditedImage edited = image.edited();
        if (edited == null) {
            return !Arrays.equals(saved, image.current());
        }
        return edited.refused || !Arrays.equals(saved, edited.bytes);
    }

    /** Looks again after every change of the field's text. */
    public void watch(JTextComponent field) {
        field.getDocument().addDocumentListener(new DocumentListener() {
            public void insertUpdate(DocumentEvent e) {
                changed();
            }

            public void removeUpdate(DocumentEvent e) {
                changed();
            }

            public void changedUpdate(DocumentEvent e) {
                changed();
            }
        });
    }

    /** Looks again after every choice in the box. */
    public void watch(JComboBox<?> box) {
        box.addActionListener(e -> changed());
    }

    /** Looks again whenever the button (a check box) is ticked or unticked. */
    public void watch(AbstractButton button) {
        button.addItemListener(e -> changed());
    }

    /** Looks again after every change of the table's cells. */
    public void watch(TableModel model) {
        model.addTableModelListener(e -> changed());
    }
}
