package velkor;

import java.awt.event.ActionEvent;
import java.io.File;
import javax.swing.JRadioButtonMenuItem;
import velkor.kaizou.IOMenuBar;

/** The editor's menu bar: the File menu hooks plus the save-area menu. (Skeleton.) */
public class VKMenuBar extends IOMenuBar {
    Velkor main;
    public JRadioButtonMenuItem[] save;

    public VKMenuBar(Velkor main) {
        this.main = main;
    }

    public void makeSaveMenu() {}
    public void actionPerformed(ActionEvent e) { super.actionPerformed(e); }
    public void setSelectedSave(int position) {}
    public void open(File file) { main.open(file); }
    public void save(File file) { main.save(file); }
    public void backup(File file) {}
}
