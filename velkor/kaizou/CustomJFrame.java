package velkor.kaizou;

import java.awt.datatransfer.DataFlavor;
import java.awt.datatransfer.UnsupportedFlavorException;
import java.awt.dnd.DropTarget;
import java.awt.dnd.DropTargetDragEvent;
import java.awt.dnd.DropTargetDropEvent;
import java.awt.dnd.DropTargetEvent;
import java.awt.dnd.DropTargetListener;
import java.awt.event.WindowEvent;
import java.awt.event.WindowListener;
import java.io.File;
import java.io.IOException;
import java.util.List;
import javax.swing.JFrame;
import javax.swing.JOptionPane;

/**
 * A fixed-size frame that opens a file dropped on it and ends the process when it is closed.
 * Subclasses override {@link #open(File)}.
 */
public class CustomJFrame extends JFrame implements DropTargetListener, WindowListener {
    private static final long serialVersionUID = 1L;

    /** The last file dropped on the window; null before the first drop. */
    public File saveFile;

    public CustomJFrame(String title) {
        super(title);
        setResizable(false);
        // windowClosing decides; the frame is never just hidden.
        setDefaultCloseOperation(DO_NOTHING_ON_CLOSE);
        new DropTarget(this, this);
        addWindowListener(this);
    }

    /** Hook: a file was dropped; does nothing here. */
    public void open(File file) {
    }

    public void dragEnter(DropTargetDragEvent e) {
    }

    public void dragOver(DropTargetDragEvent e) {
    }

    public void dropActionChanged(DropTargetDragEvent e) {
    }

    public void dragExit(DropTargetEvent e) {
    }

    /**
     * Accepts the drop and looks for a file list among its flavours. Exactly one file is opened;
     * any other number is refused with a message. The drop is completed before anything is
     * shown or read, so a message box never holds the drag source waiting.
     */
    public void drop(DropTargetDropEvent e) {
        e.acceptDrop(e.getDropAction());
        boolean handled = false;
        try {
            for (DataFlavor flavor : e.getCurrentDataFlavors()) {
                if (!flavor.isFlavorJavaFileListType()) {
                    continue;
                }
                List<?> files;
                try {
                    files = (List<?>) e.getTransferable().getTransferData(flavor);
                } catch (UnsupportedFlavorException ex) {
                    ex.printStackTrace();
                    continue;
                } catch (IOException ex) {
                    ex.printStackTrace();
                    continue;
                }
                if (!handled) {
                    e.dropComplete(true);
                    handled = true;
                }
                if (files != null && files.size() == 1 && files.get(0) instanceof File) {
                    saveFile = (File) files.get(0);
                    open(saveFile);
                } else {
                    JOptionPane.showMessageDialog(null, "入力ファイルは一つにしてください.",
                            "ファイル入力エラー", JOptionPane.ERROR_MESSAGE);
                }
            }
        } finally {
            if (!handled) {
                e.dropComplete(false);
            }
        }
    }

    public void windowOpened(WindowEvent e) {
    }

    /** Closing the window ends the process at once; nothing is saved or asked. */
    public void windowClosing(WindowEvent e) {
        System.exit(0);
    }

    public void windowClosed(WindowEvent e) {
    }

    public void windowIconified(WindowEvent e) {
    }

    public void windowDeiconified(WindowEvent e) {
    }

    public void windowActivated(WindowEvent e) {
    }

    public void windowDeactivated(WindowEvent e) {
    }
}
