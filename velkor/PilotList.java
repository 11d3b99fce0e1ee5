package velkor;

import javax.swing.DefaultListModel;
import javax.swing.JList;
import javax.swing.event.ListSelectionEvent;
import javax.swing.event.ListSelectionListener;

/** The 18 pilot positions of the current save area. (Skeleton.) */
public class PilotList extends JList<String> implements ListSelectionListener {
    Velkor main;
    DefaultListModel<String> dlm = new DefaultListModel<String>();
    int t_index = 0;
    int[] status = new int[18];

    public PilotList(Velkor main) {
        this.main = main;
        for (int i = 0; i < 18; i++) {
            dlm.addElement("なし");
        }
        setModel(dlm);
    }

    public void setData() {}
    public String getMainCharacterName() { return ""; }
    public void setStatus() {}
    public void valueChanged(ListSelectionEvent e) {}
    public String getCharacterNameAt(int index) { return dlm.get(index); }
    public boolean isOutOfGame(int index) { return false; }
    public void setMainCharacterName(String s) { dlm.set(0, s); }
    public int getOldIndex() { return t_index; }
}
