package velkor.kaizou;

import java.awt.dnd.DropTargetDragEvent;
import java.awt.dnd.DropTargetDropEvent;
import java.awt.dnd.DropTargetEvent;
import java.awt.dnd.DropTargetListener;
import java.awt.event.WindowEvent;
import java.awt.event.WindowListener;
import java.io.File;
import javax.swing.JFrame;

/** Fixed-size frame that opens a file dropped on it and ends the process when closed. (Skeleton.) */
public class CustomJFrame extends JFrame implements DropTargetListener, WindowListener {
    public File saveFile;

    public CustomJFrame(String title) {
        super(title);
    }

    /** Hook: a file was dropped (or opened); does nothing here. */
    public void open(File file) {
    }

    public void dragEnter(DropTargetDragEvent e) {}
    public void dragOver(DropTargetDragEvent e) {}
    public void dropActionChanged(DropTargetDragEvent e) {}
    public void dragExit(DropTargetEvent e) {}
    public void drop(DropTargetDropEvent e) {}
    public void windowOpened(WindowEvent e) {}
    public void windowClosing(WindowEvent e) {}
    public void windowClosed(WindowEvent e) {}
    public void windowIconified(WindowEvent e) {}
    public void windowDeiconified(WindowEvent e) {}
    public void windowActivated(WindowEvent e) {}
    public void windowDeactivated(WindowEvent e) {}
}
