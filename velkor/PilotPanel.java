package velkor;

import javax.swing.JComboBox;
import javax.swing.JPanel;
import javax.swing.JTextField;

/** Editor of the selected pilot. (Skeleton.) */
public class PilotPanel extends JPanel {
    Velkor main;
    PilotList list;
    JTextField name;
    JTextField[] exp = new JTextField[4];
    int start = 3200;
    String name_old;
    JComboBox<String>[] skill;

    public PilotPanel(Velkor main, PilotList list) {
        this.main = main;
        this.list = list;
    }

    public void setData() {}
    public void writeData() {}
    public void writeName() {}
}
