package velkor;

import java.awt.Component;
import java.io.File;
import javax.swing.JMenuItem;
import javax.swing.SwingUtilities;

/**
 * One start of the editor for the recent-files test, in a process of its own: a main window
 * opens each file named on the command line, then the recent entries of its File menu are
 * printed, one per line, and the process ends.
 */
public final class RecentFilesStart {
    private RecentFilesStart() {
    }

    public static void main(String[] args) throws Exception {
        SwingUtilities.invokeAndWait(() -> {
            Velkor v = new Velkor();
            for (String a : args) {
                v.open(new File(a));
            }
            v.recent.rebuild();
            Component[] items = v.menubar.fileMenu.getMenuComponents();
            for (int i = 7; i < items.length - 2; i++) { // the last two: separator, exit
                if (items[i] instanceof JMenuItem) {
                    System.out.println(((JMenuItem) items[i]).getText());
                }
            }
            v.dispose();
        });
        System.exit(0);
    }
}
