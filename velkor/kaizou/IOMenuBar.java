package velkor.kaizou;

import java.awt.event.ActionEvent;
import java.awt.event.ActionListener;
import java.io.File;
import javax.swing.JMenu;
import javax.swing.JMenuBar;
import javax.swing.JMenuItem;

/** Menu bar with the File menu whose actions end in the open/save/backup hooks. (Skeleton.) */
public class IOMenuBar extends JMenuBar implements ActionListener {
    public JMenu fileMenu;
    public JMenuItem open, reload, save_over, save, backup;
    protected File saveData;

    public IOMenuBar() {
    }

    public void actionPerformed(ActionEvent e) {}
    public void open(File file) {}
    public void save(File file) {}
    public void backup(File file) {}
    public void setSaveData(File file) { saveData = file; }
    public File getFile() { return saveData; }
}
