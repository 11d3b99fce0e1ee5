package velkor;

import java.awt.Point;
import java.awt.Window;
import java.awt.datatransfer.DataFlavor;
import java.awt.datatransfer.Transferable;
import java.awt.dnd.DnDConstants;
import java.awt.dnd.DropTargetDropEvent;
import java.io.File;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.swing.JList;
import javax.swing.ListModel;
import testsupport.Gui;

/** Main windows for the window tests, made and read on the event thread. */
final class Windows {
    private Windows() {
    }

    /** A new main window, shown. */
    static Velkor show() {
        return Gui.get(() -> {
            Velkor v = new Velkor();
            v.setVisible(true);
            return v;
        });
    }

    /** A new main window, shown, with this save open. */
    static Velkor open(Path save) {
        Velkor v = show();
        Gui.onEdt(() -> v.open(save.toFile()));
        return v;
    }

    /** Presses "所持品一覧" of the window and returns the inventory window it opened. */
    static ItemFrame openInventory(Velkor main) {
        return Gui.get(() -> {
            List<Window> before = Arrays.asList(Window.getWindows());
            main.itemButton.doClick();
            for (Window w : Window.getWindows()) {
                if (w instanceof ItemFrame && w.isShowing() && !before.contains(w)) {
                    return (ItemFrame) w;
                }
            }
            throw new AssertionError("no inventory window opened");
        });
    }

    /** The texts of a list's entries, in order. */
    static List<String> entries(JList<String> list) {
        return Gui.get(() -> {
            ListModel<String> m = list.getModel();
            List<String> l = new ArrayList<>();
            for (int i = 0; i < m.getSize(); i++) {
                l.add(m.getElementAt(i));
            }
            return l;
        });
    }

    /** A drop event on the window that offers the given data, as a drag from outside delivers it. */
    static DropTargetDropEvent dropOf(Velkor main, Transferable t) {
        return new DropTargetDropEvent(main.getDropTarget().getDropTargetContext(), new Point(100, 100),
                DnDConstants.ACTION_COPY, DnDConstants.ACTION_COPY_OR_MOVE) {
            @Override
            public DataFlavor[] getCurrentDataFlavors() {
                return t.getTransferDataFlavors();
            }

            @Override
            public Transferable getTransferable() {
                return t;
            }

            @Override
            public void acceptDrop(int action) {
            }

            @Override
            public void rejectDrop() {
            }

            @Override
            public void dropComplete(boolean success) {
            }
        };
    }

    /** Data that offers a list of files, as a file manager's drag does. */
    static Transferable files(File... files) {
        List<File> list = Arrays.asList(files);
        return new Transferable() {
            public DataFlavor[] getTransferDataFlavors() {
                return new DataFlavor[] {DataFlavor.javaFileListFlavor};
            }

            public boolean isDataFlavorSupported(DataFlavor f) {
                return f.isFlavorJavaFileListType();
            }

            public Object getTransferData(DataFlavor f) {
                return list;
            }
        };
    }
}
