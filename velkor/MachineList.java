package velkor;

import javax.swing.DefaultListModel;
import javax.swing.JList;
import javax.swing.event.ListSelectionEvent;
import javax.swing.event.ListSelectionListener;

/** The machines of the current save area. (Skeleton.) */
public class MachineList extends JList<String> implements ListSelectionListener {
    Velkor main;
    DefaultListModel<String> dlm = new DefaultListModel<String>();
    private int t_index = 0;

    public MachineList(Velkor main) {
        this.main = main;
        for (int i = 0; i < 18; i++) {
            dlm.addElement("なし");
        }
        setModel(dlm);
    }

    public void setData() {}
    public int getNinzu() { return 0; }
    public String getMachineName(int index) { return "なし"; }
    public void valueChanged(ListSelectionEvent e) {}
    public int getOldIndex() { return t_index; }
    public void setCharacterNameAt(int index, String s) { dlm.set(index, s); }
}
